// The debug page's one-key parameter export end to end against the simulated converter: the
// file and its lines from the converter's registers, blocks that cannot be read, a link that is
// not Modbus TCP, a file that cannot be opened, and the folder button.

#include "records/debug_page.h"

#include <algorithm>
#include <thread>

#include "platform/fs/files.h"
#include "record_page_fixture.h"
#include "records/record_texts.h"
#include "res/debug_page_template.h"

namespace records_test {
namespace {

namespace txt = records::text;
namespace dbg = res::debug_page;

constexpr int kDebugTab = 7;

// The lines of the default converter (tests/sim/register_store.h) with a short model text,
// register 750 holding 0xFFFF and register 755 holding 3, by serial number.
const std::vector<std::string> kLines = {
    "0, Manufacturer&model number ,PCS30\n",
    "1, Serial Number ,QDX0032024SIM001\n",
    "2, Manufacturer specific value ,ARM1.02-DSP1.05\n",
    "3, Output voltage system ,-1\n",
    "4, Model , 3\n",
    "5, Off-grid and parallel enable , 0\n",
    "6, DC soft start external control enable , 0\n",
    "7, Island detection , 1\n",
    "8, Voltage frequency ride-through function enabled , 1\n",
    "9, Reactive power adjustment mode , 0\n",
    "10, Active power adjustment mode ,0\n",
    "11, Grid code selection ,0\n",
    "12, Float charge voltage , 7500\n",
    "13, Topping charge volage , 7600\n",
    "14, Topping charge to float charge current , 50\n",
    "15, Max charging current , 900\n",
    "16, Max discharging current , 900\n",
    "17, Battery voltage protection lower limit , 6000\n",
    "18, Battery voltage protection upper limit , 8000\n",
    "19, Battery voltage protection limit back the difference , 100\n",
    "20, Active expectation , 0\n",
    "21, Reactive expectation , 0\n",
    "22, Interface Type , 1\n",
    "23, Protocol_Selection , 0\n",
    "24, EMS timeout setting , 60\n",
    "25, BMS timeout setting , 60\n",
    "26, BMS protocol selection , 0\n",
};

// The file with every line but those of `missing`.
std::string Expected(const std::vector<std::size_t>& missing = {}) {
  std::string text = "serial, name, value\n";
  for (std::size_t k = 0; k < kLines.size(); ++k) {
    if (std::find(missing.begin(), missing.end(), k) == missing.end()) text += kLines[k];
  }
  return CsvBytes(text);
}

class DebugPageTest : public RecordPageTest {
 protected:
  void ConnectOnTheDebugTab() {
    ConnectOnTheTab();  // the record folder: the test's own
    ASSERT_TRUE(backend.Select(*main, md::kTab, kDebugTab));
    debug = &dlg->m_debug.Wnd();
    converter.Registers().SetText(1, 16, "PCS30");
    converter.Registers().Set(750, 0xFFFF);
    converter.Registers().Set(755, 3);
  }

  // Presses the export button and waits (bounded) for the box at its end to be shown and
  // closed: the page takes no click while the box is open.
  bool Export() {
    const std::size_t before = BoxTexts().size();
    return backend.Click(*debug, dbg::kExport) &&
           WaitFor(
               [&] {
                 return BoxTexts().size() > before && dlg->m_debug.m_exportRequested.load() == 0;
               },
               20s);
  }

  ui::Window* debug = nullptr;
};

TEST_F(DebugPageTest, TheExportWritesOneLinePerParameterFromTheConvertersRegisters) {
  ConnectOnTheDebugTab();
  EXPECT_EQ(debug->GetText(dbg::kExport), "One-click download");
  EXPECT_TRUE(debug->IsEnabled(dbg::kExport));
  ASSERT_TRUE(Export());
  EXPECT_EQ(FileText("OneKeyDebugLog.csv"), Expected());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kExportCompleted});
  const auto boxes = backend.Journal();
  EXPECT_EQ(boxes.back().request.ownerId, dbg::kDialogId);
  EXPECT_EQ(boxes.back().request.caption, "Tolvane");
  EXPECT_TRUE(debug->IsEnabled(dbg::kExport));
  EXPECT_EQ(dlg->m_debug.m_busy.load(), 0);
  // The six blocks, in order.
  std::vector<std::pair<int, int>> reads;
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    if (r.function == 3 && r.start != 101 && r.start != 36) reads.emplace_back(r.start, r.count);
  }
  const std::vector<std::pair<int, int>> expected = {{1, 24},   {544, 8}, {750, 45},
                                                     {800, 16}, {135, 2}, {325, 6}};
  EXPECT_EQ(reads, expected);
  // The last block read is left in the communication page's register words.
  EXPECT_EQ(dlg->m_monitor.m_registerWords.At(2), 60);
}

struct FailedBlockCase {
  const char* name;
  std::uint16_t reg;  // a register of the block that fails
  std::vector<std::size_t> missing;
};

TEST_F(DebugPageTest, ABlockThatCannotBeReadIsLeftOutAndTheExportReportedIncomplete) {
  ConnectOnTheDebugTab();
  const FailedBlockCase cases[] = {
      {"the first block", 17, {0, 1}},
      {"the second block", 544, {2}},
      {"the last block", 330, {22, 23, 24, 25, 26}},
  };
  for (const FailedBlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    converter.Faults().SetForRegister(c.reg, sim::Fault::Exception(2));
    dlg->m_analog.m_timeoutErrorCount.store(0);
    ASSERT_TRUE(Export());
    EXPECT_EQ(FileText("OneKeyDebugLog.csv"), Expected(c.missing));
    EXPECT_EQ(BoxTexts().back(), txt::kExportIncomplete);
    EXPECT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 1);
    converter.Faults().ClearRegister(c.reg);
  }
  // A good export leaves the failure count as it is.
  dlg->m_analog.m_timeoutErrorCount.store(2);
  ASSERT_TRUE(Export());
  EXPECT_EQ(BoxTexts().back(), txt::kExportCompleted);
  EXPECT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 2);
}

TEST_F(DebugPageTest, WithoutModbusTcpOrAFileToWriteNothingIsExported) {
  ConnectOnTheDebugTab();
  dlg->m_debug.m_linkIsTcp.store(0);
  ASSERT_TRUE(Export());
  EXPECT_EQ(BoxTexts().back(), txt::kSwitchToTcp);
  EXPECT_FALSE(platform::fs::IsFile(folder.File("OneKeyDebugLog.csv")));

  dlg->m_debug.m_linkIsTcp.store(1);
  ASSERT_TRUE(test::WriteFile(folder.File("blocked"), "x"));
  Page().SetLogFolder(folder.File("blocked") + "/");
  ASSERT_TRUE(Export());
  EXPECT_EQ(BoxTexts().back(), txt::kFileOpened);
  EXPECT_TRUE(debug->IsEnabled(dbg::kExport));
}

TEST_F(DebugPageTest, TheExportFollowsTheRecordFolderAndTheFolderButtonKeepsTheLogRoot) {
  NoteOpenedFolders();
  ConnectOnTheDebugTab();
  // As after a one-click start.
  Page().SetLogFolder(folder.File("QDX0032024SIM001/"));
  ASSERT_TRUE(Export());
  EXPECT_EQ(test::ReadFile(folder.File("QDX0032024SIM001/OneKeyDebugLog.csv")), Expected());
  ASSERT_TRUE(backend.Click(*debug, dbg::kFolderPath));
  EXPECT_EQ(openedFolders, std::vector<std::string>{platform::fs::ProgramDirectory() + ".//log/"});
}

TEST_F(DebugPageTest, WithoutADesktopOpenerTheFolderButtonShowsThePath) {
  const test::TempDir bin;
  const NoDesktopOpener noOpener(bin.File("no-such-opener"));
  backend.SetFolderOpener(platform::fs::OpenWithDesktop);
  ConnectOnTheDebugTab();
  ASSERT_TRUE(backend.Click(*debug, dbg::kFolderPath));
  const auto boxes = backend.Journal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text,
            std::string(txt::kFolderNotOpened) + platform::fs::ProgramDirectory() + "log/");
  EXPECT_EQ(boxes[0].request.ownerId, dbg::kDialogId);
}

TEST_F(DebugPageTest, TwoClicksBeforeTheExportStartsMakeOneExport) {
  ConnectOnTheDebugTab();
  backend.RunOnLoop([&] {
    dlg->m_debug.OnBnClickedOneClickDownload();
    dlg->m_debug.OnBnClickedOneClickDownload();
  });
  ASSERT_TRUE(WaitFor([&] { return !BoxTexts().empty(); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kExportCompleted});
}

}  // namespace
}  // namespace records_test
