// The record page's download thread: one download per request, the block readers, and the
// closing steps that unlock the page after every download.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "comm/tcp_link.h"
#include "records/download_page.h"
#include "records/record_block_reader.h"
#include "records/record_folder.h"
#include "records/record_texts.h"
#include "res/download_page_template.h"

namespace dp = res::download_page;
using records::RecordKind;

namespace {

// Unlocked after every download; the status and setting buttons are never enabled.
constexpr std::array<int, 4> kUnlockedAfterDownload = {dp::kDownloadAlarm, dp::kDownloadOperate,
                                                       dp::kDownloadFault, dp::kDownloadAnalog};
constexpr std::array<int, 8> kAnalysisControls = {
    dp::kSourceDataConversion,  dp::kDataAnalysis,     dp::kAgingDataAnalysis,
    dp::kStateDataAnalysis,     dp::kOneClickDownload, dp::kEnableMessagePrompt,
    dp::kAgingAmbientTempCheck, dp::kEnglishMode};
constexpr std::array<int, 3> kLockedDuringRun = {dp::kSourceDataConversion, dp::kOneClickDownload,
                                                 dp::kEnglishMode};

// The index that the analog reader asks for once more after the end of the stored records.
constexpr std::uint16_t kAnalogClosingIndex = 16760;

}  // namespace

void Download::DownloadThreadProc(platform::Worker& self) {
  if (!self.WaitWake()) return;
  RunDownload(m_recordType.load());
  m_recordType.store(0);
  for (const int id : kUnlockedAfterDownload) m_wnd->Enable(id, true);
  // Closed until the next request connects it; its reconnect worker rests meanwhile.
  m_link->Connect(true, 0, {});
  ShowAnalysisControls(1);
  m_downloadBusy.store(false);
  if (m_oneClickState.load() > 0 && m_oneClickThread) m_oneClickThread->Wake();
}

void Download::RunDownload(std::int8_t type) {
  switch (type) {
    case 1:
      DownloadAnalog();
      break;
    case 2:
      DownloadAlarm();
      break;
    case 3:
      FetchOperateRecords();
      SetStatusLine(operate_list);
      break;
    case 4:
      DownloadStatusLog();
      break;
    case 5:
      DownloadFault();
      break;
    case 6:
      DownloadSettingLog();
      break;
    default:
      break;
  }
}

void Download::ShowAnalysisControls(std::uint8_t on) {
  const std::int8_t state = m_oneClickState.load();
  if (state > 3) {
    for (const int id : kAnalysisControls) m_wnd->Show(id, on != 0);
  }
  if (state > 0) {
    for (const int id : kLockedDuringRun) m_wnd->Enable(id, on != 0);
  }
}

void Download::SetStatusLine(const RecordList& list) {
  char text[48];
  std::snprintf(text, sizeof text, "Size:%u   Index:%u", unsigned{list.size.load()},
                unsigned{list.addIndex.load()});
  m_wnd->SetText(dp::kStatusLine, text);
}

void Download::DownloadAnalog() {
  FetchAnalogRecords();
  SetStatusLine(Analog_Log);
}

void Download::DownloadAlarm() {
  FetchAlarmRecords();
  SetStatusLine(history_alarm_list);
}

void Download::DownloadFault() {
  FetchFaultRecords();
  SetStatusLine(Fault_Log);
}

// ------------------------------------------------------------------------ the block readers

void Download::FetchAnalogRecords() {
  const FetchResult result = FetchBlocks(RecordKind::Analog);
  // Only the end marker completes it: a range run out without one shows nothing.
  ReportFetch(result, result == FetchResult::EndMarker ? records::text::kAnalogCompleted : nullptr);
}

void Download::FetchFaultRecords() {
  ReportFetch(FetchBlocks(RecordKind::Fault), records::text::kFaultCompleted);
}

void Download::FetchAlarmRecords() {
  ReportFetch(FetchBlocks(RecordKind::Alarm), nullptr);
}

void Download::FetchOperateRecords() {
  ReportFetch(FetchBlocks(RecordKind::Operate), nullptr);
}

void Download::ReportFetch(FetchResult result, const char* completed) {
  switch (result) {
    case FetchResult::EndMarker:
    case FetchResult::RangeDone:
      if (completed != nullptr) ShowGatedBox(completed);
      break;
    case FetchResult::OpenFailed:
      ShowGatedBox(records::text::kFileOpened);
      break;
    case FetchResult::NoReply:
      ShowGatedBox(records::text::kNoValidReply);
      break;
    case FetchResult::OutOfTurn:
      ShowGatedBox(records::text::kRepliesOutOfTurn);
      break;
    case FetchResult::WriteFailed:
      ShowGatedBox(records::text::kWriteFailed);
      break;
    case FetchResult::Stopped:
      break;
  }
}

namespace {

// The analog file is flushed after each block and the alarm file after each record (a line), so
// that what has been read is in the file while the download goes on; the others at the end.
bool WriteBlock(platform::text::CsvTextFile& file, RecordKind kind, std::string_view text) {
  if (kind == RecordKind::Analog) return file.Write(text) && file.Flush();
  if (kind != RecordKind::Alarm) return file.Write(text);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    if (!file.Write(text.substr(0, end)) || !file.Flush()) return false;
    text.remove_prefix(end);
  }
  return true;
}

}  // namespace

Download::FetchResult Download::FetchBlocks(RecordKind kind) {
  const records::RecordKindInfo& info = records::InfoOf(kind);
  platform::text::CsvTextFile file;
  if (!records::CreateCsvInFolder(file, LogFolder(), info.file)) return FetchResult::OpenFailed;
  records::TcpBlockLink link(*m_link);
  records::RecordBlockReader reader(link, kind, m_englishMode.load() != 0,
                                    [this] { return Stopping(); });
  file.Write(reader.HeaderLine());
  using Result = records::RecordBlockReader::Result;
  const Result result =
      reader.Run([&](std::string_view text) { return WriteBlock(file, kind, text); });
  switch (result) {
    case Result::EndMarker:
    case Result::RangeDone:
      break;
    case Result::NoReply:
    case Result::OutOfTurn:
      file.Close();
      return result == Result::NoReply ? FetchResult::NoReply : FetchResult::OutOfTurn;
    case Result::WriteFailed:
      return FetchResult::WriteFailed;
    case Result::Stopped:
      return FetchResult::Stopped;
  }
  // A stopped download sends nothing more, not even the closing request.
  if (Stopping()) return FetchResult::Stopped;
  if (result == Result::EndMarker && kind == RecordKind::Analog) {
    // Asked once more after the end marker, as the converter expects; the reply is not used.
    const records::BlockRequest closing = records::RecordBlockRead(kind, kAnalogClosingIndex);
    std::array<std::uint8_t, records::kBlockReplySize> reply{};
    m_link->DrainInput();
    m_link->Send(closing.data(), static_cast<int>(closing.size()));
    m_link->Receive(reply.data(), static_cast<int>(reply.size()));
  }
  if (!file.Close()) return FetchResult::WriteFailed;
  return result == Result::EndMarker ? FetchResult::EndMarker : FetchResult::RangeDone;
}
