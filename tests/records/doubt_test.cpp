// The blocks held in doubt: the answers that the readings settle, with the replies taken that were
// copies after all, and whether the held blocks are a run of equal ones.

#include "records/doubt.h"

#include <gtest/gtest.h>

#include <chrono>

#include "records/block_replies.h"
#include "records/seen_replies.h"

namespace records {
namespace {

using Clock = Doubt::Clock;
using records_test::FilledReply;
using records_test::kT0;
using namespace std::chrono_literals;

const RecordBlockParser kParser(RecordKind::Alarm, true);

// A copy of an earlier reply taken for block 16803, its answer behind it: the answer is the
// block's, and the copy taken tells how late copies come.
TEST(DoubtTest, ACopyTakenGivesWayToTheAnswerAndTellsHowLateItCame) {
  const ReplyBytes earlier = FilledReply(1);
  const ReplyBytes answer = FilledReply(2);
  Doubt doubt(kParser, ReplyHash(earlier.data()), false);
  doubt.Ask(16803, true);
  doubt.Came(earlier, kT0, kT0 + 40ms, true);
  doubt.Took();
  doubt.Came(answer, std::nullopt, kT0 + 41ms, true);
  EXPECT_EQ(doubt.FirstIndex(), 16803);
  EXPECT_EQ(doubt.Held(), 1u);
  const Doubt::Settled settled = doubt.Judge(false);
  EXPECT_FALSE(settled.broken);
  ASSERT_EQ(settled.answers.size(), 1u);
  EXPECT_EQ(*settled.answers[0], answer);
  EXPECT_EQ(settled.copiesTaken, std::vector<Clock::duration>{40ms});
}

// Blocks whose replies each equal the one before are a run, such as empty blocks; a block that
// differs, or a first block that differs from the block before the doubt, ends it.
TEST(DoubtTest, HeldBlocksAreARunWhileEachEqualsTheBlockBeforeIt) {
  const ReplyBytes empty = FilledReply(0);
  Doubt run(kParser, ReplyHash(empty.data()), false);
  for (std::uint16_t index = 16803; index < 16806; ++index) {
    run.Ask(index, true);
    run.Came(empty, kT0, kT0 + 1ms, true);
    run.Took();
    EXPECT_TRUE(run.EqualRun()) << index;
  }
  run.Ask(16806, true);
  run.Came(FilledReply(5), kT0, kT0 + 2ms, true);
  run.Took();
  EXPECT_FALSE(run.EqualRun());

  Doubt apart(kParser, ReplyHash(FilledReply(9).data()), true);
  apart.Ask(16803, true);
  apart.Came(empty, kT0, kT0 + 1ms, true);
  apart.Took();
  EXPECT_FALSE(apart.EqualRun());
  EXPECT_TRUE(apart.Alone());
}

}  // namespace
}  // namespace records
