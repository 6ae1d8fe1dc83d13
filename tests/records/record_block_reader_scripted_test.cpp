// The block reader through the scripted line, on the line's own clock: each of the reader's
// rules with a line that needs it, and reads of random scripts and of the fuzz target's seeds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "records/lines/scripted_line.h"
#include "records/record_block_reader.h"

namespace records_test {
namespace {

using namespace std::chrono_literals;
using records::RecordKind;
using Reader = records::RecordBlockReader;
using Result = Reader::Result;
using Pace = Reader::Pace;
using What = Step::Extra::What;

struct Outcome {
  Result result = Result::NoReply;
  Pace pace = Pace::Batches;
  std::string text;
};

Outcome Read(ScriptedLine& line, RecordKind kind) {
  Reader reader(line, kind, true, [] { return false; });
  Outcome outcome;
  outcome.text = reader.HeaderLine();
  outcome.result = reader.Run([&](std::string_view text) {
    outcome.text += text;
    return true;
  });
  outcome.pace = reader.LastPace();
  return outcome;
}

// Analog records whose blocks all differ, and those of a converter standing still: the times
// differ from record to record, the three blocks of values do not.
std::vector<std::uint16_t> Distinct(int records) {
  std::vector<std::uint16_t> patterns;
  for (int k = 0; k < 4 * records; ++k) patterns.push_back(static_cast<std::uint16_t>(k + 1));
  return patterns;
}
std::vector<std::uint16_t> Idle(int records) {
  std::vector<std::uint16_t> patterns;
  for (int r = 0; r < records; ++r) {
    patterns.insert(patterns.end(), {static_cast<std::uint16_t>(r + 4), 1, 2, 3});
  }
  return patterns;
}

bool IsBlock(std::span<const std::uint8_t> frame) {
  return frame[7] == 0x07;
}
std::uint16_t IndexOf(std::span<const std::uint8_t> frame) {
  return static_cast<std::uint16_t>(frame[8] << 8 | frame[9]);
}

// A copy of every reply `late` after it: on a timer of its own, while later requests are served.
Step CopyingEveryReply(milliseconds late) {
  Step step;
  step.extras.push_back({What::Copy, late, 1});
  return step;
}

// --------------------------------------------------------------------------- batches

// A clean line: batches that double from one block, so that 41 blocks take six barrier reads, and
// each block is asked for once.
TEST(ScriptedReaderTest, ACleanLineReadsInBatchesThatGrow) {
  const PatternLog log(RecordKind::Analog, Idle(10));
  ScriptedLine line(log, [](int, std::span<const std::uint8_t>) { return Step{}; });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(outcome.pace, Pace::Batches);
  EXPECT_EQ(line.BlockRequests().size(), log.Blocks());
  EXPECT_EQ(line.Barriers(), 6);  // batches of 1, 2, 4, 8, 16 and the last 10
}

// A copy of an earlier reply in front of an answer in the middle of a batch: taken one block on,
// every answer after it shifted, until the barrier's answer comes behind one reply too many. The
// batch is read again block by block.
TEST(ScriptedReaderTest, ACopyInABatchIsCaughtByItsBarrier) {
  const PatternLog log(RecordKind::Analog, Distinct(10));
  ScriptedLine line(log, [](int, std::span<const std::uint8_t> frame) {
    Step step;
    if (IsBlock(frame) && IndexOf(frame) == 11020) step.extras.push_back({What::Copy, 0ms, 2});
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(outcome.pace, Pace::Windows);
}

// ---------------------------------------------------------------------------- windows

// Through a line that copies every reply right behind it, each window holds its answer and the
// answer's copy: one window a block where the answer's bytes are new.
TEST(ScriptedReaderTest, AWindowOfOneNewReplyIsItsAnswer) {
  const PatternLog log(RecordKind::Analog, Distinct(10));
  ScriptedLine line(log, [](int, std::span<const std::uint8_t>) { return CopyingEveryReply(0ms); });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(outcome.pace, Pace::Windows);
  // The first block in its batch and in two windows (its bytes came in the batch), then each
  // block once.
  EXPECT_EQ(line.BlockRequests().size(), log.Blocks() + 2);
}

// A request lost on the way while a copy of an earlier reply comes: its window holds only bytes
// that came before, which are confirmed by a second window before they are written; the second
// holds the answer.
TEST(ScriptedReaderTest, AWindowOfBytesThatCameBeforeIsConfirmedByAnother) {
  const PatternLog log(RecordKind::Analog, Distinct(3));
  int asked = 0;
  ScriptedLine line(log, [&](int, std::span<const std::uint8_t> frame) {
    Step step = CopyingEveryReply(0ms);
    if (IsBlock(frame) && IndexOf(frame) == 11006 && asked++ == 0) {
      step.lost = true;
      step.extras = {{What::Copy, 0ms, 2}};  // the reply to block 11005
    }
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(asked, 2);
}

// An idle converter's blocks through a line that copies every reply: each block of values came
// before, and costs a second window; nothing more.
TEST(ScriptedReaderTest, BlocksThatRecurCostASecondWindow) {
  const PatternLog log(RecordKind::Analog, Idle(10));
  ScriptedLine line(log, [](int, std::span<const std::uint8_t>) { return CopyingEveryReply(0ms); });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  // The batch's one block; of the first record, that block twice and the others once; of each
  // other record, the first block once and the three recurring ones twice; the end marker's once.
  EXPECT_EQ(line.BlockRequests().size(), 1u + 5 + 9 * 7 + 1);
}

// An odd frame (the answer with a byte changed) in front of the first answer for one block, and
// a copy of each reply right behind it: the block's windows share only the answer.
TEST(ScriptedReaderTest, TheAnswerIsTheReplyFoundInEveryWindow) {
  const PatternLog log(RecordKind::Fault, {1, 2, 3, 4, 5, 6});
  int asked = 0;
  ScriptedLine line(log, [&](int, std::span<const std::uint8_t> frame) {
    Step step = CopyingEveryReply(0ms);
    if (IsBlock(frame) && IndexOf(frame) == 10003 && asked++ == 1) {
      step.extras.push_back({What::Odd, 0ms, 7});
    }
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Fault);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
}

// An odd frame with the first answer for a block, then a request for it lost while a copy of an
// earlier reply comes: the second window shares nothing with the first, and its one reply came
// before, so neither proves anything; the block is asked for until two windows agree.
TEST(ScriptedReaderTest, AReplyMissingFromAWindowIsNoAnswer) {
  const PatternLog log(RecordKind::Alarm, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const Bytes earlier = log.Answer(records::RecordBlockRead(RecordKind::Alarm, 16803));
  int asked = 0;
  ScriptedLine line(log, [&](int, std::span<const std::uint8_t> frame) {
    Step step = CopyingEveryReply(0ms);
    if (!IsBlock(frame) || IndexOf(frame) != 16804) return step;
    if (++asked == 1) step.extras.push_back({What::Odd, 0ms, 9});
    if (asked == 2) {
      step.lost = true;
      step.extras = {{What::Noise, 0ms, 1, earlier}};  // a copy of the reply to block 16803
    }
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::RangeDone);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(asked, 4);  // until two windows in a row agree
}

// Copies of one block of values that keep coming for a tenth of a second, as from a gateway's own
// timer, one in every window: an idle converter's record times share their windows with them.
// After two windows the copies are let pass, and the next window holds the answer alone.
TEST(ScriptedReaderTest, CopiesThatFillEveryWindowAreLetPass) {
  const PatternLog log(RecordKind::Analog, Idle(6));
  const Bytes values = log.Answer(records::RecordBlockRead(RecordKind::Analog, 11002));
  ScriptedLine line(log, [&](int request, std::span<const std::uint8_t>) {
    Step step;
    step.answerAfter = 1ms;
    for (int k = 0; request == 0 && k < 50; ++k) {
      step.extras.push_back({What::Noise, milliseconds(10 + 2 * k), 1, values});
    }
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
}

// ------------------------------------------------------------------------ failures

// A line that sends a flood of copies in front of every answer: no exchange takes more than a
// bounded part of it, so that the reader's memory and time stay bounded; the download gives up,
// and what it holds is the beginning of the log.
TEST(ScriptedReaderTest, AFloodOfCopiesIsTakenABoundedPartAtATime) {
  const PatternLog log(RecordKind::Alarm, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ScriptedLine line(log, [](int request, std::span<const std::uint8_t>) {
    Step step;
    for (int k = 0; request > 2 && k < 20000; ++k) {
      step.extras.push_back({What::Copy, 0ms, 1 + k % 3});
    }
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Alarm);
  EXPECT_NE(outcome.result, Result::RangeDone);
  EXPECT_EQ(log.Text().compare(0, outcome.text.size(), outcome.text), 0);
  EXPECT_LT(outcome.text.size(), log.Text().size());
  EXPECT_LT(line.BytesTaken(), 2'000'000u);  // the flood: 4 MB a request
}

// A flood of distinct replies, more than the download remembers, while copies are let pass: from
// then on every reply counts as come before, so that each block costs a second window, and the
// reader's memory stays bounded.
TEST(ScriptedReaderTest, AFloodOfDistinctRepliesCostsWindowsNotMemory) {
  const PatternLog log(RecordKind::Analog, Distinct(3));
  Step::Extra flood{What::Noise, 3ms, 1, {0, 1, 0, 0, 0, 203, 1, 7, 200}};
  flood.noise.resize(records::kBlockReplySize, 0xAB);
  int asked = 0;
  ScriptedLine line(log, [&](int, std::span<const std::uint8_t> frame) {
    Step step = CopyingEveryReply(0ms);
    step.answerAfter = 1ms;
    if (!IsBlock(frame) || IndexOf(frame) != 11002) return step;
    // The same odd frame in its first two windows: the third waits for the line to go quiet.
    if (++asked <= 2) step.extras.push_back({What::Odd, 0ms, 9});
    for (std::size_t k = 0; asked == 2 && k <= Reader::kMostSeen; ++k) {
      std::copy_n(reinterpret_cast<const std::uint8_t*>(&k), sizeof k, flood.noise.begin() + 9);
      step.extras.push_back(flood);
    }
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  // Block 11001 in its batch and in two windows (it came in the batch), 11002 in three, and
  // every block after the flood, the end marker's too, in two.
  EXPECT_EQ(line.BlockRequests().size(), 3u + 3 + 2 * 11);
}

// Every barrier read refused, and the refusal sent again without end, as a line that floods: the
// pause after a refusal takes a bounded part of it, and the download ends.
TEST(ScriptedReaderTest, ARefusalSentAgainWithoutEndIsTakenABoundedPartAtATime) {
  const PatternLog log(RecordKind::Alarm, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ScriptedLine line(log, [](int, std::span<const std::uint8_t> frame) {
    Step step;
    if (IsBlock(frame)) return step;
    const Bytes refusal = {frame[0], frame[1], 0, 0, 0, 3, 1, 0x83, 6};
    step.extras.assign(200000, {What::Noise, 0ms, 1, refusal});
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::NoReply);
  EXPECT_EQ(outcome.text, PatternLog(RecordKind::Alarm, {}).Text());
  EXPECT_LT(line.BytesTaken(), 1'000'000u);  // the refusals: 1.8 MB a barrier
}

// The same odd frame with every answer for one block, as no line of the model sends it: its
// windows never agree on one reply, and the download ends out of turn, holding the blocks before.
TEST(ScriptedReaderTest, WindowsThatNeverAgreeEndTheDownloadOutOfTurn) {
  const PatternLog log(RecordKind::Alarm, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ScriptedLine line(log, [&](int, std::span<const std::uint8_t> frame) {
    Step step = CopyingEveryReply(0ms);
    if (IsBlock(frame) && IndexOf(frame) == 16805) step.extras.push_back({What::Odd, 0ms, 9});
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::OutOfTurn);
  EXPECT_EQ(outcome.text, PatternLog(RecordKind::Alarm, {1, 2, 3, 4}).Text());
}

// The first two barriers' answers held up behind the beginning of a frame that never ends: a
// line that was sending is no sign of a converter that does not serve the barrier read, and the
// log is read in batches over fresh connections.
TEST(ScriptedReaderTest, ABarrierHeldUpBehindAFrameIsNoSignOfAConverterThatDoesNotServeIt) {
  const PatternLog log(RecordKind::Analog, Distinct(3));
  Bytes part = log.Answer(records::RecordBlockRead(RecordKind::Analog, 11001));
  part.resize(100);
  int barriers = 0;
  ScriptedLine line(log, [&](int, std::span<const std::uint8_t> frame) {
    Step step;
    if (!IsBlock(frame) && ++barriers <= 2) step.extras.push_back({What::Noise, 0ms, 1, part});
    return step;
  });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(outcome.pace, Pace::Batches);
  EXPECT_EQ(line.Reconnects(), 2);
}

// A converter that refuses the barrier read: the plain loop takes over after two windows whose
// barriers were refused, and reads the log whole.
TEST(ScriptedReaderTest, AConverterThatRefusesTheBarrierIsReadPlainly) {
  PatternLog log(RecordKind::Analog, Idle(4));
  log.refusesBarrier = true;
  ScriptedLine line(log, [](int, std::span<const std::uint8_t>) { return Step{}; });
  const Outcome outcome = Read(line, RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, log.Text());
  EXPECT_EQ(outcome.pace, Pace::Plain);
}

// ------------------------------------------------------------------- random lines and seeds

// Scripts of random requests, as the fuzz target makes them: nothing but beginnings of the log.
TEST(ScriptedReaderTest, RandomScriptsAreReadSoundly) {
  std::mt19937 random(20261213);
  for (int run = 0; run < 3000; ++run) {
    std::vector<std::uint8_t> input(2 + 40 + 4 * (random() % 120));
    for (std::uint8_t& b : input) b = static_cast<std::uint8_t>(random());
    const std::optional<std::string> fault = ScriptedReadFault(input);
    ASSERT_FALSE(fault) << "run " << run << ": " << *fault;
  }
}

TEST(ScriptedReaderTest, TheFuzzTargetsSeedsAreReadSoundly) {
  const std::filesystem::path seeds = TOLVANE_READER_SEEDS;
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const std::optional<std::string> fault = ScriptedReadFault(input);
    EXPECT_FALSE(fault) << entry.path().filename() << ": " << *fault;
    ++read;
  }
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace records_test
