// The record stream: a write of a record code into holding register 2701, after which the
// converter sends a 4-byte header and then a raw stream of records until it falls silent. The
// page's status and setting buttons, which start it, are never enabled.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "comm/modbus_crc.h"
#include "comm/modbus_master.h"
#include "comm/serial_handle.h"
#include "comm/serial_read.h"
#include "platform/fs/files.h"
#include "platform/thread/busy_word.h"
#include "records/download_page.h"
#include "records/raw_record_file.h"
#include "records/record_texts.h"
#include "res/download_page_template.h"

namespace dp = res::download_page;

namespace records {

struct StreamKind {
  std::uint8_t code;
  const char* rawFile;
  const char* noFile;      // the raw file cannot be created
  const char* timeout;     // the header did not come
  const char* countError;  // the stream's length is no whole number of records
  std::size_t recordSize;
  // Read no further: what the record list holds. A converter that never falls silent would
  // otherwise keep the download (and the disk) busy for ever.
  std::size_t maxBytes;
  bool status;
};

}  // namespace records

namespace {

using records::StreamKind;

constexpr StreamKind kStatusStream{2,
                                   "Status_Log.log",
                                   records::text::kNoStatusFile,
                                   records::text::kStatusTimeout,
                                   records::text::kStatusCountError,
                                   14,
                                   10000 * 14,
                                   true};
constexpr StreamKind kSettingStream{6,
                                    "Setting.log",
                                    records::text::kNoSettingFile,
                                    records::text::kSettingTimeout,
                                    records::text::kSettingCountError,
                                    2,
                                    401 * 2,
                                    false};

constexpr std::uint16_t kRecordRegister = 2701;
constexpr int kChunk = 1024;
constexpr int kSettingCount = 401;
// The COM port is the master's too: the stream holds its busy word as a transaction would.
constexpr int kSerialBusyPolls = 2000;

// Holds the master's COM-port busy word for the length of a stream over the COM port.
class SerialHold {
 public:
  explicit SerialHold(comm::ModbusMaster* master) {
    if (master != nullptr && platform::TakeBusyWord(master->m_serialBusy, kSerialBusyPolls,
                                                    comm::ModbusMaster::kAwaitingReply)) {
      m_word = &master->m_serialBusy;
    }
  }
  ~SerialHold() {
    if (m_word != nullptr) m_word->store(comm::ModbusMaster::kIdle);
  }
  SerialHold(const SerialHold&) = delete;
  SerialHold& operator=(const SerialHold&) = delete;
  bool Held() const { return m_word != nullptr; }

 private:
  std::atomic<std::uint32_t>* m_word = nullptr;
};

}  // namespace

void Download::DownloadStatusLog() {
  DownloadRecordStream(kStatusStream);
}

void Download::DownloadSettingLog() {
  DownloadRecordStream(kSettingStream);
}

int Download::SendRecordRequest(std::uint8_t code) {
  if (m_streamTcp != 0) {
    const std::array<std::uint8_t, 12> frame = {0x00,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x00,
                                                0x06,
                                                0x01,
                                                0x06,
                                                kRecordRegister >> 8,
                                                kRecordRegister & 0xFF,
                                                0x00,
                                                code};
    const int sent = m_link->Send(frame.data(), static_cast<int>(frame.size()));
    if (sent != static_cast<int>(frame.size())) ShowGatedBox(records::text::kSendFailed);
    return sent;
  }
  std::array<std::uint8_t, 8> frame = {
      0x01, 0x06, kRecordRegister >> 8, kRecordRegister & 0xFF, 0x00, code, 0, 0};
  const std::uint16_t crc = comm::ModbusCrc16Fixed6(frame.data());
  frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[7] = static_cast<std::uint8_t>(crc >> 8);
  const comm::SerialHandle::PortPtr port = comm::g_hCom.Get();
  if (!port) return -1;
  port->Purge(true, false);
  return static_cast<int>(port->Write(frame.data(), frame.size()));
}

int Download::ReadStream(std::uint8_t* buffer, int length) {
  if (m_streamTcp != 0) return m_link->Receive(buffer, length);
  return static_cast<int>(comm::SerialRead(buffer, static_cast<std::uint32_t>(length)));
}

void Download::DownloadRecordStream(const StreamKind& kind) {
  m_streamTcp = m_linkIsTcp.load() != 0 ? 1 : 0;
  const std::string folder = LogFolder();
  const std::string path = folder + kind.rawFile;
  if (!platform::fs::IsFolder(folder)) platform::fs::MakeFolder(folder);
  records::RawRecordFile raw;
  if (!raw.Create(path)) {
    ShowBox(kind.noFile);
  } else {
    StreamInto(raw, kind);
  }
  if (kind.status) {
    SetStatusLine(Status_list);
  } else {
    char text[16];
    std::snprintf(text, sizeof text, "Size:%d", kSettingCount);
    m_wnd->SetText(dp::kStatusLine, text);
  }
  if (m_keepRawFiles.load() == 0) platform::fs::RemoveFile(path);
}

void Download::StreamInto(records::RawRecordFile& raw, const StreamKind& kind) {
  std::optional<SerialHold> serial;
  if (m_streamTcp == 0) serial.emplace(m_modbus);
  // A COM port that the master's transactions keep busy gives no stream, as a silent one.
  const bool portFree = !serial || m_modbus == nullptr || serial->Held();
  if (portFree) SendRecordRequest(kind.code);

  std::array<std::uint8_t, 4> header{};
  const int got = portFree ? ReadStream(header.data(), static_cast<int>(header.size())) : -1;
  if (kind.status ? got <= 0 : got < 0) {
    raw.Close();
    ShowGatedBox(kind.timeout);
    return;
  }
  if (kind.status) {
    // The write index and the record count, low byte first; only the bytes that came.
    std::array<std::uint8_t, 4> words = {
        static_cast<std::uint8_t>(Status_list.addIndex.load() & 0xFF),
        static_cast<std::uint8_t>(Status_list.addIndex.load() >> 8),
        static_cast<std::uint8_t>(Status_list.size.load() & 0xFF),
        static_cast<std::uint8_t>(Status_list.size.load() >> 8)};
    std::copy(header.begin(), header.begin() + got, words.begin());
    Status_list.addIndex.store(static_cast<std::uint16_t>(words[0] | (words[1] << 8)));
    Status_list.size.store(static_cast<std::uint16_t>(words[2] | (words[3] << 8)));
    if (Status_list.size.load() == 0) {
      m_wnd->SetText(dp::kStatusLine, " ");
      raw.Close();
      ShowGatedBox(records::text::kNoStatusRecords);
      return;
    }
  }

  std::size_t total = 0;
  bool written = true;
  if (got > 0) {
    std::array<std::uint8_t, kChunk> chunk{};
    while (total < kind.maxBytes && !Stopping()) {
      const int want = static_cast<int>(std::min<std::size_t>(chunk.size(), kind.maxBytes - total));
      const int n = ReadStream(chunk.data(), want);
      if (n <= 0) break;
      if (!raw.Write(chunk.data(), static_cast<std::size_t>(n))) {
        written = false;
        break;
      }
      total += static_cast<std::size_t>(n);
      m_downloadThread->Sleep(std::chrono::milliseconds(1));
    }
  }
  if (total == 0 || total % kind.recordSize != 0) ShowGatedBox(kind.countError);
  if (!raw.Close() || !written) {
    // An incomplete raw file is not converted as if it were the converter's whole log.
    ShowBox(records::text::kWriteFailed);
    return;
  }
  if (Stopping()) return;
  if (kind.status) {
    ExportStatusLog();
  } else {
    ExportSettingLog();
  }
}
