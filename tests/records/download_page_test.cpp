// The record page end to end against the simulated converter: its controls at start and after
// link changes, each block download into its CSV file, the lock while a download runs, the
// prompts, a converter that falls silent, resets or refuses the connection, a folder or file
// that cannot be written, and the program closed in the middle of a download.

#include "records/download_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "platform/fs/files.h"
#include "record_page_fixture.h"
#include "records/record_texts.h"

namespace records_test {
namespace {

namespace txt = records::text;

constexpr std::array<int, 4> kUsableButtons = {dp::kDownloadAlarm, dp::kDownloadOperate,
                                               dp::kDownloadAnalog, dp::kDownloadFault};
constexpr std::array<int, 6> kAllButtons = {dp::kDownloadAlarm,  dp::kDownloadOperate,
                                            dp::kDownloadStatus, dp::kDownloadAnalog,
                                            dp::kDownloadFault,  dp::kDownloadSetting};

TEST_F(RecordPageTest, AtStartTheDownloadsWaitForALinkAndTheGroupsAreClosed) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
  ui::Window& w = dlg->m_download.Wnd();
  for (const int id : kAllButtons) EXPECT_FALSE(w.IsEnabled(id)) << id;
  for (const int id : {dp::kStatusLine, dp::kFolderPath, dp::kKeepRawFiles,
                       dp::kSourceDataConversion, dp::kDataAnalysis}) {
    EXPECT_FALSE(w.IsEnabled(id)) << id;
  }
  for (const int id : {dp::kRadioAlarm, dp::kAgingDataAnalysis, dp::kEnableMessagePrompt,
                       dp::kKeepRawFiles, dp::kAgingAmbientTempCheck}) {
    EXPECT_TRUE(w.IsChecked(id)) << id;
  }
  for (const int id : {dp::kOneClickDownload, dp::kAgingDataAnalysis, dp::kEnglishMode, dp::kMake,
                       dp::kRadioAlarm, dp::kMakeGroup, dp::kOneClickGroup}) {
    EXPECT_FALSE(w.IsVisible(id)) << id;
  }
  EXPECT_TRUE(w.IsVisible(dp::kDataAnalysis));
  EXPECT_EQ(w.GetText(dp::kDownloadOperate), "Download_OperateRecord");
  EXPECT_EQ(dlg->m_download.LogFolder(), ".//log/");
  EXPECT_EQ(dlg->m_download.m_logRoot, "log");
  EXPECT_TRUE(platform::fs::IsFolder(platform::fs::ProgramDirectory() + "log"));
  EXPECT_EQ(dlg->m_download.m_recordType.load(), -1);
  EXPECT_EQ(dlg->m_download.m_promptEnabled.load(), 1);
  EXPECT_EQ(dlg->m_download.m_keepRawFiles.load(), 1);
  EXPECT_EQ(dlg->m_download.m_linkIsTcp.load(), 1);
}

TEST_F(RecordPageTest, ALinkChangeEnablesTheFourBlockDownloadsAndClosesTheGroups) {
  ConnectOnTheTab();
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_FALSE(page->IsEnabled(dp::kDownloadStatus));
  EXPECT_FALSE(page->IsEnabled(dp::kDownloadSetting));
  for (const int id : {dp::kStatusLine, dp::kFolderPath, dp::kKeepRawFiles,
                       dp::kSourceDataConversion, dp::kDataAnalysis}) {
    EXPECT_TRUE(page->IsEnabled(id)) << id;
  }
  // The engineer opens both groups; the next link change closes them.
  ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));
  ASSERT_TRUE(backend.Click(*page, dp::kSourceDataConversion));
  EXPECT_TRUE(page->IsVisible(dp::kOneClickDownload));
  EXPECT_TRUE(page->IsVisible(dp::kMake));
  EXPECT_TRUE(page->IsVisible(dp::kRadioFault));
  EXPECT_FALSE(page->IsVisible(dp::kOneClickGroup));

  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  for (const int id : kAllButtons) EXPECT_FALSE(page->IsEnabled(id)) << id;
  EXPECT_FALSE(page->IsChecked(dp::kDataAnalysis));
  EXPECT_FALSE(page->IsChecked(dp::kSourceDataConversion));
  EXPECT_FALSE(page->IsVisible(dp::kOneClickDownload));
  EXPECT_FALSE(page->IsVisible(dp::kMake));
  EXPECT_TRUE(page->IsChecked(dp::kAgingAmbientTempCheck));
}

struct DownloadCase {
  const char* name;
  int button;
  const char* file;
  std::uint8_t english;
  std::string expected;
  std::optional<std::string> box;
};

TEST_F(RecordPageTest, EachDownloadButtonWritesItsCsvFileAndUnlocksThePage) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  const DownloadCase cases[] = {
      {"analog", dp::kDownloadAnalog, "analog.csv", 0, AnalogRecordText(30),
       std::string(txt::kAnalogCompleted)},
      {"fault", dp::kDownloadFault, "faultrecord.csv", 0, FaultRecordText(),
       std::string(txt::kFaultCompleted)},
      {"alarm, Chinese names", dp::kDownloadAlarm, "AlarmRecordFile.csv", 0,
       "serial,fault_name,Index,Start_time,End_time \n"
       "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
       "2,交流过压 ,16,24-1-2 3:4:5,24-1-2 3:4:6\n",
       std::nullopt},
      {"alarm, English names", dp::kDownloadAlarm, "AlarmRecordFile.csv", 1,
       "serial,fault_name,Index,Start_time,End_time \n"
       "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
       "2,AC O/V ,16,24-1-2 3:4:5,24-1-2 3:4:6\n",
       std::nullopt},
      {"operation, Chinese names", dp::kDownloadOperate, "operaterecord.csv", 0,
       "serial,operate_name,index,operate_time，operate_value \n"
       "1,开机,11,24-6-15 12:0:5,0 -> 1 \n"
       "2,最大充电电流,64,24-6-15 12:2:5,1200 -> -50 \n",
       std::nullopt},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Page().m_englishMode.store(c.english);
    const std::size_t boxesBefore = BoxTexts().size();
    ASSERT_TRUE(RunDownload(c.button));
    EXPECT_EQ(FileText(c.file), CsvBytes(c.expected));
    const std::vector<std::string> texts = BoxTexts();
    const std::vector<std::string> shown(texts.begin() + static_cast<long>(boxesBefore),
                                         texts.end());
    EXPECT_EQ(shown, c.box ? std::vector<std::string>{*c.box} : std::vector<std::string>{});
    EXPECT_EQ(page->GetText(dp::kStatusLine), "Size:0   Index:0");
    EXPECT_EQ(Page().m_recordType.load(), 0);
    for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
    // The page's link is closed after the download; the main link stays.
    EXPECT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 1; }));
  }
  const auto boxes = backend.Journal();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().request.caption, "Tolvane");
  EXPECT_EQ(boxes.front().request.ownerId, dp::kDialogId);
}

TEST_F(RecordPageTest, TheAnalogReaderStopsAtTheEndMarkerAndAsksForTheLastIndexOnce) {
  ConnectOnTheTab();
  converter.Records().SetAnalog({AnalogRecord(30), AnalogRecord(31)});
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  EXPECT_EQ(FileText("analog.csv"), CsvBytes(AnalogRecordText(30) + AnalogRecordText(31)));
  const std::vector<std::uint16_t> expected = {11001, 11002, 11003, 11004, 11005,
                                               11006, 11007, 11008, 11009, 16760};
  EXPECT_EQ(BlockRequests(), expected);
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    if (r.function == 7) {
      EXPECT_EQ(r.transactionId, 1);
    }
  }

  // An empty store: an empty file, the closing request, and the completion.
  converter.Records().SetAnalog({});
  converter.Log().Clear();
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  EXPECT_EQ(FileText("analog.csv"), "");
  EXPECT_EQ(BlockRequests(), (std::vector<std::uint16_t>{11001, 16760}));
  EXPECT_EQ(BoxTexts().back(), txt::kAnalogCompleted);
}

TEST_F(RecordPageTest, AWrongTransactionIdIsAskedAgainButNotForAFaultDataBlock) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  converter.Faults().SetForRegister(10001, sim::Fault::WrongTransactionId());
  converter.Faults().SetForRegister(10002, sim::Fault::WrongTransactionId());
  converter.Faults().SetForRegister(16801, sim::Fault::WrongTransactionId());

  // The fault header keeps failing its test: the download gives up on it, after the first
  // request and as many windows of its own.
  ASSERT_TRUE(RunDownload(dp::kDownloadFault));
  EXPECT_EQ(BlockRequests(), std::vector<std::uint16_t>(1 + Download::kBlockAttempts, 10001));
  EXPECT_EQ(BoxTexts().back(), txt::kNoValidReply);

  // Right header, data block with another id: taken as it is.
  converter.Faults().ClearRegister(10001);
  converter.Log().Clear();
  ASSERT_TRUE(RunDownload(dp::kDownloadFault));
  EXPECT_EQ(BlockRequests(), (std::vector<std::uint16_t>{10001, 10002, 10003}));
  EXPECT_EQ(FileText("faultrecord.csv"), CsvBytes(FaultRecordText()));
  EXPECT_EQ(BoxTexts().back(), txt::kFaultCompleted);
}

TEST_F(RecordPageTest, WhileADownloadRunsTheOtherButtonsAreLockedAndASecondPressIsIgnored) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  converter.Faults().SetForRegister(11003, sim::Fault::Delay(800ms));
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  ASSERT_TRUE(WaitFor([&] { return BlockRequests().size() >= 3; }));
  EXPECT_TRUE(Page().DownloadRunning());
  EXPECT_EQ(Page().m_recordType.load(), 1);
  EXPECT_EQ(page->GetText(dp::kStatusLine), " ");
  EXPECT_TRUE(page->IsEnabled(dp::kDownloadAnalog));
  for (const int id : {dp::kDownloadAlarm, dp::kDownloadOperate, dp::kDownloadFault}) {
    EXPECT_FALSE(page->IsEnabled(id)) << id;
  }
  EXPECT_EQ(converter.OpenTcpConnections(), 2);

  Page().m_oneClickError.store(0);
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  EXPECT_EQ(Page().m_oneClickError.load(), 1);
  EXPECT_EQ(converter.OpenTcpConnections(), 2);

  // The main link goes down meanwhile: the end of the download unlocks the buttons anyway.
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  EXPECT_FALSE(page->IsEnabled(dp::kDownloadAnalog));
  ASSERT_TRUE(WaitForDownloadEnd());
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_EQ(Page().m_recordType.load(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kAnalogCompleted});
  EXPECT_EQ(FileText("analog.csv"), CsvBytes(AnalogRecordText(30)));
  EXPECT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 0; }));
}

TEST_F(RecordPageTest, WithPromptsOffTheDownloadsShowNothing) {
  ConnectOnTheTab();
  converter.Records().SetAnalog({});
  ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));  // shows the option
  ASSERT_TRUE(backend.Click(*page, dp::kEnableMessagePrompt));
  EXPECT_EQ(Page().m_promptEnabled.load(), 0);
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  ASSERT_TRUE(RunDownload(dp::kDownloadFault));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(page->GetText(dp::kStatusLine), "Size:0   Index:0");

  ASSERT_TRUE(backend.Click(*page, dp::kEnableMessagePrompt));
  EXPECT_EQ(Page().m_promptEnabled.load(), 1);
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kAnalogCompleted});
}

TEST_F(RecordPageTest, OverTheComPortADownloadIsRefusedWithOrWithoutItsMessage) {
  OpenTheComPortOnTheTab();
  EXPECT_EQ(Page().m_linkIsTcp.load(), 0);
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;

  for (const bool prompts : {true, false}) {
    SCOPED_TRACE(prompts ? "prompts on" : "prompts off");
    Page().m_promptEnabled.store(prompts ? 1 : 0);
    Page().m_oneClickError.store(0);
    const std::size_t boxesBefore = BoxTexts().size();
    page->SetText(dp::kStatusLine, "Size:0   Index:0");
    ASSERT_TRUE(backend.Click(*page, dp::kDownloadAlarm));
    EXPECT_EQ(page->GetText(dp::kStatusLine), " ");
    EXPECT_EQ(Page().m_oneClickError.load(), 1);
    EXPECT_FALSE(Page().DownloadRunning());
    EXPECT_EQ(Page().m_recordType.load(), -1);
    EXPECT_EQ(BoxTexts().size(), boxesBefore + (prompts ? 1 : 0));
    if (prompts) {
      EXPECT_EQ(BoxTexts().back(), txt::kSwitchToTcp);
    }
  }
  EXPECT_TRUE(Page().m_link->ReconnectPaused());  // never connected
  EXPECT_TRUE(BlockRequests().empty());
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
}

TEST_F(RecordPageTest, ARefusedConnectShowsTheLinksMessageAndStartsNothing) {
  ConnectOnTheTab();
  converter.Stop();  // the converter is gone: its port refuses
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAlarm));
  const auto boxes = backend.Journal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, "Failed to connect to the target host!");
  EXPECT_EQ(boxes[0].request.caption, "Error");
  EXPECT_EQ(boxes[0].request.ownerId, md::kDialogId);
  EXPECT_EQ(Page().m_oneClickError.load(), 1);
  EXPECT_EQ(Page().m_recordType.load(), -1);
  EXPECT_FALSE(Page().DownloadRunning());
  EXPECT_EQ(page->GetText(dp::kStatusLine), " ");
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_FALSE(platform::fs::IsFile(folder.File("AlarmRecordFile.csv")));
}

TEST_F(RecordPageTest, ASilentConverterEndsTheDownloadAfterItsAttemptsWithAMessage) {
  ConnectOnTheTab();
  converter.Records().SetAnalog({AnalogRecord(30), AnalogRecord(31)});
  converter.Faults().SetForRegister(11006, sim::Fault::Silent());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  // Each attempt waits about a second for the reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  const std::vector<std::uint16_t> expected = {11001, 11002, 11003, 11004, 11005,
                                               11006, 11006, 11006, 11006};
  EXPECT_EQ(BlockRequests(), expected);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kNoValidReply});
  // What came before the silence is kept.
  const std::string secondFirstBlock = "24-6-15 12:31:45 \n" + Values(0, 95, AnalogValue) + "\n";
  EXPECT_EQ(FileText("analog.csv"), CsvBytes(AnalogRecordText(30) + secondFirstBlock));
  EXPECT_EQ(page->GetText(dp::kStatusLine), "Size:0   Index:0");
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 1; }));
}

TEST_F(RecordPageTest, AConverterThatResetsEveryAttemptEndsTheDownloadWithAMessage) {
  ConnectOnTheTab();
  converter.Faults().SetForRegister(16802, sim::Fault::Reset());
  ASSERT_TRUE(RunDownload(dp::kDownloadAlarm, 30s));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kNoValidReply});
  // The first block, proven alone; then the block that resets, on every attempt.
  std::vector<std::uint16_t> expected(1 + Download::kBlockAttempts, 16802);
  expected.front() = 16801;
  EXPECT_EQ(BlockRequests(), expected);
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_EQ(Page().m_recordType.load(), 0);

  // The next download works on a fresh connection.
  converter.Faults().ClearRegister(16802);
  ASSERT_TRUE(RunDownload(dp::kDownloadAlarm));
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_FALSE(FileText("AlarmRecordFile.csv").empty());
}

struct OneFaultCase {
  const char* name;
  sim::Fault fault;
  std::vector<std::uint16_t> requests;
};

class RecordPageOneFaultTest : public RecordPageTest,
                               public ::testing::WithParamInterface<OneFaultCase> {};

// The first request for block 11003 is reset: its batch (11002 and 11003) is read again over a
// fresh connection, as nothing taken over the old one was proven. Or it is answered after the
// reply's wait: the barrier read behind it shows that the late reply is its answer, not the next
// block's.
TEST_P(RecordPageOneFaultTest, OneFailedAttemptInTheMiddleIsOvercomeByTheNext) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  // Block 11001 and its barrier read, then 11002.
  converter.Faults().QueueNext(std::vector<sim::Fault>{}, 3);
  converter.Faults().QueueNext(GetParam().fault);
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  EXPECT_EQ(FileText("analog.csv"), CsvBytes(AnalogRecordText(30)));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kAnalogCompleted});
  EXPECT_EQ(BlockRequests(), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecordPageOneFaultTest,
    ::testing::Values(OneFaultCase{"Reset",
                                   sim::Fault::Reset(),
                                   {11001, 11002, 11003, 11002, 11003, 11004, 11005, 16760}},
                      OneFaultCase{"LateReply",
                                   sim::Fault::Delay(1500ms),
                                   {11001, 11002, 11003, 11004, 11005, 16760}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RepeatCase {
  const char* name;
  int button;
  std::uint16_t repeated;
  const char* file;
  std::string expected;
  std::vector<std::uint16_t> requests;
};

// How often each block was asked for.
std::map<std::uint16_t, int> TimesAsked(const std::vector<std::uint16_t>& asked) {
  std::map<std::uint16_t, int> times;
  for (const std::uint16_t index : asked) ++times[index];
  return times;
}

// A gateway that sends one reply twice: the copy waits on the link when the next block is asked
// for, and must not pass for that block's reply (nor shift every block after it). From the copy
// on, the blocks are read again in windows of their own: each block is asked for at most once in
// the batch and in two windows, the second where the first held only bytes that had come before.
TEST_F(RecordPageTest, AReplyThatComesTwiceShiftsNoLaterBlock) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  converter.Records().SetAnalog({AnalogRecord(30), AnalogRecord(31)});
  std::vector<std::uint16_t> alarmBlocks;
  for (std::uint16_t index = 16801; index <= 16810; ++index) alarmBlocks.push_back(index);
  const RepeatCase cases[] = {
      {"analog, inside the first record",
       dp::kDownloadAnalog,
       11002,
       "analog.csv",
       AnalogRecordText(30) + AnalogRecordText(31),
       {11001, 11002, 11003, 11004, 11005, 11006, 11007, 11008, 11009, 16760}},
      {"fault, a header block (its data block's id is not tested)",
       dp::kDownloadFault,
       10001,
       "faultrecord.csv",
       FaultRecordText(),
       {10001, 10002, 10003}},
      {"alarm", dp::kDownloadAlarm, 16801, "AlarmRecordFile.csv",
       "serial,fault_name,Index,Start_time,End_time \n"
       "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
       "2,交流过压 ,16,24-1-2 3:4:5,24-1-2 3:4:6\n",
       alarmBlocks},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    converter.Log().Clear();
    converter.Faults().SetForRegister(c.repeated, sim::Fault::Repeat());
    ASSERT_TRUE(RunDownload(c.button, 60s));
    converter.Faults().ClearRegister(c.repeated);
    EXPECT_EQ(FileText(c.file), CsvBytes(c.expected));
    const std::map<std::uint16_t, int> times = TimesAsked(BlockRequests());
    EXPECT_EQ(times.size(), c.requests.size());
    for (const std::uint16_t index : c.requests) {
      EXPECT_GE(times.count(index) ? times.at(index) : 0, 1) << index;
      EXPECT_LE(times.count(index) ? times.at(index) : 0, 3) << index;
    }
  }
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{txt::kAnalogCompleted, txt::kFaultCompleted}));
}

// The analog and alarm files hold what has been read while the download goes on: a block held up
// at the converter finds the blocks before it in the file already.
TEST_F(RecordPageTest, TheAnalogAndAlarmFilesHoldWhatWasReadWhileTheDownloadGoesOn) {
  ConnectOnTheTab();
  OneRecordOfEachKind(converter.Records());
  const std::string analog = AnalogRecordText(30);
  // Blocks 11001 to 11003: the time and 95 values, and two lines of 100.
  std::size_t threeBlocks = 0;
  for (int line = 0; line < 4; ++line) threeBlocks = analog.find('\n', threeBlocks) + 1;
  struct Case {
    int button;
    std::uint16_t heldUp;
    const char* file;
    std::string before;  // the text of the blocks before it
  };
  const Case cases[] = {
      {dp::kDownloadAnalog, 11004, "analog.csv", analog.substr(0, threeBlocks)},
      {dp::kDownloadAlarm, 16803, "AlarmRecordFile.csv",
       "serial,fault_name,Index,Start_time,End_time \n"
       "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
       "2,交流过压 ,16,24-1-2 3:4:5,24-1-2 3:4:6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    converter.Log().Clear();
    converter.Faults().SetForRegister(c.heldUp, sim::Fault::Delay(800ms));
    ASSERT_TRUE(backend.Click(*page, c.button));
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<std::uint16_t> asked = BlockRequests();
      return std::find(asked.begin(), asked.end(), c.heldUp) != asked.end();
    }));
    EXPECT_EQ(FileText(c.file), CsvBytes(c.before));
    ASSERT_TRUE(WaitForDownloadEnd());
    converter.Faults().ClearRegister(c.heldUp);
  }
}

TEST_F(RecordPageTest, AFolderThatCannotBeWrittenIsReportedAndNothingIsAsked) {
  ConnectOnTheTab();
  // A file where the folder should be.
  ASSERT_TRUE(test::WriteFile(folder.File("blocked"), "x"));
  Page().SetLogFolder(folder.File("blocked") + "/log/");
  ASSERT_TRUE(RunDownload(dp::kDownloadAlarm));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kFileOpened});
  EXPECT_TRUE(BlockRequests().empty());
  EXPECT_EQ(page->GetText(dp::kStatusLine), "Size:0   Index:0");
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
}

TEST_F(RecordPageTest, AFileThatCannotBeWrittenInFullIsReportedNotCompleted) {
  ConnectOnTheTab();
  // Every write to the file fails as on a full disk.
  ASSERT_EQ(::symlink("/dev/full", folder.File("analog.csv").c_str()), 0);
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kWriteFailed});
  for (const int id : kUsableButtons) EXPECT_TRUE(page->IsEnabled(id)) << id;
}

TEST_F(RecordPageTest, ARelativeLogFolderIsMadeUnderTheWorkingDirectory) {
  const std::string before = platform::fs::WorkingDirectory();
  ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
  ConnectOnTheTab();
  Page().SetLogFolder(".//log/");
  ASSERT_TRUE(RunDownload(dp::kDownloadOperate));
  EXPECT_TRUE(platform::fs::IsFile(folder.File("log/operaterecord.csv")));
  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(RecordPageTest, TheOptionsFollowTheirBoxesAndTheAmbientCheckStaysOn) {
  ConnectOnTheTab();
  ASSERT_TRUE(backend.Click(*page, dp::kKeepRawFiles));
  EXPECT_EQ(Page().m_keepRawFiles.load(), 0);
  ASSERT_TRUE(backend.Click(*page, dp::kKeepRawFiles));
  EXPECT_EQ(Page().m_keepRawFiles.load(), 1);

  ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));
  ASSERT_TRUE(backend.Click(*page, dp::kAgingAmbientTempCheck));
  EXPECT_TRUE(page->IsChecked(dp::kAgingAmbientTempCheck));
  ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));
  EXPECT_FALSE(page->IsVisible(dp::kAgingAmbientTempCheck));
}

TEST_F(RecordPageTest, TheFolderButtonOpensTheLogFolderInTheProgramsDirectory) {
  NoteOpenedFolders();
  ConnectOnTheTab();
  Page().SetLogFolder(".//log/");
  ASSERT_TRUE(backend.Click(*page, dp::kFolderPath));
  EXPECT_EQ(openedFolders, std::vector<std::string>{platform::fs::ProgramDirectory() + ".//log/"});
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RecordPageTest, WithoutADesktopOpenerTheFolderButtonShowsThePath) {
  // The program's own opener, told to start one that this machine does not have.
  const test::TempDir bin;
  const NoDesktopOpener noOpener(bin.File("no-such-opener"));
  backend.SetFolderOpener(platform::fs::OpenWithDesktop);
  ConnectOnTheTab();
  Page().SetLogFolder(".//log/QDX0032024SIM001/");
  ASSERT_TRUE(backend.Click(*page, dp::kFolderPath));
  const auto boxes = backend.Journal();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, std::string(txt::kFolderNotOpened) +
                                       platform::fs::ProgramDirectory() + "log/QDX0032024SIM001/");
  EXPECT_EQ(boxes[0].request.caption, "Tolvane");
  EXPECT_EQ(boxes[0].request.ownerId, dp::kDialogId);
}

TEST_F(RecordPageTest, ClosingTheProgramStopsARunningDownloadAndOneInAMessageBox) {
  ConnectOnTheTab();
  converter.Records().SetAnalog({AnalogRecord(30), AnalogRecord(31)});
  converter.Faults().SetForRegister(11006, sim::Fault::Silent());
  backend.SetManualBoxes();
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  // The download gives up on the silent block and waits in its message box.
  ASSERT_EQ(backend.WaitForOpenBoxes(1, 15s).size(), 1u);
  EXPECT_TRUE(Page().DownloadRunning());

  // Released and joined: the close does not wait for the engineer (a bound, not a speed).
  const auto start = std::chrono::steady_clock::now();
  backend.RunOnLoop([&] { dlg.reset(); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(BlockRequests().size(), 5u + Download::kBlockAttempts);
}

TEST_F(RecordPageTest, ClosingTheProgramInTheMiddleOfABlockStopsWithinItsWait) {
  ConnectOnTheTab();
  converter.Faults().SetForRegister(11002, sim::Fault::Silent());
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  ASSERT_TRUE(WaitFor([&] { return BlockRequests().size() >= 2; }));

  backend.RunOnLoop([&] { dlg.reset(); });
  // The attempt under way ends its wait; no further attempt is made.
  EXPECT_LT(BlockRequests().size(), 2u + Download::kBlockAttempts);
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
}  // namespace records_test
