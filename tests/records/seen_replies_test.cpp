// What the download has seen: every run of 209 bytes of the connection's stream that passes the
// reply check is known, with when it came last, wherever it lay among the bytes read.

#include "records/seen_replies.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "records/block_replies.h"
#include "records/record_block.h"

namespace records {
namespace {

using Clock = SeenReplies::Clock;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

using records_test::kT0;

// An alarm block reply whose data bytes all hold `fill`.
Bytes Reply(std::uint8_t fill) {
  const ReplyBytes reply =
      records_test::FilledReply(fill, static_cast<std::uint8_t>(RecordKind::Alarm));
  return Bytes(reply.begin(), reply.end());
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST(SeenRepliesTest, AReplyIsSeenWithTheTimeItCameLast) {
  SeenReplies seen(RecordKind::Alarm);
  const Bytes a = Reply(1);
  EXPECT_FALSE(seen.LastSeen(a.data()));
  seen.Note(a, kT0);
  EXPECT_EQ(seen.LastSeen(a.data()), kT0);
  seen.Note(Reply(2), kT0 + 1ms);
  seen.Note(a, kT0 + 2ms);
  EXPECT_EQ(seen.LastSeen(a.data()), kT0 + 2ms);
  EXPECT_EQ(seen.LastSeen(Reply(2).data()), kT0 + 1ms);
  EXPECT_FALSE(seen.LastSeen(Reply(3).data()));
}

// Behind noise, split over two reads, or with another transaction id: a reply is seen all the
// same; bytes that fail the check are none.
TEST(SeenRepliesTest, AReplyOutOfStepIsSeenToo) {
  SeenReplies seen(RecordKind::Alarm);
  const Bytes behindNoise = Joined({Bytes{0x11, 0x22, 0x33}, Reply(4)});
  seen.Note(behindNoise, kT0);
  EXPECT_EQ(seen.LastSeen(Reply(4).data()), kT0);

  const Bytes split = Reply(5);
  seen.Note({split.data(), 100}, kT0);
  EXPECT_FALSE(seen.LastSeen(split.data()));
  seen.Note({split.data() + 100, split.size() - 100}, kT0 + 1ms);
  EXPECT_EQ(seen.LastSeen(split.data()), kT0 + 1ms);

  Bytes otherId = Reply(6);
  otherId[1] = 0x63;
  seen.Note(otherId, kT0);
  EXPECT_TRUE(seen.LastSeen(otherId.data()));

  Bytes noCount = Reply(7);
  noCount[8] = 0;
  seen.Note(noCount, kT0);
  EXPECT_FALSE(seen.LastSeen(noCount.data()));
}

// A reply never runs on from one connection into the next.
TEST(SeenRepliesTest, ANewConnectionStartsItsStreamAfresh) {
  SeenReplies seen(RecordKind::Alarm);
  const Bytes a = Reply(8);
  seen.Note({a.data(), 100}, kT0);
  seen.NewConnection();
  seen.Note({a.data() + 100, a.size() - 100}, kT0);
  EXPECT_FALSE(seen.LastSeen(a.data()));
}

}  // namespace
}  // namespace records
