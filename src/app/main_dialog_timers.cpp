// The main dialog's tab switching and its three timers: link supervision, focus publication and
// the time-out display.

#include <array>
#include <chrono>
#include <string>
#include <thread>

#include "app/main_dialog.h"
#include "comm/register_text.h"
#include "res/main_dialog_template.h"

namespace md = res::main_dialog;

namespace {

// Which pages serve each tab, as their m_active flags: Analog, Alarm, Regulation, Setting,
// Download, Monitor, Debug. The information page's poll serves the record and update tabs too.
constexpr std::array<std::array<int, 7>, 8> kActiveByTab = {{
    {1, 0, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0},
    {1, 0, 0, 0, 1, 0, 0},
    {1, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 0, 1},
}};

constexpr int kTimeoutShownMax = 30;
constexpr int kDropAfterFailures = 30;
constexpr int kMaxReconnectTries = 4;
// Reconnect attempts are made while the display counts 4 to 29 seconds of time-outs. Its timer
// and the supervision's tick once a second each, in an order that no one sets: the supervision
// may tick just after the display has reached 4, a second before the fourth second is over.
// The first attempt therefore also waits until the time-outs have lasted that long, less half
// a tick.
constexpr int kFirstAttemptSeconds = 4;
constexpr std::chrono::milliseconds kFirstAttemptAfter{kFirstAttemptSeconds * 1000 - 500};

}  // namespace

void CTolvaneDlg::ShowPages(int tab) {
  const std::array<TabPage*, 8> pages = PagesByTab();
  for (int k = 0; k < static_cast<int>(pages.size()); ++k) pages[k]->Wnd().ShowWindow(k == tab);
}

void CTolvaneDlg::OnTcnSelchangeTab() {
  const int k = m_wnd->TabGetSel(md::kTab);
  if (k < 0 || k >= static_cast<int>(kActiveByTab.size())) return;
  ShowPages(k);
  const std::array<int, 7>& active = kActiveByTab[k];
  m_analog.m_active.store(active[0]);
  m_alarm.m_active.store(active[1]);
  m_regulation.m_active.store(active[2]);
  m_setting.m_active.store(active[3]);
  m_download.m_active.store(active[4]);
  m_monitor.m_active.store(active[5]);
  m_debug.m_active.store(active[6]);
}

void CTolvaneDlg::OnTimer(int id) {
  if (m_tornDown) return;
  switch (id) {
    case kSuperviseTimer:
      SuperviseLink();
      break;
    case kFocusTimer:
      PublishFocus();
      break;
    case kTimeoutTimer:
      UpdateTimeoutDisplay();
      ShowDeviceText();
      break;
    default:
      break;
  }
}

void CTolvaneDlg::SuperviseLink() {
  // A link handler below on this thread sits in a message box: its outcome comes first.
  if (m_linkBusy || m_comOpen.load() != 0) return;
  const int seconds = m_analog.m_timeoutSeconds.load();
  std::atomic<std::uint16_t>& retries = m_pTcpLink->m_retryCount;
  const int tries = retries.load();
  const bool longEnough = std::chrono::steady_clock::now() - m_timeoutsSince >= kFirstAttemptAfter;
  if (seconds >= kFirstAttemptSeconds && seconds <= 29 && tries < kMaxReconnectTries &&
      longEnough) {
    // While retries is not 0 the link's connect shows no time-out message.
    retries.store(static_cast<std::uint16_t>(tries + 1));
    if (m_tcpConnected.load() != 0) {
      // Dropped to be remade: the link ends only if the remaking fails.
      m_remakingLink = true;
      ReconnectTcp();
      m_remakingLink = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (m_tcpConnected.load() == 0) ReconnectTcp();  // remakes it
    return;
  }
  const int failures = m_analog.m_timeoutErrorCount.load();
  if (failures > kDropAfterFailures) {
    if (m_tcpConnected.load() != 0) ReconnectTcp();
    m_alarm.m_statusImage.Clear();
    m_alarm.m_alarmImage.Clear();
    m_analog.ClearMeasurements();
    retries.store(0);
    m_analog.m_timeoutErrorCount.store(kDropAfterFailures);
  } else if (failures == 0 && m_tcpConnected.load() == 1) {
    retries.store(0);
  }
}

void CTolvaneDlg::PublishFocus() {
  const ui::FocusInfo focus = m_backend.Focus();
  if (!focus.valid) return;
  m_regulation.m_focusedCtrlId.store(focus.id);
  m_regulation.m_focusValid.store(1);
  m_setting.m_focusedCtrlId.store(focus.id);
  m_setting.m_focusValid.store(1);
  if ((m_comOpen.load() != 0 || m_tcpConnected.load() != 0) && m_setting.m_active.load() == 1) {
    m_setting.m_focusedParentId.store(focus.parentId);
    m_setting.m_focusedParentValid.store(1);
  }
  m_monitor.m_focusedCtrlId.store(focus.id);
  m_monitor.m_focusValid.store(1);
}

void CTolvaneDlg::UpdateTimeoutDisplay() {
  // A link that the engineer ended, or never made, has no time-outs to show.
  const int failures = LinkWanted() ? m_analog.m_timeoutErrorCount.load() : 0;
  int seconds = m_analog.m_timeoutSeconds.load();
  if (failures > 0) {
    if (seconds < kTimeoutShownMax) {
      if (seconds == 0) m_timeoutsSince = std::chrono::steady_clock::now();
      ++seconds;
      m_wnd->Show(md::kTimeoutLabel, true);
      m_wnd->Show(md::kTimeoutSeconds, true);
      m_wnd->SetInt(md::kTimeoutSeconds, seconds);
    } else if (seconds > kTimeoutShownMax) {
      seconds = kTimeoutShownMax;
      m_wnd->SetInt(md::kTimeoutSeconds, seconds);
    }
  } else if (seconds != 0) {
    m_wnd->Show(md::kTimeoutLabel, false);
    m_wnd->Show(md::kTimeoutSeconds, false);
    seconds = 0;
  }
  m_analog.m_timeoutSeconds.store(seconds);
}

void CTolvaneDlg::ShowDeviceText() {
  if (m_analog.m_active.load() == 0) return;
  const Analog::DeviceIdImage::Array words = m_analog.m_deviceIdRegs.Snapshot();
  std::string text;
  comm::RegistersToText(text, 0, 9, words);
  // The edit shows the text up to its first zero byte.
  if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  m_wnd->SetText(md::kDeviceText, text);
}
