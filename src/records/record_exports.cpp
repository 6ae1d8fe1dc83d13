// The exports of the raw record files into CSV files, and the "Make" button that runs them.

#include <string>

#include "records/download_page.h"
#include "records/record_folder.h"
#include "records/record_texts.h"
#include "res/download_page_template.h"

namespace dp = res::download_page;
namespace txt = records::text;
using records::RawKind;

namespace {

records::ListHeader HeaderOf(const RecordList& list) {
  return {list.addIndex.load(), list.size.load()};
}

}  // namespace

std::optional<records::RawConvertResult> Download::ExportRaw(RawKind kind, const char* noRawFile) {
  const records::RawKindInfo& info = records::RawInfoOf(kind);
  const std::string folder = LogFolder();
  records::FileSource source;
  if (!source.Open(folder + info.rawFile)) {
    ShowGatedBox(noRawFile);
    return std::nullopt;
  }
  platform::text::CsvTextFile file;
  if (!records::CreateCsvInFolder(file, folder, info.csvFile)) {
    ShowGatedBox(txt::kFileOpened);
    return std::nullopt;
  }
  records::ListHeader list;
  switch (kind) {
    case RawKind::Analog:
      list = HeaderOf(Analog_Log);
      break;
    case RawKind::HistoryAlarm:
      list = HeaderOf(history_alarm_list);
      break;
    case RawKind::Operate:
      list = HeaderOf(operate_list);
      break;
    case RawKind::Status:
      list = HeaderOf(Status_list);
      break;
    case RawKind::Fault:
      list = HeaderOf(Fault_Log);
      break;
    case RawKind::Setting:
      break;
  }
  const records::RawConvertResult result = records::ConvertRawRecords(
      kind, source, list, [&file](std::string_view text) { return file.Write(text); });
  source.Close();
  // A file cut short is never left looking finished.
  if (!file.Close() || result.writeFailed) {
    ShowBox(txt::kWriteFailed);
  } else if (result.Incomplete()) {
    ShowGatedBox(txt::kRawFileIncomplete);
  } else if (result.tooLong) {
    ShowGatedBox(txt::kRawFileTooLong);
  }
  return result;
}

void Download::ExportAnalogData() {
  m_agingPowerHigh.store(0);
  m_agingPowerMid.store(0);
  m_ambientLow.store(0);
  if (const auto result = ExportRaw(RawKind::Analog, txt::kNoAnalogData)) {
    m_agingPowerHigh.store(result->agingPowerHigh);
    m_agingPowerMid.store(result->agingPowerMid);
    m_ambientLow.store(result->ambientLow);
  }
}

bool Download::RunHistoryAlarmExport() {
  // Reset first: a count of an earlier export must not pass for this one's.
  m_dcSoftStartFailCount.store(0);
  const auto result = ExportRaw(RawKind::HistoryAlarm, txt::kNoHistoryAlarm);
  if (result) m_dcSoftStartFailCount.store(result->dcSoftStartFailCount);
  return result.has_value();
}

void Download::ExportHistoryAlarm() {
  if (RunHistoryAlarmExport() && m_oneClickRunning.load() == 0) {
    ShowBox(txt::kDcSoftStartFailed + std::to_string(m_dcSoftStartFailCount.load()));
  }
}

void Download::ExportOperateRecord() {
  ExportRaw(RawKind::Operate, txt::kNoOperateRecord);
}

void Download::ExportStatusLog() {
  ExportRaw(RawKind::Status, txt::kNoStatusLog);
}

void Download::ExportFaultRecord() {
  ExportRaw(RawKind::Fault, txt::kNoFaultRecord);
}

void Download::ExportSettingLog() {
  ExportRaw(RawKind::Setting, txt::kNoSettingLog);
}

void Download::OnBnClickedMake() {
  // A download may be writing the same CSV file in the same folder. (One that a one-click run
  // starts while Make runs gives way in turn: see RequestDownload.)
  m_makeRunning.store(true);
  if (DownloadRunning()) {
    m_makeRunning.store(false);
    ShowBox(txt::kDownloadRunning);
    return;
  }
  // Ticks the box only: whether raw stream files are kept does not change here.
  m_wnd->SetCheck(dp::kKeepRawFiles, true);
  if (m_wnd->IsChecked(dp::kRadioAlarm)) {
    RunHistoryAlarmExport();
    ShowBox(txt::kDcSoftStartFailed + std::to_string(m_dcSoftStartFailCount.load()));
  } else if (m_wnd->IsChecked(dp::kRadioOperate)) {
    ExportOperateRecord();
  } else if (m_wnd->IsChecked(dp::kRadioSetting)) {
    ExportSettingLog();
  } else if (m_wnd->IsChecked(dp::kRadioStatus)) {
    ExportStatusLog();
  } else if (m_wnd->IsChecked(dp::kRadioAnalog)) {
    ExportAnalogData();
    if (m_wnd->IsChecked(dp::kAgingDataAnalysis) && m_wnd->IsChecked(dp::kAgingAmbientTempCheck)) {
      ShowBox(txt::kAgingPower + std::to_string(m_agingPowerHigh.load()) + "\n" +
              txt::kDeratingPower + std::to_string(m_agingPowerMid.load()) + "\n" +
              txt::kAgingAmbient + std::to_string(m_ambientLow.load()) + "\n");
    }
  } else if (m_wnd->IsChecked(dp::kRadioFault)) {
    ExportFaultRecord();
  }
  m_makeRunning.store(false);
  m_wnd->SetCheck(dp::kSourceDataConversion, false);
  OnBnClickedSourceDataConversion();
}
