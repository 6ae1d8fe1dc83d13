// The block reader through the scripted gateway, on the gateway's own clock: what it writes, what
// it asks for and how long it takes, through gateways that copy replies, lose answers, put noise
// on the line or send what no gateway of the model does; and the cases that the reader's fuzz
// target keeps as seeds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "records/copy_pace.h"
#include "records/record_block_reader.h"
#include "records/scripted/scripted_gateway.h"
#include "records/scripted/scripted_read.h"

namespace records_test {
namespace {

using records::RecordKind;
using Reader = records::RecordBlockReader;
using Result = Reader::Result;
using namespace std::chrono_literals;

struct Outcome {
  Result result = Result::NoReply;
  std::string text;
};

Outcome Read(ScriptedGateway& gateway, RecordKind kind) {
  Reader reader(gateway, kind, true, [] { return false; });
  Outcome outcome;
  outcome.result = reader.Run([&](std::string_view text) {
    outcome.text += text;
    return true;
  });
  return outcome;
}

// Analog records whose four blocks all differ from any other block.
std::vector<std::uint16_t> DistinctRecords(int records) {
  std::vector<std::uint16_t> patterns;
  for (int k = 0; k < 4 * records; ++k) patterns.push_back(static_cast<std::uint16_t>(k + 1));
  return patterns;
}

// Analog records of a converter standing still: the time differs from record to record, the
// values do not, so that three blocks of every record equal the blocks of the record before.
std::vector<std::uint16_t> StandingStillRecords(int records) {
  std::vector<std::uint16_t> patterns;
  for (int r = 0; r < records; ++r) {
    patterns.insert(patterns.end(), {static_cast<std::uint16_t>(r + 4), 1, 2, 3});
  }
  return patterns;
}

double MsPerBlock(const ScriptedGateway& gateway, const PatternRecords& records) {
  return std::chrono::duration<double, std::milli>(gateway.Elapsed()).count() /
         static_cast<double>(records.Blocks());
}

std::vector<std::uint16_t> EachBlockOnce(const PatternRecords& records) {
  const std::uint16_t first = records::InfoOf(records.Kind()).firstIndex;
  std::vector<std::uint16_t> indexes;
  for (std::size_t k = 0; k < records.Blocks(); ++k) {
    indexes.push_back(static_cast<std::uint16_t>(first + k));
  }
  return indexes;
}

// ----------------------------------------------------------------- a clean line

// Blocks that come back cost a clean line no more than one quiet wait in all (and the wait of the
// first doubt for copies, at most a fifth of a second), on a converter that answers at once and on
// one that answers after 2 ms, and none is asked for twice.
TEST(ScriptedReadTest, RecurringBlocksCostACleanLineOneQuietWait) {
  for (const milliseconds answer : {0ms, 2ms}) {
    const PatternRecords distinct(RecordKind::Analog, DistinctRecords(200));
    const PatternRecords recurring(RecordKind::Analog, StandingStillRecords(200));
    AnsweringScript script(answer);
    ScriptedGateway distinctLine(distinct, script);
    ScriptedGateway recurringLine(recurring, script);
    const Outcome a = Read(distinctLine, RecordKind::Analog);
    const Outcome b = Read(recurringLine, RecordKind::Analog);
    EXPECT_EQ(a.text, distinct.Text(true));
    EXPECT_EQ(b.text, recurring.Text(true));
    EXPECT_EQ(b.result, Result::EndMarker);
    EXPECT_EQ(recurringLine.Requests(), EachBlockOnce(recurring));
    EXPECT_LE(recurringLine.Elapsed(),
              distinctLine.Elapsed() + Reader::kQuiet + records::CopyPace::kMostPace)
        << "answers after " << answer.count() << " ms";
  }
}

// ------------------------------------------------ a gateway that copies every reply

struct CopyingCase {
  const char* name;
  RecordKind kind;
  std::vector<std::uint16_t> patterns;
  Copying copying;
  milliseconds answer;
  bool otherFaultDataId = false;  // the converter answers the fault log's data blocks with id 00 63
};

void PrintTo(const CopyingCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::uint16_t> DistinctBlocks(int blocks) {
  std::vector<std::uint16_t> patterns;
  for (int k = 0; k < blocks; ++k) patterns.push_back(static_cast<std::uint16_t>(k + 1));
  return patterns;
}

// Distinct blocks through a gateway that copies every reply: each block asked once, over one
// connection, and a block costs about the copy's delay and the converter's answer.
class CopyingGatewayTest : public ::testing::TestWithParam<CopyingCase> {};

TEST_P(CopyingGatewayTest, EachBlockCostsAboutTheCopysDelay) {
  const CopyingCase& c = GetParam();
  PatternRecords records(c.kind, c.patterns);
  if (c.otherFaultDataId) records.AnswerFaultDataWith(0x0063);
  AnsweringScript script(c.answer);
  ScriptedGateway gateway(records, script, c.copying);
  const Outcome outcome = Read(gateway, c.kind);
  EXPECT_EQ(outcome.text, records.Text(true));
  EXPECT_NE(outcome.result, Result::OutOfTurn);
  EXPECT_EQ(gateway.Reconnects(), 0);
  EXPECT_EQ(gateway.Requests(), EachBlockOnce(records));
  // A block costs the copy's delay and the converter's answer; learning the pace, no more than
  // the first doubt's wait for copies and three blocks' worth: no quiet wait.
  const auto block = c.copying.late + c.answer;
  const auto learning = records::CopyPace::kMostPace + 3 * (block + records::CopyPace::kPaceMargin);
  EXPECT_LE(gateway.Elapsed(), static_cast<long>(records.Blocks()) * block + learning);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, CopyingGatewayTest,
    ::testing::Values(
        CopyingCase{"analog_0ms", RecordKind::Analog, DistinctRecords(100), {0ms, false}, 1ms},
        CopyingCase{"analog_5ms", RecordKind::Analog, DistinctRecords(100), {5ms, true}, 1ms},
        CopyingCase{
            "analog_5ms_on_a_timer", RecordKind::Analog, DistinctRecords(100), {5ms, false}, 1ms},
        CopyingCase{
            "analog_60ms_on_a_timer", RecordKind::Analog, DistinctRecords(50), {60ms, false}, 8ms},
        // A copy that comes in before an answer is taken for it: the answer behind it is
        // waited for, and settles the block at once.
        CopyingCase{"analog_5ms_on_a_timer_answers_after_2ms",
                    RecordKind::Analog,
                    DistinctRecords(100),
                    {5ms, false},
                    2ms},
        // A converter that answers the fault log's data blocks with another id: a copy of a
        // data block's reply that comes as a header's is set aside, never a reason to read the
        // block again.
        CopyingCase{"fault_other_data_id_0ms",
                    RecordKind::Fault,
                    DistinctBlocks(200),
                    {0ms, false},
                    1ms,
                    true},
        CopyingCase{"fault_other_data_id_5ms",
                    RecordKind::Fault,
                    DistinctBlocks(200),
                    {5ms, true},
                    1ms,
                    true},
        CopyingCase{"fault_other_data_id_60ms",
                    RecordKind::Fault,
                    DistinctBlocks(200),
                    {60ms, true},
                    1ms,
                    true},
        CopyingCase{"fault_other_data_id_60ms_on_a_timer",
                    RecordKind::Fault,
                    DistinctBlocks(200),
                    {60ms, false},
                    1ms,
                    true}),
    [](const ::testing::TestParamInfo<CopyingCase>& info) { return info.param.name; });

// Copies later than the longest wait after a reply are not waited for: a block costs what the
// converter's answer costs, not the wait.
TEST(ScriptedReadTest, CopiesLaterThanAnyWaitAreNotWaitedFor) {
  const PatternRecords records(RecordKind::Analog, DistinctRecords(50));
  AnsweringScript script(2ms);
  ScriptedGateway gateway(records, script, Copying{300ms, false});
  const Outcome outcome = Read(gateway, RecordKind::Analog);
  EXPECT_EQ(outcome.text, records.Text(true));
  EXPECT_LT(MsPerBlock(gateway, records), 50.0);
}

// Blocks that come back through a gateway that copies every reply: each is settled by a quiet
// line before the next request, runs of equal blocks together, and the log is read whole.
TEST(ScriptedReadTest, RecurringBlocksThroughAGatewayThatCopiesEveryReplyAreReadWhole) {
  const std::vector<std::pair<RecordKind, std::vector<std::uint16_t>>> logs = {
      {RecordKind::Analog, StandingStillRecords(10)},
      {RecordKind::Alarm, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
      {RecordKind::Operate, {1, 1, 2, 2, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& [kind, patterns] : logs) {
    for (const Copying copying : {Copying{5ms, true}, Copying{60ms, false}}) {
      const PatternRecords records(kind, patterns);
      AnsweringScript script(1ms);
      ScriptedGateway gateway(records, script, copying);
      const Outcome outcome = Read(gateway, kind);
      EXPECT_EQ(outcome.text, records.Text(true))
          << static_cast<int>(kind) << ", copies " << copying.late.count() << " ms late";
      EXPECT_NE(outcome.result, Result::OutOfTurn);
    }
  }
}

// A converter standing still behind a gateway that copies every reply: waiting for each reply's
// copy before the next request keeps the copy out of the next block's answer, so that each block
// that comes back costs one quiet wait and none is asked for twice.
TEST(ScriptedReadTest, WaitingForEachCopyCostsARecurringBlockOneQuietWait) {
  const PatternRecords records(RecordKind::Analog, StandingStillRecords(10));
  AnsweringScript script(1ms);
  ScriptedGateway gateway(records, script, Copying{5ms, true});
  const Outcome outcome = Read(gateway, RecordKind::Analog);
  EXPECT_EQ(outcome.text, records.Text(true));
  EXPECT_EQ(gateway.Requests(), EachBlockOnce(records));
  const int recurring = 3 * (10 - 1);
  EXPECT_LE(gateway.Elapsed(), recurring * (Reader::kQuiet + 30ms) + 41 * 10ms);
}

// A converter that answers at once behind a gateway whose copies come later than a block takes:
// the first doubt waits for copies, so that the line is known to repeat before the blocks from
// it on are held, and no block is read again. Here the data blocks of the first thirty fault
// records are equal, and the converter answers them with another id.
TEST(ScriptedReadTest, CopiesLaterThanABlockTakesShowBeforeManyBlocksAreHeld) {
  std::vector<std::uint16_t> patterns;
  for (std::uint16_t r = 0; r < 100; ++r) {
    patterns.push_back(static_cast<std::uint16_t>(1000 + r));
    patterns.push_back(r < 30 ? 7 : static_cast<std::uint16_t>(2000 + r));
  }
  PatternRecords records(RecordKind::Fault, patterns);
  records.AnswerFaultDataWith(0x0063);
  AnsweringScript script;
  ScriptedGateway gateway(records, script, Copying{60ms, false});
  const Outcome outcome = Read(gateway, RecordKind::Fault);
  EXPECT_EQ(outcome.text, records.Text(true));
  EXPECT_LE(gateway.Requests().size(), records.Blocks() + 2);
}

// ------------------------------------------------------------ what goes wrong

// The answer to a block lost with its connection while blocks are held: what every reading
// answers alike is written, and the rest is read again over a fresh connection.
TEST(ScriptedReadTest, AConnectionLostWhileBlocksAreHeldHasTheRestReadAgain) {
  const PatternRecords records(RecordKind::Analog, StandingStillRecords(20));
  const std::uint16_t lostAt = 11030;
  bool lost = false;
  PlannedScript script([&](int, std::uint16_t index) {
    RequestPlan plan;
    plan.lost = index == lostAt && !lost;
    lost = lost || plan.lost;
    return plan;
  });
  ScriptedGateway gateway(records, script);
  const Outcome outcome = Read(gateway, RecordKind::Analog);
  EXPECT_EQ(outcome.text, records.Text(true));
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(gateway.Reconnects(), 1);
}

// A connection that is lost at the same block every time while the blocks before it are held:
// they are read again over a fresh connection, and after as many re-reads in a row as allowed,
// none writing a block, the read ends for want of a reply, with the blocks before them written.
TEST(ScriptedReadTest, ReReadsThatWriteNothingEndTheReadIncomplete) {
  // Block 16803 equals block 16801, so that the blocks from it on are held.
  const PatternRecords records(RecordKind::Alarm, {1, 2, 1, 3, 4, 5, 6, 7, 8, 9});
  PlannedScript script([](int, std::uint16_t index) {
    RequestPlan plan;
    plan.lost = index == 16804;
    return plan;
  });
  ScriptedGateway gateway(records, script);
  const Outcome outcome = Read(gateway, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::NoReply);
  EXPECT_EQ(outcome.text, PatternRecords(RecordKind::Alarm, {1, 2}).Text(true));
  EXPECT_EQ(gateway.Requests().size(), 2u + 2u * (Reader::kOutOfTurnRereads + 1));
}

// Noise behind the answer every time a block in doubt is asked for: what came is out of step and
// settles nothing, the block is read again, and after as many re-reads in a row as allowed the
// read ends with the replies out of turn, the blocks before it written.
TEST(ScriptedReadTest, NoiseThatKeepsComingOutOfTurnEndsTheReadIncomplete) {
  const PatternRecords records(RecordKind::Alarm, {1, 2, 1, 3, 4, 5, 6, 7, 8, 9});
  PlannedScript script([](int, std::uint16_t index) {
    RequestPlan plan;
    if (index == 16803) plan.extras = {{0ms, Bytes{0x11, 0x22, 0x33}}};
    return plan;
  });
  ScriptedGateway gateway(records, script);
  const Outcome outcome = Read(gateway, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::OutOfTurn);
  EXPECT_EQ(outcome.text, PatternRecords(RecordKind::Alarm, {1, 2}).Text(true));
  EXPECT_EQ(gateway.Requests().size(), 2u + (Reader::kOutOfTurnRereads + 1));
}

// A gateway that floods the line with copies of an earlier reply while the reader lets it go
// quiet (block 16803 equals block 16801, so that the blocks are held to the end): the reader
// takes a bounded amount in any one wait, never the whole flood, and writes nothing but the
// records.
TEST(ScriptedReadTest, AFloodOfCopiesIsTakenABoundedPartAtATime) {
  const PatternRecords records(RecordKind::Alarm, {1, 2, 1, 4, 5, 6, 7, 8, 9, 10});
  PlannedScript script([&](int, std::uint16_t index) {
    RequestPlan plan;
    if (index == 16810) plan.extras.assign(20000, Extra{1ms, records.Reply(16801)});
    return plan;
  });
  ScriptedGateway gateway(records, script);
  const Outcome outcome = Read(gateway, RecordKind::Alarm);
  const std::string whole = records.Text(true);
  EXPECT_EQ(whole.compare(0, outcome.text.size(), outcome.text), 0);
  // A few waits come between two requests, each bounded.
  EXPECT_LE(gateway.MostTakenBetweenRequests(), 4 * Reader::kMostOutOfTurn);
}

// ----------------------------------------------------- the fuzz target's seeds

// Every input kept for the reader's fuzz target, its seeds and the cases it has found, read
// through its scripted gateway as the target does.
TEST(ScriptedReadTest, TheFuzzTargetsSeedsAreReadSoundly) {
  const std::filesystem::path seeds = TOLVANE_READER_SEEDS;
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)), {});
    const std::optional<std::string> fault = ScriptedReadFault(input);
    EXPECT_FALSE(fault) << entry.path().filename() << ": " << *fault;
    ++read;
  }
  EXPECT_GE(read, 11);
}

}  // namespace
}  // namespace records_test
