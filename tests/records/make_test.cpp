// "Make" end to end on the record page: each raw record fixture of tests/data/raw_records (made
// by make_raw_records.py there) converted into its CSV file, the boxes that follow, and raw
// files that are missing, cut short, too long, or whose CSV file cannot be written.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/fs/files.h"
#include "record_page_fixture.h"
#include "records/download_page.h"
#include "records/record_names.h"
#include "records/record_texts.h"

namespace records_test {
namespace {

namespace txt = records::text;

std::string Fixture(const std::string& name) {
  return test::ReadFile(std::string(TOLVANE_TEST_DATA) + "/raw_records/" + name);
}

std::string Format(const char* format, int a, int b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

std::string Statistics(const char* list, const char* size, const char* index) {
  return std::string("\nRecord statistics: \n") + list + "." + size + " =  0\n" + list + "." +
         index + " =  0\n";
}

// The fixture's formulas (make_raw_records.py).
int AnalogValue(int k, int n) {
  static constexpr int kAgingPower[] = {9000,   -9000, 8999, 8000, -8000, -7999, 7999, 12000,
                                        -32768, 0,     100,  8500, -7000, 9001,  5,    6};
  if (n == 16) return 30 + 4 * k;
  if (n == 21) return kAgingPower[k];
  return (k * 1000 + n * 37) % 4000 - 2000;
}

std::string AnalogCsv() {
  std::string text = "Time,";
  for (std::size_t row = 0; row < AnalogLogColumnNames.Size(); ++row) {
    text += AnalogLogColumnNames[row];
  }
  text += "\n";
  for (int k = 0; k < 16; ++k) {
    // A full date on records 1 and 16, the first of each group of 15.
    text += (k % 15 == 0 ? "2024-06-15  12:" : ">>* - * - * 12:") +
            Format("%02d:%02d;,", k, (7 * k) % 60);
    for (int n = 0; n < 100; ++n) text += std::to_string(AnalogValue(k, n)) + ",";
    text += "\n";
  }
  return text + Statistics("Analog_Log", "Analog_SIZE", "Analog_addindex");
}

std::string FaultCsv() {
  std::string text = "Fault_Name,";
  for (int ms = -45; ms <= 10; ++ms) text += std::to_string(ms) + "ms,";
  text += "\n2024-06-15 13:01:02;\n";
  for (int c = 0; c < 46; ++c) {
    text += FaultChannelNames[static_cast<std::size_t>(c)];
    for (int s = 0; s < 56; ++s) text += std::to_string(s * 100 + c * 7 - 2000) + ",";
    text += "\n";
  }
  return text + Statistics("Fault_Log", "Fault_SIZE", "Fault_addindex");
}

std::string SettingCsv() {
  std::string text = "Number, Setting_Name, Index, Setting_Value\n";
  for (int n = 0; n <= 400; ++n) {
    text += std::to_string(n) + "," +
            std::string(OperateSettingNames[static_cast<std::size_t>(n)]) + std::to_string(n) +
            "," + Format("%-5d,", 3 * n - 600, 0) + "\n";
  }
  return text;
}

const char kAlarmCsv[] =
    "Serial_Number, Alarm_Name, Index, Start_Time, End_Time\n"
    "0,EPO,0,2024-06-15 10:00:00;,2024-06-15 10:05:00;\n"
    "1,DC input soft relay fault,137,2024-06-15 11:00:01;,--------------------\n"
    "2,256,2024-06-15 11:30:00;,--------------------\n"
    "3,Illegal data,-1,2024-12-31 23:59:59;,2025-01-01 00:00:00;\n"
    "4,DC input soft relay fault,137,2024-07-01 08:09:10;,2024-07-01 08:09:11;\n"
    "5,Illegal data,512,2024-07-02 01:02:03;,--------------------\n"
    "\nRecord statistics: \n"
    "history_alarm_list.History_Alarm_SIZE =  0\n"
    "history_alarm_list.History_Alarm_addindex =  0\n"
    "Curremt_alarm_size =  7\n";

const char kOperateCsv[] =
    "Serial_Number, Operation_Name, Index, Original_Value-->Set_Value, Operate_time\n"
    "0,Illegal index,0,0    -->0    ,2024-06-15 09:00:00;\n"
    "1,Start,1,0    -->1    ,2024-06-15 09:00:01;\n"
    "2,Active power setpoint,44,-300 -->1500 ,2024-06-15 09:01:00;\n"
    "3,Monitor batch setting end frame,400,32767-->-32768,2024-06-15 09:02:00;\n"
    "4,Illegal index,401,7    -->8    ,2024-06-15 09:03:00;\n"
    "\nRecord statistics: \n"
    "operate_list.OperateRecord_SIZE =  0\n"
    "operate_list.Operate_addindex =  0\n";

const char kStatusCsv[] =
    "Number,Status_Name,Index, Original_Value-->Change_Value, Change_time\n"
    "0,Fault status,0,0-->1,2024-06-15 08:00:00;\n"
    "1,System ON/OFF status,16,1-->0,2024-06-15 08:00:01;\n"
    "2,Cabinet control board ON/OFF status,268,0-->65535,2024-06-15 08:00:02;\n"
    "3,269,2-->3,2024-06-15 08:00:03;\n"
    "4,Illegal data,270,4-->5,2024-06-15 08:00:04;\n"
    "5,Illegal data,-1,40000-->1,2024-06-15 08:00:05;\n"
    "\nRecord statistics: \n"
    "Status_list.Status_SIZE =  0\n"
    "Status_list.Status_addindex =  0\n";

const std::string kAlarmCountBox = std::string(txt::kDcSoftStartFailed) + "2";

struct MakeCase {
  const char* name;
  int radio;
  const char* raw;
  const char* csv;
  std::string expected;
  std::vector<std::string> boxes;
};

class MakeTest : public RecordPageTest {
 protected:
  // Opens the conversion group as the engineer does, picks the radio button, presses "Make".
  void Make(int radio) {
    ASSERT_TRUE(backend.Click(*page, dp::kSourceDataConversion));
    ASSERT_TRUE(backend.Click(*page, radio));
    ASSERT_TRUE(backend.Click(*page, dp::kMake));
  }

  std::vector<std::string> BoxesSince(std::size_t before) const {
    const std::vector<std::string> texts = BoxTexts();
    return {texts.begin() + static_cast<long>(before), texts.end()};
  }

  void Lay(const char* raw, const std::string& content) {
    ASSERT_TRUE(test::WriteFile(folder.File(raw), content));
  }
};

TEST_F(MakeTest, EachRawRecordFileIsConvertedIntoItsCsvFile) {
  ConnectOnTheTab();
  ASSERT_TRUE(backend.Click(*page, dp::kDataAnalysis));  // shows "Aging data analysis", checked
  const std::string agingBox = std::string(txt::kAgingPower) + "5\n" + txt::kDeratingPower + "4\n" +
                               txt::kAgingAmbient + "3\n";
  const MakeCase cases[] = {
      {"alarm", dp::kRadioAlarm, "History_Alarm.log", "alarm.csv", kAlarmCsv, {kAlarmCountBox}},
      {"operation", dp::kRadioOperate, "operaterecord.log", "operate.csv", kOperateCsv, {}},
      {"setting", dp::kRadioSetting, "Setting.log", "Setting.csv", SettingCsv(), {}},
      {"status", dp::kRadioStatus, "Status_Log.log", "Status.csv", kStatusCsv, {}},
      {"analog", dp::kRadioAnalog, "analog_data.dat", "analog.csv", AnalogCsv(), {agingBox}},
      {"fault", dp::kRadioFault, "FaultRecord.dat", "fault.csv", FaultCsv(), {}},
  };
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.raw, Fixture(c.raw));
    const std::size_t before = BoxTexts().size();
    Make(c.radio);
    EXPECT_EQ(FileText(c.csv), CsvBytes(c.expected));
    EXPECT_EQ(BoxesSince(before), c.boxes);
    // The group closes again; the keep-raw-files box is ticked.
    EXPECT_FALSE(page->IsChecked(dp::kSourceDataConversion));
    EXPECT_FALSE(page->IsVisible(dp::kMake));
    EXPECT_TRUE(page->IsChecked(dp::kKeepRawFiles));
  }
  EXPECT_EQ(Page().m_oneClickRunning.load(), 0);
}

TEST_F(MakeTest, RawFilesCutShortOrTooLongAreConvertedAsFarAsTheyGoAndReported) {
  ConnectOnTheTab();
  const std::string alarms = Fixture("History_Alarm.log");
  // The last alarm record loses its last five bytes: the five before it are converted.
  Lay("History_Alarm.log", alarms.substr(0, alarms.size() - 5));
  std::size_t before = BoxTexts().size();
  Make(dp::kRadioAlarm);
  const std::string alarmCsv = FileText("alarm.csv");
  EXPECT_NE(alarmCsv.find("4,DC input soft relay fault,137"), std::string::npos);
  EXPECT_EQ(alarmCsv.find("5,Illegal data,512"), std::string::npos);
  EXPECT_NE(alarmCsv.find("Curremt_alarm_size =  6\r\n"), std::string::npos);
  EXPECT_EQ(BoxesSince(before),
            (std::vector<std::string>{txt::kRawFileIncomplete, kAlarmCountBox}));

  // Half a fault block behind the whole one.
  Lay("FaultRecord.dat", Fixture("FaultRecord.dat") + std::string(2580, '\x7F'));
  before = BoxTexts().size();
  Make(dp::kRadioFault);
  EXPECT_EQ(FileText("fault.csv"), CsvBytes(FaultCsv()));
  EXPECT_EQ(BoxesSince(before), std::vector<std::string>{txt::kRawFileIncomplete});

  // More settings than there are.
  Lay("Setting.log", Fixture("Setting.log") + std::string(200, '\x01'));
  before = BoxTexts().size();
  Make(dp::kRadioSetting);
  EXPECT_EQ(FileText("Setting.csv"), CsvBytes(SettingCsv()));
  EXPECT_EQ(BoxesSince(before), std::vector<std::string>{txt::kRawFileTooLong});

  // With prompts off only the count box of Make shows.
  Page().m_promptEnabled.store(0);
  Lay("History_Alarm.log", alarms.substr(0, alarms.size() - 5));
  before = BoxTexts().size();
  Make(dp::kRadioAlarm);
  EXPECT_EQ(BoxesSince(before), std::vector<std::string>{kAlarmCountBox});
}

TEST_F(MakeTest, AMissingRawFileOrAnUnwritableCsvFileIsReported) {
  ConnectOnTheTab();
  std::size_t before = BoxTexts().size();
  Make(dp::kRadioOperate);
  EXPECT_EQ(BoxesSince(before), std::vector<std::string>{txt::kNoOperateRecord});
  EXPECT_FALSE(platform::fs::IsFile(folder.File("operate.csv")));

  // The alarm count box still follows, with the count of this export: none.
  Page().m_dcSoftStartFailCount.store(9);
  before = BoxTexts().size();
  Make(dp::kRadioAlarm);
  EXPECT_EQ(
      BoxesSince(before),
      (std::vector<std::string>{txt::kNoHistoryAlarm, std::string(txt::kDcSoftStartFailed) + "0"}));

  // A folder where the CSV file should be: it cannot be created.
  Lay("Status_Log.log", Fixture("Status_Log.log"));
  ASSERT_EQ(::mkdir(folder.File("Status.csv").c_str(), 0700), 0);
  before = BoxTexts().size();
  Make(dp::kRadioStatus);
  EXPECT_EQ(BoxesSince(before), std::vector<std::string>{txt::kFileOpened});

  // Every write fails as on a full disk: never left looking finished.
  Lay("FaultRecord.dat", Fixture("FaultRecord.dat"));
  ASSERT_EQ(::symlink("/dev/full", folder.File("fault.csv").c_str()), 0);
  Page().m_promptEnabled.store(0);
  before = BoxTexts().size();
  Make(dp::kRadioFault);
  EXPECT_EQ(BoxesSince(before), std::vector<std::string>{txt::kWriteFailed});
}

struct HugeFileCase {
  const char* name;
  int radio;
  const char* raw;
  std::size_t recordSize;
  const char* csv;
  std::size_t csvLines;  // header, records, statistics
};

// A raw file far longer than the converter's log could ever fill (a sparse one: it takes no
// room on the disk) is converted only as far as the log reaches.
TEST_F(MakeTest, AFileLongerThanTheConvertersLogIsConvertedAsFarAsTheLogReaches) {
  ConnectOnTheTab();
  constexpr off_t kHuge = 200 * 1024 * 1024;
  const HugeFileCase cases[] = {
      {"analog, 5760 records", dp::kRadioAnalog, "analog_data.dat", 208, "analog.csv",
       1 + 5760 + 4},
      {"fault, 500 blocks of a time line and 46 channels", dp::kRadioFault, "FaultRecord.dat", 5160,
       "fault.csv", 1 + 500 * 47 + 4},
  };
  for (const HugeFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.raw, "");
    ASSERT_EQ(::truncate(folder.File(c.raw).c_str(), kHuge), 0);
    const std::size_t before = BoxTexts().size();
    Make(c.radio);
    const std::string csv = FileText(c.csv);
    EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), c.csvLines);
    const std::vector<std::string> boxes = BoxesSince(before);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), txt::kRawFileTooLong);
  }
}

TEST_F(MakeTest, MakeAndADownloadNeverWriteTheRecordFilesTogether) {
  ConnectOnTheTab();
  Lay("analog_data.dat", Fixture("analog_data.dat"));
  converter.Records().SetAnalog({AnalogRecord(30)});
  // The download hangs on its second block, with "analog.csv" open, until the fault goes.
  converter.Faults().SetForRegister(11002, sim::Fault::Silent());
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  ASSERT_TRUE(WaitFor([&] { return !BlockRequests().empty(); }));
  ASSERT_TRUE(Page().DownloadRunning());
  Make(dp::kRadioAnalog);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kDownloadRunning});
  // Refused before anything: the group stays open for a later press.
  EXPECT_TRUE(page->IsVisible(dp::kMake));
  converter.Faults().ClearRegister(11002);
  ASSERT_TRUE(WaitForDownloadEnd());
  EXPECT_EQ(FileText("analog.csv"), CsvBytes(AnalogRecordText(30)));

  // The other way round: a download asked for while Make is still busy (here: in its count box)
  // gives way, as a one-click step does.
  Lay("History_Alarm.log", Fixture("History_Alarm.log"));
  backend.SetManualBoxes();
  ASSERT_TRUE(backend.Click(*page, dp::kRadioAlarm));
  bool made = false;
  std::thread make([&] { made = backend.Click(*page, dp::kMake); });
  const auto open = backend.WaitForOpenBoxes(1, 10s);
  EXPECT_EQ(open.size(), 1u);
  converter.Log().Clear();
  Page().m_oneClickError.store(0);
  Page().OnBnClickedDownloadAlarm();  // as the one-click thread presses it
  EXPECT_EQ(Page().m_oneClickError.load(), 1);
  EXPECT_FALSE(Page().DownloadRunning());
  EXPECT_TRUE(BlockRequests().empty());
  for (const auto& box : open) backend.AnswerBox(box.id, ui::Answer::Ok);
  make.join();
  EXPECT_TRUE(made);
  EXPECT_EQ(FileText("alarm.csv"), CsvBytes(kAlarmCsv));

  // Make done: downloads go again.
  ASSERT_TRUE(RunDownload(dp::kDownloadAlarm));
  EXPECT_FALSE(BlockRequests().empty());
}

}  // namespace
}  // namespace records_test
