// What came besides the replies taken: split into whole replies, each with the time its last byte
// came, unless any part is no reply.

#include "records/arrivals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "records/block_replies.h"

namespace records {
namespace {

using records_test::FilledReply;
using records_test::kT0;

using Clock = Arrivals::Clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

TEST(ArrivalsTest, WholeRepliesComeInOrderWithTheTimeTheirLastByteCame) {
  const ReplyBytes a = FilledReply(1);
  const ReplyBytes b = FilledReply(2, 0x63);  // another id is still a reply
  Arrivals came;
  EXPECT_TRUE(came.Empty());
  came.Add({a.data(), 150}, kT0);
  came.Add({a.data() + 150, a.size() - 150}, kT0 + 1ms);
  came.Add(b, kT0 + 2ms);
  came.Add(a, kT0 + 3ms);
  const auto replies = came.WholeReplies(RecordKind::Analog);
  ASSERT_TRUE(replies);
  ASSERT_EQ(replies->size(), 3u);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), (*replies)[0].bytes));
  EXPECT_EQ((*replies)[0].at, kT0 + 1ms);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), (*replies)[1].bytes));
  EXPECT_EQ((*replies)[1].at, kT0 + 2ms);
  EXPECT_EQ((*replies)[2].at, kT0 + 3ms);
  EXPECT_EQ(came.Count(a), 2u);
  EXPECT_EQ(came.Count(b), 1u);
  EXPECT_EQ(came.Count(FilledReply(3)), 0u);
}

TEST(ArrivalsTest, BytesThatAreNoWholeRepliesAreOutOfStep) {
  const ReplyBytes a = FilledReply(1);
  Arrivals part;
  part.Add({a.data(), 100}, kT0);
  EXPECT_FALSE(part.WholeReplies(RecordKind::Analog));

  Arrivals noise;
  noise.Add(Bytes{1, 2, 3}, kT0);
  noise.Add({a.data(), a.size() - 3}, kT0);
  EXPECT_FALSE(noise.WholeReplies(RecordKind::Analog));
  EXPECT_EQ(noise.Count(a), 0u);

  ReplyBytes noReply = a;
  noReply[7] = 3;  // another function
  Arrivals wrong;
  wrong.Add(noReply, kT0);
  EXPECT_FALSE(wrong.WholeReplies(RecordKind::Analog));
}

}  // namespace
}  // namespace records
