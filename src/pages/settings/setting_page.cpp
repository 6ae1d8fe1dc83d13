/*
 * Runs the settings page's frame: the constructor seeds the coefficient copy, EnableControls and
 * EnableWithTheLink set the controls' enabled state under m_enableMutex, and StartWorkers and
 * StopWorkers create and tear down the four worker threads. OnCommand routes each notification to
 * a handler. Writer is the register writer for every path that writes, and it keeps the
 * coefficient copy and the 1232 reading in step with each coefficient write. The write worker
 * serves writes queued in m_slot with that writer and reports each result in a box.
 */
#include "pages/settings/setting_page.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>

#include "comm/modbus_master.h"
#include "pages/settings/calibration_math.h"
#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_result_text.h"
#include "res/app_strings.h"
#include "res/page_templates.h"
#include "res/setting_page_template.h"

namespace sp = res::setting_page;
namespace sc = setting_controls;

Setting::Setting() {
  // Each slot starts at calibration::kUnity rather than zero. Commands that compute from the copy
  // still refuse until a read-back succeeds.
  for (std::atomic<std::uint16_t>& c : m_calCoefficients) c.store(calibration::kUnity);
}

Setting::~Setting() {
  // The workers' lambdas capture `this`, so they are stopped before any member is destroyed.
  StopWorkers();
}

void Setting::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::SettingPageTemplate(), backend, host);
}

void Setting::EnableControls(bool enable, bool linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp ? 1 : 0);
  {
    std::lock_guard lock(m_enableMutex);
    for (const int id : sc::kPasswordEntry) m_wnd->Enable(id, enable);
    m_wnd->Enable(sp::kPasswordButton, enable);
    for (const int id : sc::kSettings) m_wnd->Enable(id, enable);
    // Disabled whatever `enable` says.
    for (const int id : sc::kAlwaysOff) m_wnd->Enable(id, false);
    for (const int id : sc::kCalibration) m_wnd->Enable(id, enable);
    for (const int id : sc::kCommands) m_wnd->Enable(id, enable);
    // A sequence under way keeps its buttons until it ends, so that it cannot be started twice.
    if (m_sequenceRunning) {
      // This must come after the kCalibration and kCommands loops, which re-enable kInitVoltage,
      // kInitCurrent and kTestPreset.
      for (const int id : sc::kSequenceButtons) m_wnd->Enable(id, false);
    }
    // Stored under the same mutex that EnableWithTheLink and EndSequence read it under, so they
    // see it in step with the controls.
    m_enabled.store(enable ? 1 : 0);
  }
}

void Setting::EnableWithTheLink(int id) {
  std::lock_guard lock(m_enableMutex);
  // For example, kTestPreset stays disabled during a sequence even with the link up, while a
  // non-sequence id follows m_enabled alone.
  const bool held = m_sequenceRunning &&
                    std::find(sc::kSequenceButtons.begin(), sc::kSequenceButtons.end(), id) !=
                        sc::kSequenceButtons.end();
  m_wnd->Enable(id, m_enabled.load() != 0 && !held);
}

void Setting::StartWorkers() {
  if (!m_writeThread) {
    m_writeThread = std::make_unique<platform::Worker>(
        "setting-write", [this](platform::Worker& self) { WriteWorker(self); });
  }
  // Attached on every call, so the slot gets the write worker back after a StopWorkers that
  // detached it.
  m_slot.ServeWith(m_writeThread.get());
  if (!m_refreshThread) {
    m_refreshThread = std::make_unique<platform::Worker>(
        "setting-read", [this](platform::Worker& self) { RefreshThread(self); });
  }
  if (!m_calibrationThread) {
    m_calibrationThread = std::make_unique<platform::Worker>(
        "setting-cal-init", [this](platform::Worker& self) { CalibrationInitThread(self); });
  }
  if (!m_sequenceThread) m_sequenceThread = std::make_unique<DirectJobWorker>("setting-sequence");
}

void Setting::StopWorkers() {
  // A calibration run ends with the page: no tick may reach a master that is going away.
  if (m_wnd && m_calRun.exchange(0) != 0) {
    m_wnd->KillTimer(kVoltageCalibrationTimer);
    m_wnd->KillTimer(kCurrentCalibrationTimer);
  }
  // The slot keeps only a raw pointer to the write worker, so it is detached before the next line
  // destroys that worker.
  m_slot.ServeWith(nullptr);
  m_writeThread.reset();
  m_refreshThread.reset();
  m_calibrationThread.reset();
  m_sequenceThread.reset();
}

void Setting::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (code == ui::Notify::SelChange) {
    if (id == sp::kReference) {
      OnCbnSelchangeReferenceQuantity();
    } else {
      OnCbnSelchangeSetting(id);
    }
    return;
  }
  // Buttons that OnBnClickedCommand handles stop here, and so does every notification other than a
  // click or a selection change.
  if (code != ui::Notify::Clicked || OnBnClickedCommand(id)) return;
  // The buttons with handlers of their own; 1159, 1220 and 1221 have no behaviour.
  using Handler = void (Setting::*)();
  struct Click {
    int id;
    Handler handler;
  };
  static constexpr Click kClicks[] = {
      {sp::kPasswordButton, &Setting::OnBnClickedPassword},
      {sp::kInitCalibration, &Setting::OnBnClickedInitCalibration},
      {sp::kResetCalibration, &Setting::OnBnClickedResetCalibration},
      {sp::kConfirmCalibration, &Setting::OnBnClickedConfirmCalibration},
      {sp::kCalibrateVoltage, &Setting::OnBnClickedCalibrateInverterVoltage},
      {sp::kCalibrateCurrent, &Setting::OnBnClickedCalibrateInverterCurrent},
      {sp::kInitVoltage, &Setting::OnBnClickedInitInverterVoltage},
      {sp::kInitCurrent, &Setting::OnBnClickedInitInverterCurrent},
      {sp::kAgingMode, &Setting::OnBnClickedAgingMode},
      {sp::kCalibrationMode, &Setting::OnBnClickedCalibrationMode},
      {sp::kTestPreset, &Setting::OnBnClickedOneKeyTestParameters},
  };
  const auto click = std::find_if(std::begin(kClicks), std::end(kClicks),
                                  [id](const Click& c) { return c.id == id; });
  // An id missing from the table does nothing.
  if (click != std::end(kClicks)) (this->*click->handler)();
}

PendingCommandSlot::Writer Setting::Writer() {
  return [this](std::uint16_t reg, std::uint16_t value) {
    // -2 when no master is set. Otherwise the master's result passes through unchanged.
    if (m_modbus == nullptr) return -2;
    const bool coefficient = calibration::IsCoefficientRegister(reg);
    // Whatever its outcome (a write without an answer may have been carried out), a reading
    // taken before it no longer tells what the coefficient makes of the quantity.
    if (coefficient) ForgetCalibrationReading();
    const int result = m_modbus->WriteSingleRegister(reg, value);
    // The result decides whether the copy moves, stays as it was, or becomes unknown.
    if (coefficient) NoteCoefficientWriteResult(reg, value, result);
    return result;
  };
}

void Setting::QueueCommand(int reg, int value) {
  m_slot.QueueWrite(reg, value, *m_wnd);
}

// ------------------------------------------------------------------------ the write worker

void Setting::WriteWorker(platform::Worker& self) {
  // Each pass serves any write already queued, then blocks until another is queued or the worker
  // is stopped.
  m_slot.ServeQueuedWrite(Writer(), [this](int result) { ReportWriteResult(result); });
  m_slot.WaitForQueuedWrite(self);
}

void Setting::ReportWriteResult(int result) {
  // Success is told too: the slot, and with it the page's refresh and commands, wait until the
  // engineer has closed the box.
  m_wnd->MessageBox(SettingWriteResultText(result), res::kAppName);
}
