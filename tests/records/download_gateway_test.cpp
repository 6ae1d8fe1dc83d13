// The four block downloads through the page, against the simulated converter behind a gateway
// that repeats replies: a reply sent twice, at once or a little late, so that its copy can be
// taken for the answer to the next block, or copied on a timer of its own while the later replies
// flow, so that the copy comes many replies later. Every record file is exactly the converter's
// records, and the download completes.

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "records/download_page.h"
#include "records/record_page_fixture.h"
#include "records/record_texts.h"

namespace records_test {
namespace {

namespace txt = records::text;

// Three analog records whose values repeat from one record to the next, so that equal blocks
// come on a clean line too.
std::string ThreeAnalogRecordsText() {
  return AnalogRecordText(30) + AnalogRecordText(31) + AnalogRecordText(32);
}

const char kAlarmText[] =
    "serial,fault_name,Index,Start_time,End_time \n"
    "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
    "2,交流过压 ,16,24-1-2 3:4:5,24-1-2 3:4:6\n";
const char kOperateText[] =
    "serial,operate_name,index,operate_time，operate_value \n"
    "1,开机,11,24-6-15 12:0:5,0 -> 1 \n"
    "2,最大充电电流,64,24-6-15 12:2:5,1200 -> -50 \n";

struct ReaderCase {
  const char* name;
  int button;
  const char* file;
  std::string expected;
  std::optional<std::string> completed;  // the box of a whole download, if the reader shows one
  int requestsBefore;  // of the block whose reply is repeated (one that another block follows)
};

std::vector<ReaderCase> Readers() {
  return {
      {"analog", dp::kDownloadAnalog, "analog.csv", ThreeAnalogRecordsText(),
       std::string(txt::kAnalogCompleted), 5},
      {"fault", dp::kDownloadFault, "faultrecord.csv", FaultRecordText(),
       std::string(txt::kFaultCompleted), 0},
      {"alarm", dp::kDownloadAlarm, "AlarmRecordFile.csv", kAlarmText, std::nullopt, 0},
      {"operation", dp::kDownloadOperate, "operaterecord.csv", kOperateText, std::nullopt, 0},
  };
}

// What the gateway does: repeats one reply, repeats every reply (the copy `late` after it, holding
// the next reply back until it has left), or copies every reply `late` after it on a timer of its
// own while the later replies flow.
enum class Copies { OneRepeated, EveryRepeated, EveryCopiedOnTimer };

struct GatewayCase {
  ReaderCase reader;
  std::chrono::milliseconds late;
  Copies copies;
  std::chrono::milliseconds answerTime{0};  // the converter's, behind the gateway
};

void PrintTo(const GatewayCase& c, std::ostream* os) {
  const char* copies = c.copies == Copies::OneRepeated     ? ", one reply repeated "
                       : c.copies == Copies::EveryRepeated ? ", every reply repeated "
                                                           : ", every reply copied on a timer ";
  *os << c.reader.name << copies << c.late.count() << " ms late";
  if (c.answerTime.count() > 0) *os << ", answers after " << c.answerTime.count() << " ms";
}

class RecordGatewayTest : public RecordPageTest, public ::testing::WithParamInterface<GatewayCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    OneRecordOfEachKind(converter.Records());
    converter.Records().SetAnalog({AnalogRecord(30), AnalogRecord(31), AnalogRecord(32)});
  }

  // The file holds exactly the records and the download ends as a whole one does, the page
  // unlocked.
  void ExpectTheWholeFile(const ReaderCase& reader) {
    EXPECT_EQ(FileText(reader.file), CsvBytes(reader.expected));
    EXPECT_EQ(BoxTexts(), reader.completed ? std::vector<std::string>{*reader.completed}
                                           : std::vector<std::string>{});
    for (const int id :
         {dp::kDownloadAlarm, dp::kDownloadOperate, dp::kDownloadAnalog, dp::kDownloadFault}) {
      EXPECT_TRUE(page->IsEnabled(id)) << id;
    }
  }
};

// One reply repeated, at once or a little late: the file is exact and the download completes.
class OneRepeatTest : public RecordGatewayTest {};
TEST_P(OneRepeatTest, TheFileIsExactAndTheDownloadCompletes) {
  const GatewayCase& c = GetParam();
  converter.Faults().QueueNext(std::vector<sim::Fault>{}, c.reader.requestsBefore);
  converter.Faults().QueueNext(sim::Fault::Repeat(c.late));
  ASSERT_TRUE(RunDownload(c.reader.button, 60s));
  ExpectTheWholeFile(c.reader);
}

// Every reply repeated or copied: the logs whose blocks repeat (empty blocks, values that come
// back) are read whole as well.
class EveryRepeatTest : public RecordGatewayTest {};
TEST_P(EveryRepeatTest, TheFileIsExactAndTheDownloadCompletes) {
  const GatewayCase& c = GetParam();
  converter.SetGateway(c.copies == Copies::EveryRepeated
                           ? sim::GatewayMode::Repeating(c.late)
                           : sim::GatewayMode::CopyingLate(c.late, c.answerTime));
  ASSERT_TRUE(RunDownload(c.reader.button, 120s));
  ExpectTheWholeFile(c.reader);
}

std::vector<GatewayCase> Cases(Copies copies, std::chrono::milliseconds answerTime = {}) {
  const std::vector<std::chrono::milliseconds> lates =
      copies == Copies::EveryCopiedOnTimer ? std::vector{5ms, 60ms} : std::vector{0ms, 5ms, 50ms};
  std::vector<GatewayCase> cases;
  for (const ReaderCase& reader : Readers()) {
    for (const auto late : lates) cases.push_back({reader, late, copies, answerTime});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<GatewayCase>& info) {
  std::string name =
      std::string(info.param.reader.name) + "_" + std::to_string(info.param.late.count()) + "ms";
  if (info.param.answerTime.count() > 0) {
    name += "_answers_after_" + std::to_string(info.param.answerTime.count()) + "ms";
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Readers, OneRepeatTest, ::testing::ValuesIn(Cases(Copies::OneRepeated)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Readers, EveryRepeatTest,
                         ::testing::ValuesIn(Cases(Copies::EveryRepeated)), CaseName);
INSTANTIATE_TEST_SUITE_P(OnATimer, EveryRepeatTest,
                         ::testing::ValuesIn(Cases(Copies::EveryCopiedOnTimer)), CaseName);
// A slow converter behind the gateway (a serial line's pace): two equal blocks in a row come
// further apart than the longest pause, and the second is no late copy of the first.
INSTANTIATE_TEST_SUITE_P(SlowConverterOnATimer, EveryRepeatTest,
                         ::testing::ValuesIn(Cases(Copies::EveryCopiedOnTimer, 150ms)), CaseName);

// Analog records of which no block equals another, so that a clean line writes every block at
// once.
int DistinctValue(int record, int k) {
  return k * 64 + record;
}

sim::AnalogLogEntry DistinctAnalogRecord(int record) {
  const auto hour = static_cast<std::uint8_t>(record / 60);
  const auto minute = static_cast<std::uint8_t>(record % 60);
  sim::AnalogLogEntry e;
  e.time = {24, 6, 15, hour, minute, 45};
  for (int k = 0; k < 395; ++k) e.values[k] = static_cast<std::int16_t>(DistinctValue(record, k));
  return e;
}

std::string DistinctAnalogText(int records) {
  std::string text;
  for (int r = 0; r < records; ++r) {
    const auto value = [r](int k) { return DistinctValue(r, k); };
    text += "24-6-15 " + std::to_string(r / 60) + ":" + std::to_string(r % 60) + ":45 \n" +
            Values(0, 95, value) + "\n" + Values(95, 100, value) + "\n" + Values(195, 100, value) +
            "\n" + Values(295, 100, value) + "\n\n";
  }
  return text;
}

// Where a large file departs from what it should hold, rather than both files in full.
std::string Difference(const std::string& file, const std::string& expected) {
  const auto at = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
  return std::to_string(file.size()) + " bytes instead of " + std::to_string(expected.size()) +
         ", the first difference at byte " + std::to_string(at.first - file.begin());
}

struct LateCopyCase {
  const char* name;
  int records;
  std::chrono::microseconds answerTime;  // of the converter behind the gateway, for every block
  std::chrono::milliseconds late;
  bool everyReply;  // else the first block's reply only
};

void PrintTo(const LateCopyCase& c, std::ostream* os) {
  *os << c.name;
}

// Copies that leave on the gateway's own timer while the later replies flow, so that a copy comes
// many replies after its original (a block takes about as long as through a converter behind a
// gateway, so that the copies come while the download runs). A copy is never written as data,
// and the file is exact.
class LateCopyTest : public RecordPageTest, public ::testing::WithParamInterface<LateCopyCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    std::vector<sim::AnalogLogEntry> records;
    for (int r = 0; r < GetParam().records; ++r) records.push_back(DistinctAnalogRecord(r));
    converter.Records().SetAnalog(std::move(records));
  }
};

TEST_P(LateCopyTest, TheCopyIsNeverWrittenAsData) {
  const LateCopyCase& c = GetParam();
  if (c.everyReply) {
    converter.SetGateway(sim::GatewayMode::CopyingLate(c.late, c.answerTime));
  } else {
    converter.SetGateway(sim::GatewayMode::AnsweringAfter(c.answerTime));
    converter.Faults().QueueNext(sim::Fault::LateCopy(c.late));
  }
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog, 120s));
  const std::string file = FileText("analog.csv");
  const std::string expected = CsvBytes(DistinctAnalogText(c.records));
  EXPECT_TRUE(file == expected) << Difference(file, expected);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kAnalogCompleted});
}

INSTANTIATE_TEST_SUITE_P(
    Copies, LateCopyTest,
    ::testing::Values(LateCopyCase{"first_block_30ms", 200, 20us, 30ms, false},
                      LateCopyCase{"first_block_50ms", 200, 100us, 50ms, false},
                      LateCopyCase{"first_block_100ms", 200, 300us, 100ms, false},
                      LateCopyCase{"every_reply_200ms", 200, 250us, 200ms, true},
                      LateCopyCase{"every_reply_5ms", 40, 1000us, 5ms, true},
                      LateCopyCase{"every_reply_60ms", 20, 8000us, 60ms, true}),
    [](const ::testing::TestParamInfo<LateCopyCase>& info) { return info.param.name; });

// A fault log of a hundred records whose samples differ from record to record, but for the data
// blocks of the first thirty, which are all equal (the samples that a data block carries did not
// change); and the text of its file.
int FaultSampleOf(int record, int w) {
  return w >= 96 && record < 30 ? w : w * 251 + record;
}

sim::FaultWaveEntry DistinctFaultRecord(int record) {
  sim::FaultWaveEntry e;
  e.code = static_cast<std::uint8_t>(1 + record);
  e.time = {
      24, 6, 15, static_cast<std::uint8_t>(record / 60), static_cast<std::uint8_t>(record % 60), 7};
  for (int k = 0; k < 196; ++k) e.samples[k] = static_cast<std::int16_t>(FaultSampleOf(record, k));
  return e;
}

std::string DistinctFaultText(int records) {
  std::string text;
  for (int record = 0; record < records; ++record) {
    char head[64];
    std::snprintf(head, sizeof head, "0x%X,24-6-15 %d:%d:7 \n", 1 + record, record / 60,
                  record % 60);
    text += head;
    text +=
        "30ms before failure,20ms before failure,10ms before failure,Moment of failure,"
        "10ms after failure,20ms after failure,30ms after failure\n";
    for (int r = 0; r < 18; ++r) {
      text += Values(0, 7, [&](int c) { return FaultSampleOf(record, 18 * c + r); }) + "\n";
    }
    text += "\n";
  }
  return text;
}

struct FaultGatewayCase {
  const char* name;
  sim::GatewayMode gateway;
};

void PrintTo(const FaultGatewayCase& c, std::ostream* os) {
  *os << c.name;
}

// A converter that answers the fault log's data blocks with another transaction id (00 63) than
// its header blocks, behind a gateway that copies every reply: a copy of a data block's reply that
// comes as the answer to the next header's request is no answer to it and is set aside, never a
// reason to read the block again. The file is whole and exact.
class FaultDataIdTest : public RecordPageTest,
                        public ::testing::WithParamInterface<FaultGatewayCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    std::vector<sim::FaultWaveEntry> records;
    for (int r = 0; r < kRecords; ++r) records.push_back(DistinctFaultRecord(r));
    converter.Records().SetFaults(std::move(records));
    converter.Records().AnswerFaultDataWith(0x0063);
  }

  static constexpr int kRecords = 100;
};

TEST_P(FaultDataIdTest, TheFileIsWholeAndExact) {
  converter.SetGateway(GetParam().gateway);
  ASSERT_TRUE(RunDownload(dp::kDownloadFault, 120s));
  const std::string file = FileText("faultrecord.csv");
  const std::string expected = CsvBytes(DistinctFaultText(kRecords));
  EXPECT_TRUE(file == expected) << Difference(file, expected);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kFaultCompleted});
}

INSTANTIATE_TEST_SUITE_P(
    CopiedReplies, FaultDataIdTest,
    ::testing::Values(
        FaultGatewayCase{"every_reply_copied_right_behind", sim::GatewayMode::CopyingLate(0ms)},
        FaultGatewayCase{"every_reply_repeated_5ms_late", sim::GatewayMode::Repeating(5ms)},
        FaultGatewayCase{"every_reply_repeated_60ms_late", sim::GatewayMode::Repeating(60ms)},
        FaultGatewayCase{"every_reply_copied_60ms_late", sim::GatewayMode::CopyingLate(60ms)}),
    [](const ::testing::TestParamInfo<FaultGatewayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace records_test
