#include "pages/communication/monitor_page.h"

#include <algorithm>
#include <array>
#include <string>

#include "comm/modbus_master.h"
#include "pages/communication/monitor_text.h"
#include "pages/typed_number.h"
#include "res/app_strings.h"
#include "res/monitor_page_template.h"
#include "res/page_templates.h"

namespace mp = res::monitor_page;

namespace {

// Enabled and disabled with the link, in this order.
constexpr std::array<int, 13> kLinkControls = {
    mp::kBmsTimeout, mp::kTcpTimeout, mp::kModbusAddress, mp::kBaudRate,
    mp::kRtcDate,    mp::kIpAddress,  mp::kMask,          mp::kGateway,
    mp::kBeep,       mp::kRtcTime,    mp::kMac,           mp::kDetectedAddress,
    mp::kDetection};

// A box whose number Enter queues for its register when it lies within [low, high].
struct NumberBox {
  int id;
  int reg;
  int low;
  int high;
  int polls;  // how long a busy slot is waited for
};
// The beep box does not wait: a busy slot is told at once.
constexpr std::array<NumberBox, 4> kNumberBoxes = {{
    {mp::kBmsTimeout, 329, 0, 600, PendingCommandSlot::kWaitPolls},
    {mp::kTcpTimeout, 327, 0, 600, PendingCommandSlot::kWaitPolls},
    {mp::kModbusAddress, 316, 1, 247, PendingCommandSlot::kWaitPolls},
    {mp::kBeep, 332, 0, 600, 0},
}};

// Boxes whose Enter runs an action of their own.
struct BoxAction {
  int id;
  void (Monitor::*action)();
};
constexpr std::array<BoxAction, 6> kBoxActions = {{
    {mp::kBaudRate, &Monitor::SetBaudRate},
    {mp::kIpAddress, &Monitor::SetIpAddress},
    {mp::kMask, &Monitor::SetMask},
    {mp::kGateway, &Monitor::SetGateway},
    {mp::kRtcDate, &Monitor::SetRtcDate},
    {mp::kRtcTime, &Monitor::SetRtcTime},
}};

constexpr int kBaudRateRegister = 320;

}  // namespace

Monitor::~Monitor() {
  StopWorkers();
}

void Monitor::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::MonitorPageTemplate(), backend, host);
}

void Monitor::EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp);
  for (const int id : kLinkControls) m_wnd->Enable(id, enable != 0);
  m_enabled.store(enable);
}

void Monitor::StartWorkers() {
  if (!m_writeThread) {
    m_writeThread = std::make_unique<platform::Worker>(
        "monitor-write", [this](platform::Worker& self) { WriteWorkerThread(self); });
  }
  m_slot.ServeWith(m_writeThread.get());
  if (!m_pollThread) {
    m_pollThread = std::make_unique<platform::Worker>(
        "monitor-poll", [this](platform::Worker& self) { PollThread(self); });
  }
  if (!m_editorThread) m_editorThread = std::make_unique<DirectJobWorker>("monitor-editor");
}

void Monitor::StopWorkers() {
  m_slot.ServeWith(nullptr);
  m_writeThread.reset();
  m_pollThread.reset();
  m_editorThread.reset();
}

// ------------------------------------------------------------------------ the engineer

bool Monitor::OnKey(ui::Key key) {
  if (key == ui::Key::Escape) return true;
  const int id = FocusAfterEnter::FocusedControl(*m_wnd);
  // The box keeps the focus for a moment after its commit.
  const bool committed = CommitBox(id);
  m_focusAway.Entered(*m_wnd, id, committed ? FocusAfterEnter::kPauseMs : 0);
  // The main dialog hears the key next (and swallows it).
  return false;
}

void Monitor::OnTimer(int id) {
  m_focusAway.OnTimer(*m_wnd, id);
}

bool Monitor::CommitBox(int id) {
  const auto box = std::find_if(kNumberBoxes.begin(), kNumberBoxes.end(),
                                [id](const NumberBox& b) { return b.id == id; });
  if (box != kNumberBoxes.end()) {
    const std::string text = m_wnd->GetText(id);
    // Nothing typed: nothing to write, and nothing to tell.
    if (IsBlankEntry(text)) return true;
    std::optional<int> value = BoxNumber(text);
    if (value && (*value < box->low || *value > box->high)) value.reset();
    CommitNumber(box->reg, value, box->polls);
    return true;
  }
  const auto action = std::find_if(kBoxActions.begin(), kBoxActions.end(),
                                   [id](const BoxAction& a) { return a.id == id; });
  if (action == kBoxActions.end()) return false;
  (this->*(action->action))();
  return true;
}

void Monitor::SetBaudRate() {
  const std::string text = m_wnd->GetText(mp::kBaudRate);
  if (IsBlankEntry(text)) return;
  CommitNumber(kBaudRateRegister, BaudRateCode(text), PendingCommandSlot::kWaitPolls);
}

void Monitor::CommitNumber(int reg, std::optional<int> value, int polls) {
  // The limits come before any wait for the slot.
  if (!value) {
    ShowBox(kOverLimitText);
    return;
  }
  m_slot.QueueWrite(reg, *value, *m_wnd, polls);
}

void Monitor::ShowBox(std::string_view text) {
  m_wnd->MessageBox(text, res::kAppName);
}

int Monitor::WriteRegister(std::uint16_t reg, std::uint16_t value) {
  return m_modbus != nullptr ? m_modbus->WriteSingleRegister(reg, value) : -2;
}
