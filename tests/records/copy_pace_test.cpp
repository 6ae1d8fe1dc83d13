// How long the reader lets the line run after a reply: for the reply's copy once the line has
// shown that it repeats, and for an answer that a copy taken may have pushed back.

#include "records/copy_pace.h"

#include <gtest/gtest.h>

#include <chrono>

#include "records/block_replies.h"
namespace records {
namespace {

using Clock = CopyPace::Clock;
using records_test::FilledReply;
using records_test::kT0;
using namespace std::chrono_literals;

// One request and the reply taken for it, `took` after it.
void Exchange(CopyPace& pace, Clock::time_point asked, const ReplyBytes& reply,
              Clock::duration took, bool mayBeCopy = false, bool doubtBegins = false) {
  pace.Asked(asked);
  pace.Took(reply, asked + took, mayBeCopy, doubtBegins);
}

// A line repeats once replies beyond the answers have come after two requests, or of two replies;
// one stray copy, even twice over, is no such line.
TEST(CopyPaceTest, ALineIsNotPacedUntilItRepeats) {
  CopyPace pace;
  const Arrivals nothing;
  Exchange(pace, kT0, FilledReply(1), 1ms);
  EXPECT_EQ(pace.WaitUntil(nothing), kT0 + 1ms);
  pace.ExtraCame(7);
  pace.CopyCame(5ms);
  pace.ExtraCame(7);
  pace.CopyCame(6ms);
  EXPECT_FALSE(pace.Repeats());
  Exchange(pace, kT0 + 10ms, FilledReply(2), 1ms);
  EXPECT_EQ(pace.WaitUntil(nothing), kT0 + 11ms);

  CopyPace afterTwoRequests = pace;
  afterTwoRequests.ExtraCame(7);
  EXPECT_TRUE(afterTwoRequests.Repeats());
  EXPECT_EQ(afterTwoRequests.WaitUntil(nothing), kT0 + 11ms + 6ms * 3 / 2 + CopyPace::kPaceMargin);

  CopyPace ofTwoReplies;
  ofTwoReplies.Asked(kT0);
  ofTwoReplies.ExtraCame(7);
  ofTwoReplies.ExtraCame(8);
  EXPECT_TRUE(ofTwoReplies.Repeats());
}

// The wait for a copy: half as long again as the latest copy came, and the margin; it ends as
// the copy comes. A copy later than any wait catches ends the waiting, one in time brings it back.
TEST(CopyPaceTest, TheCopyIsWaitedForAsLongAsCopiesComeLate) {
  CopyPace pace;
  Exchange(pace, kT0, FilledReply(1), 1ms);
  pace.ExtraCame(7);
  Exchange(pace, kT0 + 2ms, FilledReply(2), 1ms);
  pace.ExtraCame(7);
  pace.CopyCame(20ms);
  pace.CopyCame(4ms);
  const ReplyBytes taken = FilledReply(3);
  Exchange(pace, kT0 + 100ms, taken, 1ms);
  const Clock::time_point takenAt = kT0 + 101ms;
  const Arrivals nothing;
  EXPECT_EQ(pace.WaitUntil(nothing), takenAt + 20ms * 3 / 2 + CopyPace::kPaceMargin);
  Arrivals copy;
  copy.Add(taken, takenAt + 3ms);
  EXPECT_EQ(pace.WaitUntil(copy), takenAt);

  pace.CopyCame(150ms);  // a wait of 235 ms: more than the longest
  EXPECT_EQ(pace.WaitUntil(nothing), takenAt);
  pace.CopyCame(30ms);
  EXPECT_EQ(pace.WaitUntil(nothing), takenAt + 30ms * 3 / 2 + CopyPace::kPaceMargin);
}

// A reply taken that may be a copy, on a line that repeats: the answer it pushed back is waited
// for, twice as long as an answer has taken and the margin, at most the longest wait; anything
// but the reply's own copy ends the wait.
TEST(CopyPaceTest, AnAnswerPushedBackIsWaitedForAsLongAsAnswersTake) {
  CopyPace pace;
  Exchange(pace, kT0 - 20ms, FilledReply(9), 1ms);
  pace.ExtraCame(7);
  pace.ExtraCame(8);
  pace.CopyCame(0ms);
  pace.AnswerCame(3ms);
  pace.AnswerCame(7ms);
  const ReplyBytes taken = FilledReply(1);
  Exchange(pace, kT0, taken, 1ms, true);
  const Clock::time_point hidden = kT0 + 2 * 7ms + CopyPace::kPaceMargin;
  const Arrivals nothing;
  EXPECT_EQ(pace.WaitUntil(nothing), hidden);
  Arrivals itsCopy;
  itsCopy.Add(taken, kT0 + 2ms);
  EXPECT_EQ(pace.WaitUntil(itsCopy), hidden);
  Arrivals another;
  another.Add(FilledReply(2), kT0 + 2ms);
  EXPECT_EQ(pace.WaitUntil(another), kT0 + 1ms + CopyPace::kPaceMargin);

  pace.AnswerCame(900ms);
  Exchange(pace, kT0, taken, 1ms, true);
  EXPECT_EQ(pace.WaitUntil(nothing), kT0 + CopyPace::kMostPace);
}

// On a line not known to repeat, the first doubt of a download gives the line the longest wait
// to show copies; a later doubt waits as long as answers take, a reply in doubt later on not.
TEST(CopyPaceTest, TheFirstDoubtWaitsForCopiesOnALineNotKnownToRepeat) {
  CopyPace pace;
  pace.AnswerCame(4ms);
  const Arrivals nothing;
  Exchange(pace, kT0, FilledReply(1), 1ms, true, true);
  EXPECT_EQ(pace.WaitUntil(nothing), kT0 + CopyPace::kMostPace);
  Arrivals copy;
  copy.Add(FilledReply(5), kT0 + 60ms);
  EXPECT_EQ(pace.WaitUntil(copy), kT0 + 1ms);
  Exchange(pace, kT0 + 100ms, FilledReply(2), 1ms, true, false);
  EXPECT_EQ(pace.WaitUntil(nothing), kT0 + 101ms);
  Exchange(pace, kT0 + 200ms, FilledReply(3), 1ms, true, true);
  EXPECT_EQ(pace.WaitUntil(nothing), kT0 + 200ms + 2 * 4ms + CopyPace::kPaceMargin);
}

}  // namespace
}  // namespace records
