// The four block downloads through a gateway that repeats replies: a reply sent twice, at once or
// a little late, so that its copy can be taken for the answer to the next block. A record file is
// then either exactly the converter's records or reported incomplete, never shifted and never
// announced as done.

#include <chrono>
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

struct GatewayCase {
  ReaderCase reader;
  std::chrono::milliseconds late;
  bool everyReply;  // else one reply only
};

void PrintTo(const GatewayCase& c, std::ostream* os) {
  *os << c.reader.name << (c.everyReply ? ", every reply" : ", one reply") << " repeated "
      << c.late.count() << " ms late";
}

class RecordGatewayTest : public RecordPageTest, public ::testing::WithParamInterface<GatewayCase> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    OneRecordOfEachKind(converter.Records());
    converter.Records().SetAnalog({AnalogRecord(30), AnalogRecord(31), AnalogRecord(32)});
  }
};

// One reply repeated, at once or a little late: the file is exact and the download completes.
class OneRepeatTest : public RecordGatewayTest {};
TEST_P(OneRepeatTest, TheFileIsExactAndTheDownloadCompletes) {
  const GatewayCase& c = GetParam();
  converter.Faults().QueueNext(std::vector<sim::Fault>{}, c.reader.requestsBefore);
  converter.Faults().QueueNext(sim::Fault::Repeat(c.late));
  ASSERT_TRUE(RunDownload(c.reader.button, 60s));
  EXPECT_EQ(FileText(c.reader.file), CsvBytes(c.reader.expected));
  EXPECT_EQ(BoxTexts(), c.reader.completed ? std::vector<std::string>{*c.reader.completed}
                                           : std::vector<std::string>{});
}

// Every reply repeated: the file is exact, or the download says it is incomplete and the file
// holds the records' beginning only.
class EveryRepeatTest : public RecordGatewayTest {};
TEST_P(EveryRepeatTest, TheFileIsExactOrReportedIncomplete) {
  const GatewayCase& c = GetParam();
  converter.SetGateway(sim::GatewayMode::Repeating(c.late));
  ASSERT_TRUE(RunDownload(c.reader.button, 120s));
  const std::string file = FileText(c.reader.file);
  const std::string expected = CsvBytes(c.reader.expected);
  const std::vector<std::string> boxes = BoxTexts();
  const bool incomplete =
      boxes.size() == 1 && (boxes[0] == txt::kRepliesOutOfTurn || boxes[0] == txt::kNoValidReply);
  if (incomplete) {
    EXPECT_EQ(expected.compare(0, file.size(), file), 0)
        << "the file is no beginning of the records";
  } else {
    EXPECT_EQ(file, expected);
    EXPECT_EQ(boxes, c.reader.completed ? std::vector<std::string>{*c.reader.completed}
                                        : std::vector<std::string>{});
  }
  for (const int id :
       {dp::kDownloadAlarm, dp::kDownloadOperate, dp::kDownloadAnalog, dp::kDownloadFault}) {
    EXPECT_TRUE(page->IsEnabled(id)) << id;
  }
}

std::vector<GatewayCase> Cases(bool everyReply) {
  std::vector<GatewayCase> cases;
  for (const ReaderCase& reader : Readers()) {
    for (const auto late : {0ms, 5ms, 50ms}) cases.push_back({reader, late, everyReply});
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<GatewayCase>& info) {
  return std::string(info.param.reader.name) + "_" + std::to_string(info.param.late.count()) + "ms";
}

INSTANTIATE_TEST_SUITE_P(Readers, OneRepeatTest, ::testing::ValuesIn(Cases(false)), CaseName);
INSTANTIATE_TEST_SUITE_P(Readers, EveryRepeatTest, ::testing::ValuesIn(Cases(true)), CaseName);

}  // namespace
}  // namespace records_test
