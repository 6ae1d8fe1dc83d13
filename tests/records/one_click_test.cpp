// The one-click download end to end against the simulated converter: the device name read, the
// folder named after it (cleaned), the four downloads in turn into it, a second press during a
// run, retries of a step whose request does not start, and the starts that start nothing.

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/fs/files.h"
#include "record_page_fixture.h"
#include "records/download_page.h"
#include "records/record_texts.h"

namespace records_test {
namespace {

namespace txt = records::text;

constexpr std::uint32_t kRefusingAddress = 0x7F000002;  // 127.0.0.2: nothing listens there

class OneClickTest : public RecordPageTest {
 protected:
  void SetUp() override {
    // The one-click folder is relative to the working directory: the test's own folder.
    before = platform::fs::WorkingDirectory();
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  }
  void TearDown() override {
    RecordPageTest::TearDown();
    EXPECT_EQ(::chdir(before.c_str()), 0);
  }

  // Opens the one-click group as the engineer does and presses "One-click download".
  void PressOneClick() {
    if (!page->IsVisible(dp::kOneClickDownload)) {
      ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));
    }
    ASSERT_TRUE(backend.Click(*page, dp::kOneClickDownload));
  }

  bool WaitForRunEnd(std::chrono::milliseconds timeout) {
    return WaitFor([&] { return Page().m_oneClickState.load() == 0; }, timeout);
  }

  std::size_t Count(std::uint16_t index) {
    const std::vector<std::uint16_t> requests = BlockRequests();
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), index));
  }

  std::string before;
};

TEST_F(OneClickTest, ARunWritesTheFourFilesIntoAFolderNamedAfterTheDevice) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  // A name with path characters and a control byte, padded with zero bytes.
  converter.Registers().SetText(17, 8, "../PCS/30K\\A:B\x07");
  ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));
  ASSERT_TRUE(backend.Click(*page, dp::kEnglishMode));
  PressOneClick();
  EXPECT_EQ(Page().LogFolder(), ".//log/_PCS_30K_A_B_/");
  EXPECT_EQ(Page().m_oneClickRunning.load(), 1);
  EXPECT_EQ(Page().m_promptEnabled.load(), 0);
  EXPECT_EQ(Page().m_englishMode.load(), 1);
  EXPECT_TRUE(platform::fs::IsFolder(platform::fs::ProgramDirectory() + "log/_PCS_30K_A_B_"));

  // A second press while the run is active changes nothing.
  backend.RunOnLoop([&] { Page().OnBnClickedOneClickDownload(); });
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(txt::kOneClickNotExited) + "2"});
  EXPECT_EQ(Page().m_oneClickState.load(), 2);

  // Four downloads and five pauses of 2 s.
  ASSERT_TRUE(WaitForRunEnd(60s));
  const std::string device = folder.File("log/_PCS_30K_A_B_/");
  EXPECT_EQ(test::ReadFile(device + "analog.csv"), CsvBytes(AnalogRecordText(30)));
  EXPECT_EQ(test::ReadFile(device + "faultrecord.csv"), CsvBytes(FaultRecordText()));
  EXPECT_EQ(test::ReadFile(device + "AlarmRecordFile.csv"),
            CsvBytes("serial,fault_name,Index,Start_time,End_time \n"
                     "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
                     "2,AC O/V ,16,24-1-2 3:4:5,24-1-2 3:4:6\n"));
  EXPECT_EQ(test::ReadFile(device + "operaterecord.csv"),
            CsvBytes("serial,operate_name,index,operate_time，operate_value \n"
                     "1,OFF,11,24-6-15 12:0:5,0 -> 1 \n"
                     "2,Max CHG C,64,24-6-15 12:2:5,1200 -> -50 \n"));
  // Each kind once, in the order of the steps.
  const std::vector<std::uint16_t> requests = BlockRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front(), 11001);
  EXPECT_EQ(requests.back(), 10003);
  EXPECT_EQ(Count(11001), 1u);
  EXPECT_EQ(Count(16801), 1u);
  EXPECT_EQ(Count(16901), 1u);
  EXPECT_EQ(Count(10001), 1u);

  // The completions stayed silent; the run's end gives the prompts back and closes the group.
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(Page().m_promptEnabled.load(), 1);
  EXPECT_EQ(Page().m_oneClickRunning.load(), 0);
  EXPECT_FALSE(page->IsChecked(dp::kDataAnalysis));
  EXPECT_FALSE(page->IsVisible(dp::kOneClickDownload));
  EXPECT_TRUE(page->IsEnabled(dp::kOneClickDownload));

  // The device's folder stays: the next manual download and Make use it.
  EXPECT_EQ(Page().LogFolder(), ".//log/_PCS_30K_A_B_/");
  ASSERT_TRUE(RunDownload(dp::kDownloadOperate));
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_TRUE(platform::fs::IsFile(device + "operaterecord.csv"));
}

TEST_F(OneClickTest, AStepCountedAsFailedIsFetchedAgain) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  Page().m_oneClickPauseMs.store(50);
  // A request that failed before the run: its first step counts as failed once.
  Page().m_oneClickError.store(1);
  PressOneClick();
  ASSERT_TRUE(WaitForRunEnd(30s));
  EXPECT_EQ(Count(11001), 2u);
  EXPECT_EQ(Count(16801), 1u);
  EXPECT_EQ(Count(16901), 1u);
  EXPECT_EQ(Count(10001), 1u);
  EXPECT_EQ(Page().LogFolder(), ".//log/QDX0032024SIM001/");
  EXPECT_EQ(test::ReadFile(folder.File("log/QDX0032024SIM001/analog.csv")),
            CsvBytes(AnalogRecordText(30)));
}

TEST_F(OneClickTest, ARunWhosePageLinkCannotConnectTriesEachStepFourTimesThenEnds) {
  ConnectOnTheTab();
  Page().m_oneClickPauseMs.store(50);
  Page().m_hostIp.store(kRefusingAddress);
  PressOneClick();
  ASSERT_TRUE(WaitForRunEnd(30s));
  // Each of the four download steps: one try and three retries, each with the link's message.
  const std::vector<std::string> boxes = BoxTexts();
  EXPECT_EQ(boxes, std::vector<std::string>(4 * 4, "Failed to connect to the target host!"));
  EXPECT_TRUE(BlockRequests().empty());
  EXPECT_EQ(Page().m_oneClickError.load(), 0);
  EXPECT_EQ(Page().m_oneClickRetries.load(), 0);
  EXPECT_EQ(Page().m_promptEnabled.load(), 1);
  EXPECT_FALSE(page->IsChecked(dp::kDataAnalysis));
  EXPECT_FALSE(page->IsVisible(dp::kOneClickDownload));
}

TEST_F(OneClickTest, OverTheComPortNothingStarts) {
  OpenTheComPortOnTheTab();
  ASSERT_EQ(Page().m_linkIsTcp.load(), 0);

  // With time-outs counted: the message, and the prompts as they were.
  dlg->m_analog.m_timeoutErrorCount.store(3);
  PressOneClick();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kSwitchToTcp});
  EXPECT_EQ(Page().m_promptEnabled.load(), 1);
  // Without: nothing shown, nothing started, and the prompts off.
  dlg->m_analog.m_timeoutErrorCount.store(0);
  PressOneClick();
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(Page().m_oneClickState.load(), 0);
  EXPECT_EQ(Page().m_promptEnabled.load(), 0);
  EXPECT_EQ(Page().LogFolder(), folder.Path());
  EXPECT_TRUE(converter.Log().Records().empty());
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
}

TEST_F(OneClickTest, AFailedNameReadStartsNothing) {
  ConnectOnTheTab();
  converter.Faults().SetForRegister(17, sim::Fault::Exception(2));
  PressOneClick();
  EXPECT_EQ(Page().m_oneClickState.load(), 0);
  EXPECT_EQ(Page().m_promptEnabled.load(), 0);
  EXPECT_EQ(Page().LogFolder(), folder.Path());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(BlockRequests().empty());
}

TEST_F(OneClickTest, APressWhileADownloadRunsIsRefusedWithABoxAndStartsNoRun) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  Page().m_oneClickPauseMs.store(50);
  // The manual download hangs on its second block until the fault is taken away.
  converter.Faults().SetForRegister(11002, sim::Fault::Silent());
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  ASSERT_TRUE(WaitFor([&] { return Count(11002) > 0; }));
  ASSERT_TRUE(Page().DownloadRunning());

  PressOneClick();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kDownloadRunning});
  EXPECT_EQ(Page().m_oneClickState.load(), 0);
  EXPECT_EQ(Page().m_oneClickRunning.load(), 0);
  EXPECT_EQ(Page().m_promptEnabled.load(), 1);
  EXPECT_EQ(Page().LogFolder(), folder.Path());

  converter.Faults().ClearRegister(11002);
  ASSERT_TRUE(WaitForDownloadEnd());
  EXPECT_EQ(FileText("analog.csv"), CsvBytes(AnalogRecordText(30)));
  // No run followed the manual download: the device name (eight registers from 17) was never
  // read, no other kind asked.
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    EXPECT_FALSE(r.function == 3 && r.start == 17 && r.count == 8);
  }
  EXPECT_EQ(Count(16801), 0u);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{txt::kDownloadRunning, txt::kAnalogCompleted}));

  // Once the download is over, a press starts a run as usual.
  PressOneClick();
  ASSERT_TRUE(WaitForRunEnd(30s));
  EXPECT_EQ(Count(16801), 1u);
  EXPECT_EQ(test::ReadFile(folder.File("log/QDX0032024SIM001/analog.csv")),
            CsvBytes(AnalogRecordText(30)));
}

TEST_F(OneClickTest, ClosingTheProgramDuringARunStopsIt) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  PressOneClick();
  ASSERT_TRUE(WaitFor([&] { return !BlockRequests().empty(); }));
  backend.RunOnLoop([&] { dlg.reset(); });
  const std::size_t after = BlockRequests().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(BlockRequests().size(), after);
}

}  // namespace
}  // namespace records_test
