/*
 * Runs the settings page's UI side: enabling its control groups, starting and stopping its two
 * worker threads, and turning a combo box's new selection into a register write queued in the
 * page's pending-command slot. The write worker takes the queued write from the slot, performs it
 * through the page's Modbus master and reports the result in a message box. StartWorkers hands the
 * slot to the write worker before the refresh thread is created, and StopWorkers detaches the slot
 * before either worker goes.
 */
#include "pages/control/setting_page.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include "comm/modbus_master.h"
#include "pages/control/setting_controls.h"
#include "pages/control/setting_result_text.h"
#include "res/app_strings.h"
#include "res/page_templates.h"
#include "res/setting_page_template.h"

namespace sp = res::setting_page;
namespace sc = setting_controls;

Setting::~Setting() {
  StopWorkers();
}

void Setting::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::SettingPageTemplate(), backend, host);
}

void Setting::EnableControls(bool enable, bool linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp ? 1 : 0);
  for (const int id : sc::kPasswordEntry) m_wnd->Enable(id, enable);
  m_wnd->Enable(sp::kPasswordButton, enable);
  for (const int id : sc::kSettings) m_wnd->Enable(id, enable);
  // This runs after the settings loop, so a control listed both there and here ends disabled.
  for (const int id : sc::kAlwaysOff) m_wnd->Enable(id, false);
  for (const int id : sc::kCalibration) m_wnd->Enable(id, enable);
  for (const int id : sc::kCommands) m_wnd->Enable(id, enable);
  // Stored last, once every control has its new state.
  m_enabled.store(enable ? 1 : 0);
}

void Setting::StartWorkers() {
  if (!m_writeThread) {
    m_writeThread = std::make_unique<platform::Worker>(
        "setting-write", [this](platform::Worker& self) { WriteWorker(self); });
  }
  // Done on every call, even when the write worker already existed.
  m_slot.ServeWith(m_writeThread.get());
  if (!m_refreshThread) {
    m_refreshThread = std::make_unique<platform::Worker>(
        "setting-read", [this](platform::Worker& self) { RefreshThread(self); });
  }
}

void Setting::StopWorkers() {
  // The slot is detached from the write worker before that worker is destroyed.
  m_slot.ServeWith(nullptr);
  m_writeThread.reset();
  m_refreshThread.reset();
}

void Setting::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (code == ui::Notify::Clicked && id == sp::kPasswordButton) {
    OnBnClickedPassword();
    return;
  }
  // Not wired yet: the factory functions, run commands, presets, aging and calibration.
  if (code != ui::Notify::SelChange) return;
  // Only combo entries of the settings table count; a non-combo control with the same id is
  // ignored.
  const auto setting =
      std::find_if(sc::kSettingCtrlIds.begin(), sc::kSettingCtrlIds.end(),
                   [id](const sc::SettingControl& s) { return s.isCombo && s.id == id; });
  if (setting == sc::kSettingCtrlIds.end()) return;
  // A box without a selection (its edit part allows that) has no value to send.
  const int index = m_wnd->ComboGetSel(id);
  if (index >= 0) QueueCommand(setting->reg, index);
}

PendingCommandSlot::Writer Setting::Writer() {
  return [this](std::uint16_t reg, std::uint16_t value) {
    // -2 is returned while no Modbus master is set, and it is reported like any other write
    // result.
    return m_modbus != nullptr ? m_modbus->WriteSingleRegister(reg, value) : -2;
  };
}

void Setting::QueueCommand(int reg, int value) {
  m_slot.QueueWrite(reg, value, *m_wnd);
}

// ------------------------------------------------------------------------ the write worker

void Setting::WriteWorker(platform::Worker& self) {
  m_slot.ServeQueuedWrite(Writer(), [this](int result) { ReportWriteResult(result); });
  m_slot.WaitForQueuedWrite(self);
}

void Setting::ReportWriteResult(int result) {
  // Success is told too: the slot, and with it the page's refresh and commands, wait until the
  // engineer has closed the box.
  m_wnd->MessageBox(SettingWriteResultText(result), res::kAppName);
}
