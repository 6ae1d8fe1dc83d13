// The one-click download: the device name read through the master, the folder named after it,
// and the one-click thread that presses the four download buttons in turn.

#include <algorithm>
#include <array>
#include <string>

#include "comm/modbus_master.h"
#include "pages/live/analog_page.h"
#include "records/download_page.h"
#include "records/record_folder.h"
#include "records/record_texts.h"
#include "res/download_page_template.h"

namespace dp = res::download_page;

namespace {

// The device name: eight registers from 17, two characters each, high byte first.
constexpr std::uint16_t kDeviceNameRegister = 17;
constexpr std::uint16_t kDeviceNameRegisters = 8;

// m_oneClickState
constexpr std::int8_t kIdle = 0;
constexpr std::int8_t kStarting = 1;
constexpr std::int8_t kRunning = 2;
constexpr std::int8_t kFinishing = 3;
constexpr std::int8_t kDone = 4;

constexpr int kLastStep = 6;

}  // namespace

void Download::OnBnClickedOneClickDownload() {
  if (m_linkIsTcp.load() == 0 && m_analog != nullptr && m_analog->m_timeoutErrorCount.load() != 0) {
    ShowGatedBox(records::text::kSwitchToTcp);
    return;
  }
  m_englishMode.store(m_wnd->IsChecked(dp::kEnglishMode) ? 1 : 0);
  std::int8_t state = kIdle;
  if (!m_oneClickState.compare_exchange_strong(state, kStarting)) {
    ShowBox(records::text::kOneClickNotExited + std::to_string(state));
    return;
  }
  // A download started by hand holds the page: every step of a run would be refused and the
  // run would end having fetched nothing.
  if (DownloadRunning()) {
    m_oneClickState.store(kIdle);
    ShowBox(records::text::kDownloadRunning);
    return;
  }
  std::array<std::uint8_t, 2 * kDeviceNameRegisters> name{};
  if (m_linkIsTcp.load() == 0 || m_modbus == nullptr ||
      m_modbus->ReadHoldingRegisters(kDeviceNameRegister, kDeviceNameRegisters, name.data()) != 0) {
    m_oneClickState.store(kIdle);
    m_promptEnabled.store(0);
    return;
  }
  std::copy(name.begin(), name.end(), m_deviceNameBytes.begin());
  m_deviceName = records::DeviceFolderName(name);
  // A name that cleans away to nothing leaves the files in the log folder itself.
  const std::string sub = m_deviceName.empty() ? "" : m_deviceName + "/";
  SetLogFolder(".//" + m_logRoot + "/" + sub);
  CreateLogDirectory(m_logRoot + "/" + m_deviceName);
  // Silenced before the thread runs, so that its first step shows no gated box either.
  m_promptEnabled.store(0);
  m_oneClickRunning.store(1);
  m_oneClickState.store(kRunning);
  m_oneClickThread->Wake();
}

void Download::OneClickThreadProc(platform::Worker& self) {
  // Woken by a start, and by the end of every download while a run is active: whatever woke
  // it, the state says what there is to do.
  if (!self.WaitWake()) return;
  if (m_oneClickState.load() == kRunning) RunOneClickSteps(self);
  if (m_oneClickState.load() == kDone) EndOneClickRun();
}

void Download::RunOneClickSteps(platform::Worker& self) {
  m_oneClickRetries.store(0);
  for (int step = 0; step <= kLastStep;) {
    switch (step) {
      case 0:
        OneClickDownloadStep(self, 1, dp::kDownloadAnalog);
        break;
      case 1:
        OneClickDownloadStep(self, 2, dp::kDownloadAlarm);
        break;
      case 2:
        OneClickDownloadStep(self, 3, dp::kDownloadOperate);
        break;
      case 4:
        OneClickDownloadStep(self, 5, dp::kDownloadFault);
        break;
      case 5:
        m_oneClickState.store(kFinishing);
        break;
      case kLastStep:
        m_oneClickState.store(kDone);
        break;
      default:  // a pause only
        break;
    }
    if (self.StopRequested() || m_oneClickState.load() == kDone) return;
    if ((step <= 4 || m_oneClickError.load() == 1) &&
        !self.Sleep(std::chrono::milliseconds(m_oneClickPauseMs.load()))) {
      return;
    }
    // Read after the pause: a request that failed meanwhile counts too.
    const bool failed = m_oneClickError.exchange(0) == 1;
    if (failed && m_oneClickRetries.load() < kOneClickRetries) {
      m_oneClickRetries.fetch_add(1);
    } else {
      m_oneClickRetries.store(0);
      ++step;
    }
  }
}

void Download::OneClickDownloadStep(platform::Worker& self, std::int8_t type, int buttonId) {
  if (!RequestDownload(type, buttonId)) return;
  // The download thread wakes this one at the end of every download while a run is active. A
  // wake left from an earlier download (one started by hand in a pause) is no hand-back of
  // this one: the busy flag, cleared before the wake, tells.
  while (DownloadRunning()) {
    if (!self.WaitWake()) return;
  }
}

void Download::EndOneClickRun() {
  m_wnd->SetCheck(dp::kDataAnalysis, false);
  m_oneClickRunning.store(0);
  OnBnClickedDataAnalysis();
  m_oneClickRetries.store(0);
  m_oneClickState.store(kIdle);
  m_promptEnabled.store(1);
}
