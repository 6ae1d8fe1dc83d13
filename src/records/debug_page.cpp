/*
 * Exports device parameters to a CSV file. A click latches a request and wakes a worker thread,
 * which reads fixed register blocks through the Modbus master, decodes their words high byte first
 * and writes one numbered line per parameter. Each parameter names its block and register, so its
 * word is found by its offset from the block's start. A block that fails to read is skipped and
 * raises the analog page's timeout count. The page then reports completion, an incomplete export
 * or a failed write.
 */
#include "records/debug_page.h"

#include <array>
#include <cstddef>
#include <span>

#include "comm/modbus_master.h"
#include "comm/register_text.h"
#include "pages/communication/monitor_page.h"
#include "pages/live/analog_page.h"
#include "platform/fs/files.h"
#include "platform/text/csv_text_file.h"
#include "records/download_page.h"
#include "records/record_folder.h"
#include "records/record_texts.h"
#include "res/app_strings.h"
#include "res/page_templates.h"

namespace dbg = res::debug_page;

namespace {

constexpr char kExportFile[] = "OneKeyDebugLog.csv";
// Each parameter name carries its own trailing comma and spacing, so a line is serial, ", ", name,
// value.
constexpr char kHeader[] = "serial, name, value\n";

// The register blocks read for the export, in this order.
struct Block {
  std::uint16_t start;
  std::uint16_t count;
};
// Start register and count of each block; every count is at most kMostRegisters, which sizes the
// read buffers.
constexpr std::array<Block, 6> kBlocks = {
    {{1, 24}, {544, 8}, {750, 45}, {800, 16}, {135, 2}, {325, 6}}};
// The largest count, so one 90-byte array and one 45-word array hold any block.
constexpr std::uint16_t kMostRegisters = 45;

// One line of the file: a number, or the text of `textRegisters` registers.
struct Parameter {
  const char* name;
  // Index into kBlocks; reg must lie within that block's registers.
  std::size_t block;
  std::uint16_t reg;
  int textRegisters;  // 0: a number
};
// The serial written on each line is the index in this table, so "Interface Type" is serial 22.
constexpr Parameter kParameters[] = {
    {"Manufacturer&model number ,", 0, 1, 16},
    {"Serial Number ,", 0, 17, 8},
    {"Manufacturer specific value ,", 1, 544, 8},
    {"Output voltage system ,", 2, 750, 0},
    {"Model , ", 2, 755, 0},
    {"Off-grid and parallel enable , ", 2, 756, 0},
    {"DC soft start external control enable , ", 2, 757, 0},
    {"Island detection , ", 2, 790, 0},
    {"Voltage frequency ride-through function enabled , ", 2, 791, 0},
    {"Reactive power adjustment mode , ", 2, 792, 0},
    {"Active power adjustment mode ,", 2, 794, 0},
    {"Grid code selection ,", 3, 800, 0},
    {"Float charge voltage , ", 3, 808, 0},
    {"Topping charge volage , ", 3, 809, 0},
    {"Topping charge to float charge current , ", 3, 810, 0},
    {"Max charging current , ", 3, 811, 0},
    {"Max discharging current , ", 3, 812, 0},
    {"Battery voltage protection lower limit , ", 3, 813, 0},
    {"Battery voltage protection upper limit , ", 3, 814, 0},
    {"Battery voltage protection limit back the difference , ", 3, 815, 0},
    {"Active expectation , ", 4, 135, 0},
    {"Reactive expectation , ", 4, 136, 0},
    {"Interface Type , ", 5, 325, 0},
    {"Protocol_Selection , ", 5, 326, 0},
    {"EMS timeout setting , ", 5, 327, 0},
    {"BMS timeout setting , ", 5, 329, 0},
    {"BMS protocol selection , ", 5, 330, 0},
};

// The value of `p` from the words of its block.
std::string ValueText(const Parameter& p, std::span<const std::uint16_t> words) {
  // Word offset within the block: register 755 in block 2, which starts at 750, is word 5.
  const int first = p.reg - kBlocks[p.block].start;
  std::string text;
  if (p.textRegisters == 0) {
    comm::Int16ToText(text, words[static_cast<std::size_t>(first)]);
    return text;
  }
  // A text spans textRegisters words from that offset, such as the serial number's 8 words from
  // word 16.
  comm::RegistersToText(text, first, p.textRegisters, words);
  // Up to its first NUL.
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace

Debug::~Debug() {
  // Stops the export thread before the members it uses are destroyed.
  StopWorkers();
}

void Debug::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::DebugPageTemplate(), backend, host);
}

void Debug::StartWorkers() {
  // The worker runs ExportThread, which waits for a wake before it exports.
  m_exportThread = std::make_unique<platform::Worker>(
      "debug-export", [this](platform::Worker& self) { ExportThread(self); });
}

void Debug::StopWorkers() {
  if (m_exportThread) m_exportThread->Stop();
  m_exportThread.reset();
}

void Debug::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (code != ui::Notify::Clicked) return;
  if (id == dbg::kExport) OnBnClickedOneClickDownload();
  if (id == dbg::kFolderPath) OnBnClickedFolderPath();
}

bool Debug::OnKey(ui::Key /*key*/) {
  return true;
}

void Debug::OnBnClickedOneClickDownload() {
  m_exportRequested.store(1);
  // Latched: clicks before the thread takes the request make one export.
  if (m_exportThread) m_exportThread->Wake();
}

void Debug::OnBnClickedFolderPath() {
  // The start-up folder: the log root, also after a one-click run moved the record folder.
  const std::string path = platform::fs::ProgramDirectory() + m_folder;
  // Without an opener on this desktop the engineer gets the path to go to by hand.
  if (!m_wnd->GetBackend().OpenFolder(path)) {
    ShowBox(records::text::kFolderNotOpened + records::PathForDisplay(path));
  }
}

void Debug::ExportThread(platform::Worker& self) {
  // A false result from WaitWake ends the run without exporting.
  if (!self.WaitWake()) return;
  if (m_exportRequested.load() == 1) {
    ExportParameters();
    m_exportRequested.store(0);
  }
}

void Debug::ShowBox(std::string_view text) {
  m_wnd->MessageBox(text, res::kAppName);
}

void Debug::ExportParameters() {
  namespace txt = records::text;
  // Exports only when the last link state seen by OnLinkChanged was TCP.
  if (m_linkIsTcp.load() == 0) {
    ShowBox(txt::kSwitchToTcp);
    return;
  }
  platform::text::CsvTextFile file;
  // Takes the record page's current folder when that page is set, because a one-click run can move
  // it; otherwise the start-up folder.
  const std::string folder = m_download != nullptr ? m_download->LogFolder() : m_folder;
  if (!records::CreateCsvInFolder(file, folder, kExportFile)) {
    ShowBox(txt::kFileOpened);
    return;
  }
  // The button stays disabled and m_busy stays 1 from the header write until the file is closed.
  m_wnd->Enable(dbg::kExport, false);
  m_busy.store(1);
  file.Write(kHeader);

  bool allRead = true;
  for (std::size_t b = 0; b < kBlocks.size(); ++b) {
    const Block& block = kBlocks[b];
    // Zeroed and sized for the largest block, two bytes per register.
    std::array<std::uint8_t, 2 * kMostRegisters> data{};
    const int result = m_modbus != nullptr
                           ? m_modbus->ReadHoldingRegisters(block.start, block.count, data.data())
                           : -2;
    if (result != 0) {
      // Only failures count: a good export leaves the link supervision's count alone. The
      // block's lines are left out rather than filled from another block's registers.
      if (m_analog != nullptr) m_analog->RaiseTimeoutErrorCount();
      allRead = false;
      continue;
    }
    std::array<std::uint16_t, kMostRegisters> words{};
    for (std::size_t k = 0; k < block.count; ++k) {
      // Registers arrive high byte first: bytes 0x12, 0x34 give the word 0x1234.
      words[k] = static_cast<std::uint16_t>((data[2 * k] << 8) | data[2 * k + 1]);
    }
    const std::span<const std::uint16_t> read(words.data(), block.count);
    if (m_monitor != nullptr) m_monitor->m_registerWords.Store(0, read);
    // Scans the whole table for each block and writes only that block's parameters, so a failed
    // block's lines are absent.
    for (std::size_t serial = 0; serial < std::size(kParameters); ++serial) {
      const Parameter& p = kParameters[serial];
      if (p.block != b) continue;
      file.Write(std::to_string(serial) + ", " + p.name + ValueText(p, read) + "\n");
    }
  }
  // A failed close is reported in place of the read result.
  const bool written = file.Close();
  m_busy.store(0);
  m_wnd->Enable(dbg::kExport, true);
  if (!written) {
    ShowBox(txt::kWriteFailed);
  } else {
    ShowBox(allRead ? txt::kExportCompleted : txt::kExportIncomplete);
  }
}
