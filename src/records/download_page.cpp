#include "records/download_page.h"

#include <array>
#include <utility>

#include "platform/fs/files.h"
#include "records/record_folder.h"
#include "records/record_texts.h"
#include "res/app_strings.h"
#include "res/download_page_template.h"
#include "res/page_templates.h"

namespace dp = res::download_page;

namespace {

// The download buttons with their record types.
struct DownloadButton {
  int id;
  std::int8_t type;
};
constexpr std::array<DownloadButton, 6> kDownloadButtons = {{
    {dp::kDownloadAnalog, 1},
    {dp::kDownloadAlarm, 2},
    {dp::kDownloadOperate, 3},
    {dp::kDownloadStatus, 4},
    {dp::kDownloadFault, 5},
    {dp::kDownloadSetting, 6},
}};

// Enabled and disabled with the link. (The "Index:" label carries no id to reach it by.)
constexpr std::array<int, 7> kLinkControls = {
    dp::kDownloadAlarm, dp::kDownloadOperate, dp::kDownloadAnalog, dp::kDownloadFault,
    dp::kStatusLine,    dp::kFolderPath,      dp::kKeepRawFiles};

// The one-click group that "Data Analysis " shows and hides.
constexpr std::array<int, 6> kOneClickGroup = {dp::kAgingDataAnalysis,     dp::kStateDataAnalysis,
                                               dp::kOneClickDownload,      dp::kEnableMessagePrompt,
                                               dp::kAgingAmbientTempCheck, dp::kEnglishMode};

// The "Make" group that "Source data conversion" shows and hides.
constexpr std::array<int, 8> kMakeGroup = {dp::kMake,         dp::kRadioAlarm,  dp::kRadioOperate,
                                           dp::kRadioSetting, dp::kRadioStatus, dp::kRadioAnalog,
                                           dp::kRadioFault,   dp::kMakeGroup};

}  // namespace

Download::~Download() {
  StopWorkers();
}

void Download::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::DownloadPageTemplate(), backend, host);
}

void Download::Init(Analog* analog, Monitor* monitor, comm::ModbusMaster* modbus) {
  SetLinkState(0, 1);
  m_analog = analog;
  m_monitor = monitor;
  m_modbus = modbus;
  m_link = std::make_unique<comm::TcpLink>(m_converterPort);
  m_logRoot = "log";
  SetLogFolder(".//" + m_logRoot + "/");
  CreateLogDirectory(m_logRoot);

  m_wnd->SetCheck(dp::kRadioAlarm, true);
  OnBnClickedDataAnalysis();
  m_wnd->SetCheck(dp::kAgingDataAnalysis, true);
  m_wnd->SetCheck(dp::kEnableMessagePrompt, true);
  OnBnClickedEnableMessagePrompt();
  m_wnd->SetCheck(dp::kKeepRawFiles, true);

  // Both held until their first request wakes them.
  m_downloadThread = std::make_unique<platform::Worker>(
      "record-download", [this](platform::Worker& self) { DownloadThreadProc(self); });
  m_oneClickThread = std::make_unique<platform::Worker>(
      "record-oneclick", [this](platform::Worker& self) { OneClickThreadProc(self); });
}

void Download::SetLinkState(std::uint8_t enable, std::uint8_t tcp) {
  m_linkIsTcp.store(tcp);
  for (const int id : kLinkControls) m_wnd->Enable(id, enable != 0);
  m_enabled.store(enable);
  if (m_oneClickState.load() != 0) return;
  m_wnd->Enable(dp::kSourceDataConversion, enable != 0);
  m_wnd->Enable(dp::kDataAnalysis, enable != 0);
  m_wnd->SetCheck(dp::kDataAnalysis, false);
  OnBnClickedDataAnalysis();
  m_wnd->SetCheck(dp::kSourceDataConversion, false);
  OnBnClickedSourceDataConversion();
  m_wnd->SetCheck(dp::kAgingAmbientTempCheck, true);
}

void Download::StopWorkers() {
  // Both are asked first: the one-click thread wakes the download thread and the other way
  // round, so neither goes before both have ended. The link they use goes last.
  for (platform::Worker* worker : {m_oneClickThread.get(), m_downloadThread.get()}) {
    if (worker != nullptr) worker->RequestStop();
  }
  // A block awaited from the converter is not waited for.
  if (m_link) m_link->Shutdown();
  for (platform::Worker* worker : {m_oneClickThread.get(), m_downloadThread.get()}) {
    if (worker != nullptr) worker->Stop();
  }
  m_oneClickThread.reset();
  m_downloadThread.reset();
  m_link.reset();
}

std::string Download::LogFolder() const {
  std::lock_guard lock(m_folderMutex);
  return m_logFolder;
}

void Download::SetLogFolder(std::string folder) {
  std::lock_guard lock(m_folderMutex);
  m_logFolder = std::move(folder);
}

bool Download::Stopping() const {
  // The link is shut down only when the program ends: a download then ends too.
  return (m_downloadThread != nullptr && m_downloadThread->StopRequested()) ||
         (m_link != nullptr && m_link->IsShutDown());
}

// ------------------------------------------------------------------------ the engineer

void Download::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (code != ui::Notify::Clicked) return;
  for (const DownloadButton& button : kDownloadButtons) {
    if (button.id == id) {
      RequestDownload(button.type, button.id);
      return;
    }
  }
  switch (id) {
    case dp::kFolderPath:
      OnBnClickedFolderPath();
      break;
    case dp::kOneClickDownload:
      OnBnClickedOneClickDownload();
      break;
    case dp::kMake:
      OnBnClickedMake();
      break;
    case dp::kKeepRawFiles:
      OnBnClickedReservedMiddleLogging();
      break;
    case dp::kEnableMessagePrompt:
      OnBnClickedEnableMessagePrompt();
      break;
    case dp::kAgingAmbientTempCheck:
      OnBnClickedAgingAmbientTempCheck();
      break;
    case dp::kDataAnalysis:
      OnBnClickedDataAnalysis();
      break;
    case dp::kSourceDataConversion:
      OnBnClickedSourceDataConversion();
      break;
    default:
      break;
  }
}

void Download::OnBnClickedDownloadAnalog() {
  RequestDownload(1, dp::kDownloadAnalog);
}

void Download::OnBnClickedDownloadAlarm() {
  RequestDownload(2, dp::kDownloadAlarm);
}

void Download::OnBnClickedDownloadOperaterecord() {
  RequestDownload(3, dp::kDownloadOperate);
}

void Download::OnBnClickedDownloadStatus() {
  RequestDownload(4, dp::kDownloadStatus);
}

void Download::OnBnClickedDownloadFault() {
  RequestDownload(5, dp::kDownloadFault);
}

void Download::OnBnClickedDownloadSetting() {
  RequestDownload(6, dp::kDownloadSetting);
}

bool Download::RequestDownload(std::int8_t type, int buttonId) {
  // One download at a time: a second press would reconnect the link under the running one.
  if (m_downloadBusy.exchange(true)) {
    m_oneClickError.store(1);
    return false;
  }
  // "Make" is writing the record files: a download would write the same ones (a one-click step
  // is tried again after its pause). Each side takes its own flag before it looks at the other's,
  // so that of two starting at once one at least gives way.
  if (m_makeRunning.load()) {
    m_downloadBusy.store(false);
    m_oneClickError.store(1);
    return false;
  }
  m_wnd->SetText(dp::kStatusLine, " ");
  if (m_linkIsTcp.load() == 0) {
    m_downloadBusy.store(false);
    m_oneClickError.store(1);
    ShowGatedBox(records::text::kSwitchToTcp);
    return false;
  }
  if (m_link->Connect(false, m_hostIp.load(), LinkMessages()) < 0) {
    m_downloadBusy.store(false);
    m_oneClickError.store(1);
    return false;
  }
  // The pressed button is enabled (the status and setting ones never are), the others locked.
  for (const DownloadButton& button : kDownloadButtons) {
    if (button.id != buttonId) {
      m_wnd->Enable(button.id, false);
    } else if (button.id != dp::kDownloadStatus && button.id != dp::kDownloadSetting) {
      m_wnd->Enable(button.id, true);
    }
  }
  ShowAnalysisControls(0);
  m_recordType.store(type);
  m_downloadThread->Wake();
  return true;
}

comm::MessageOwner Download::LinkMessages() {
  return [this](const std::string& text) {
    ui::Window* owner = m_msgOwner.load();
    (owner != nullptr ? owner : m_wnd.get())->MessageBox(text, res::kDefaultBoxCaption);
  };
}

void Download::ShowBox(std::string_view text) {
  m_wnd->MessageBox(text, res::kAppName);
}

void Download::ShowGatedBox(std::string_view text) {
  if (m_promptEnabled.load() == 1) ShowBox(text);
}

// ------------------------------------------------------------------------ options and folder

void Download::OnBnClickedFolderPath() {
  const std::string path = platform::fs::ProgramDirectory() + LogFolder();
  // Without an opener on this desktop the engineer gets the path to go to by hand.
  if (!m_wnd->GetBackend().OpenFolder(path)) {
    ShowBox(records::text::kFolderNotOpened + records::PathForDisplay(path));
  }
}

void Download::CreateLogDirectory(const std::string& name) {
  const std::string path = platform::fs::ProgramDirectory() + name;
  if (!platform::fs::IsFolder(path)) platform::fs::MakeFolder(path);
}

void Download::OnBnClickedReservedMiddleLogging() {
  m_keepRawFiles.store(m_wnd->IsChecked(dp::kKeepRawFiles) ? 1 : 0);
}

void Download::OnBnClickedEnableMessagePrompt() {
  m_promptEnabled.store(m_wnd->IsChecked(dp::kEnableMessagePrompt) ? 1 : 0);
}

void Download::OnBnClickedAgingAmbientTempCheck() {
  // The engineer cannot take this one off.
  m_wnd->SetCheck(dp::kAgingAmbientTempCheck, true);
}

void Download::OnBnClickedDataAnalysis() {
  m_wnd->Show(dp::kDataAnalysis, true);
  m_wnd->Show(dp::kSourceDataConversion, true);
  const bool show = m_wnd->IsChecked(dp::kDataAnalysis);
  for (const int id : kOneClickGroup) m_wnd->Show(id, show);
}

void Download::OnBnClickedSourceDataConversion() {
  m_wnd->Show(dp::kSourceDataConversion, true);
  const bool show = m_wnd->IsChecked(dp::kSourceDataConversion);
  for (const int id : kMakeGroup) m_wnd->Show(id, show);
}
