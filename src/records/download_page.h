#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "comm/tcp_link.h"
#include "pages/tab_page.h"
#include "platform/text/csv_text_file.h"
#include "platform/thread/worker.h"
#include "records/raw_record_convert.h"
#include "records/record_block.h"
#include "records/record_block_reader.h"
#include "records/record_list.h"

namespace comm {
class ModbusMaster;
}
namespace records {
class RawRecordFile;
struct StreamKind;
}  // namespace records
class Analog;
class Monitor;

// The "Record_Download " page (tab 4, template 139): record downloads into CSV files over the
// page's own TCP link, the one-click download and the conversion of raw record files.
//
// A download button's handler connects the page's link, locks the buttons and hands the record
// type to the download thread, which fetches the records block by block (function 7), writes
// the kind's CSV file in the log folder, shows the size and index in the status line, unlocks
// the buttons and closes the link. One download runs at a time; a press while one runs is
// ignored, and a one-click start or "Make" while one runs is refused with a box. Every wait on the
// converter is bounded: a block that gets no valid reply after kBlockAttempts requests ends its
// download with a message, and so do replies that keep coming out of turn (RecordBlockReader); a
// file that cannot be written in full is reported, never announced as done.
//
// The one-click download reads the device name, points the log folder at a folder named after
// it and lets the one-click thread press four download buttons in turn, each retried while its
// request does not start. "Make" converts a raw record file of the log folder into its CSV
// file.
class Download : public TabPage {
 public:
  // Requests of one block before its download gives up: one try and three repeats.
  static constexpr int kBlockAttempts = records::RecordBlockReader::kBlockAttempts;
  // Retries of a one-click step whose request did not start.
  static constexpr int kOneClickRetries = 3;
  // The pause after each one-click step.
  static constexpr std::chrono::milliseconds kOneClickPause{2000};

  // `converterPort`: the converter's Modbus TCP port, which the page's own link connects to.
  explicit Download(std::uint16_t converterPort = comm::TcpLink::kDefaultPort)
      : m_converterPort(converterPort) {}
  ~Download() override;
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  void Create(ui::Backend& backend, ui::Window& host);

  // Once, after the window exists: the link, the log folder, the page options and the workers.
  void Init(Analog* analog, Monitor* monitor, comm::ModbusMaster* modbus);
  // Called on every link change with (link up, link mode).
  void SetLinkState(std::uint8_t enable, std::uint8_t tcp);
  // Stops and joins the page's workers, then its link's.
  void StopWorkers();

  // --- ui::Handler (UI thread)
  void OnCommand(int id, ui::Notify code, int item) override;

  // --- The download handlers (UI thread, or the one-click thread as its steps). They report a
  // request that did not start through m_oneClickError only.
  void OnBnClickedDownloadAnalog();
  void OnBnClickedDownloadAlarm();
  void OnBnClickedDownloadOperaterecord();
  void OnBnClickedDownloadStatus();
  void OnBnClickedDownloadFault();
  void OnBnClickedDownloadSetting();

  // --- The one-click download (UI thread) and its thread.
  void OnBnClickedOneClickDownload();
  void OneClickThreadProc(platform::Worker& self);

  // --- "Make" and the exports of the raw record files in the log folder (UI thread; the
  // status and setting exports also on the download thread, after their record stream).
  void OnBnClickedMake();
  void ExportAnalogData();
  void ExportHistoryAlarm();
  void ExportOperateRecord();
  void ExportStatusLog();
  void ExportFaultRecord();
  void ExportSettingLog();

  // --- The page options and the folder.
  void OnBnClickedFolderPath();
  void OnBnClickedReservedMiddleLogging();
  void OnBnClickedEnableMessagePrompt();
  void OnBnClickedAgingAmbientTempCheck();
  void OnBnClickedDataAnalysis();
  void OnBnClickedSourceDataConversion();
  // Makes the folder `name` in the program's directory (when it is not there yet).
  void CreateLogDirectory(const std::string& name);

  // --- The download thread.
  void DownloadThreadProc(platform::Worker& self);
  // 0 locks, 1 unlocks the one-click controls while a one-click run is active.
  void ShowAnalysisControls(std::uint8_t on);
  void DownloadAnalog();
  void DownloadAlarm();
  void DownloadFault();
  // The block readers: each fetches its whole range of blocks into its CSV file.
  void FetchAnalogRecords();
  void FetchFaultRecords();
  void FetchAlarmRecords();
  void FetchOperateRecords();
  // The record stream: a write of the record code into register 2701, and the raw stream that
  // the converter sends after it, stored in a raw file and converted by the export.
  void DownloadStatusLog();
  void DownloadSettingLog();
  // Sends the record request; the send result (TCP: bytes sent, RTU: the write's result).
  int SendRecordRequest(std::uint8_t code);

  // The folder of every record file, read at each use by the page's and the debug page's
  // threads: ".//log/" (relative to the working directory) from Init on.
  std::string LogFolder() const;
  void SetLogFolder(std::string folder);
  // True from a download request's start until the download thread has unlocked the buttons.
  bool DownloadRunning() const { return m_downloadBusy.load(); }

  std::unique_ptr<comm::TcpLink> m_link;
  Analog* m_analog = nullptr;
  Monitor* m_monitor = nullptr;
  comm::ModbusMaster* m_modbus = nullptr;
  RecordList history_alarm_list;
  RecordList operate_list;
  RecordList Status_list;
  RecordList Analog_Log;
  RecordList Fault_Log;
  // The download to run: -1 none yet, 0 idle, 1 to 6 by record type.
  std::atomic<std::int8_t> m_recordType{-1};
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The first argument of the last SetLinkState.
  std::atomic<std::uint8_t> m_enabled{0};
  std::atomic<int> m_active{0};
  // The converter's address (host byte order) and the owner of the page link's connect
  // messages, written by the main dialog after each TCP connect.
  std::atomic<std::uint32_t> m_hostIp{0};
  std::atomic<ui::Window*> m_msgOwner{nullptr};
  // "Reserved middle logging": 0 deletes the raw stream files after their conversion.
  std::atomic<std::uint8_t> m_keepRawFiles{1};
  // 0 idle, 1 starting, 2 running, 3 finishing, 4 done.
  std::atomic<std::int8_t> m_oneClickState{0};
  // Set to 1 by a download request that did not start.
  std::atomic<std::uint8_t> m_oneClickError{0};
  // Retries spent on the current one-click step (one-click thread).
  std::atomic<std::int8_t> m_oneClickRetries{0};
  std::atomic<std::uint8_t> m_oneClickRunning{0};
  // The device name read at the last one-click start, cleaned into a folder name, and the raw
  // bytes of that read (UI thread).
  std::string m_deviceName;
  std::array<std::uint8_t, 50> m_deviceNameBytes{};
  // The analog export's aging counts and the alarm export's DC soft-start count.
  std::atomic<int> m_agingPowerHigh{0};
  std::atomic<int> m_agingPowerMid{0};
  std::atomic<int> m_ambientLow{0};
  std::atomic<int> m_dcSoftStartFailCount{0};
  // "Enable message prompt": 1 lets the page's gated message boxes show.
  std::atomic<std::uint8_t> m_promptEnabled{1};
  // 1: English record names in the block readers' files, 0 Chinese.
  std::atomic<std::uint8_t> m_englishMode{0};
  std::string m_logRoot;
  // The pause after each one-click step; tests shorten it.
  std::atomic<std::chrono::milliseconds::rep> m_oneClickPauseMs{kOneClickPause.count()};

 protected:
  void OnLinkChanged(const LinkState& link) override {
    SetLinkState(link.up ? 1 : 0, link.tcp ? 1 : 0);
  }

 private:
  enum class FetchResult {
    EndMarker,
    RangeDone,
    OpenFailed,
    NoReply,
    OutOfTurn,
    WriteFailed,
    Stopped
  };

  // True when the download thread was handed the request.
  bool RequestDownload(std::int8_t type, int buttonId);
  // One step of a one-click run: the download request and, when it started, the wait for the
  // download thread to hand back.
  void OneClickDownloadStep(platform::Worker& self, std::int8_t type, int buttonId);
  void RunOneClickSteps(platform::Worker& self);
  void EndOneClickRun();
  // The export of one raw record file into its CSV file with its reports; nullopt when either
  // file could not be opened.
  std::optional<records::RawConvertResult> ExportRaw(records::RawKind kind, const char* noRawFile);
  // The alarm export without its box (Make shows the box itself); false when either file
  // could not be opened.
  bool RunHistoryAlarmExport();
  void RunDownload(std::int8_t type);
  void SetStatusLine(const RecordList& list);
  FetchResult FetchBlocks(records::RecordKind kind);
  // Shows the box for a reader's outcome; `completed` on success, when not null.
  void ReportFetch(FetchResult result, const char* completed);
  void DownloadRecordStream(const records::StreamKind& kind);
  void StreamInto(records::RawRecordFile& raw, const records::StreamKind& kind);
  int ReadStream(std::uint8_t* buffer, int length);
  // A page box: always, or only while prompts are enabled.
  void ShowBox(std::string_view text);
  void ShowGatedBox(std::string_view text);
  comm::MessageOwner LinkMessages();
  bool Stopping() const;

  const std::uint16_t m_converterPort;
  mutable std::mutex m_folderMutex;
  std::string m_logFolder;
  // Taken by a download request, given back by the download thread at its end.
  std::atomic<bool> m_downloadBusy{false};
  // Set by "Make" for its conversion (UI thread). A download and Make never run together: they
  // would write the same record files.
  std::atomic<bool> m_makeRunning{false};
  // The record stream's link, taken at its start: 1 the page's TCP link, 0 the COM port.
  std::uint8_t m_streamTcp = 1;  // download thread only
  std::unique_ptr<platform::Worker> m_downloadThread;
  std::unique_ptr<platform::Worker> m_oneClickThread;
};
