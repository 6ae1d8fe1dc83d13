// The pending-command slot: claims, the queued write and its worker, the release on every path.

#include "pages/pending_command_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread/worker.h"

namespace {

using namespace std::chrono_literals;
using Slot = PendingCommandSlot;

// A converter that records what it is asked to write and answers with `result`.
struct RecordingWriter {
  std::mutex mutex;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
  int result = 0;

  Slot::Writer Fn() {
    return [this](std::uint16_t reg, std::uint16_t value) {
      std::lock_guard lock(mutex);
      writes.emplace_back(reg, value);
      return result;
    };
  }
  std::size_t Count() {
    std::lock_guard lock(mutex);
    return writes.size();
  }
};

const auto kNoReport = [](int) {};

TEST(PendingCommandSlotTest, OfTwoRacingHandlersOneQueuesAndTheOtherIsRefused) {
  Slot slot;
  RecordingWriter writer;
  for (int round = 0; round < 10; ++round) {
    std::latch start(2);
    std::atomic<int> queued{0};
    auto handler = [&](int reg, int value) {
      start.arrive_and_wait();
      if (slot.Queue(reg, value)) queued.fetch_add(1);
    };
    std::thread a(handler, 650, 1);
    std::thread b(handler, 651, 2);
    a.join();
    b.join();
    ASSERT_EQ(queued.load(), 1);
    ASSERT_EQ(slot.pendingOp.load(), Slot::kQueuedWrite);
    // The slot holds one handler's command whole, never a mix of the two.
    const int reg = slot.m_pendingRegister.load();
    EXPECT_EQ(slot.m_pendingValue.load(), reg == 650 ? 1 : 2);
    ASSERT_TRUE(slot.ServeQueuedWrite(writer.Fn(), kNoReport));
  }
  EXPECT_EQ(writer.Count(), 10u);
}

TEST(PendingCommandSlotTest, AQueuedWriteIsTakenByTheWorkersNextPass) {
  Slot slot;
  RecordingWriter writer;
  // A negative value goes out as its 16-bit two's complement.
  ASSERT_TRUE(slot.Queue(135, -123));
  EXPECT_TRUE(slot.ServeQueuedWrite(writer.Fn(), kNoReport));
  EXPECT_FALSE(slot.ServeQueuedWrite(writer.Fn(), kNoReport));
  ASSERT_EQ(writer.Count(), 1u);
  EXPECT_EQ(writer.writes[0], (std::pair<std::uint16_t, std::uint16_t>{135, 0xFF85}));
  EXPECT_TRUE(slot.IsIdle());

  // The same with a worker thread polling at a page's period.
  platform::Worker worker("slot-test", [&](platform::Worker& self) {
    slot.ServeQueuedWrite(writer.Fn(), kNoReport);
    self.Sleep(10ms);
  });
  ASSERT_TRUE(slot.Queue(650, 1));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (writer.Count() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  worker.Stop();
  ASSERT_EQ(writer.Count(), 2u);
  EXPECT_EQ(writer.writes[1], (std::pair<std::uint16_t, std::uint16_t>{650, 1}));
}

TEST(PendingCommandSlotTest, AWaitingWorkerSleepsUntilAWriteIsQueuedAndStopsWhenAsked) {
  Slot slot;
  RecordingWriter writer;
  std::atomic<int> passes{0};
  platform::Worker worker("slot-test", [&](platform::Worker& self) {
    ++passes;
    slot.ServeQueuedWrite(writer.Fn(), kNoReport);
    slot.WaitForQueuedWrite(self);
  });
  slot.ServeWith(&worker);
  // Idle, the worker makes no passes of its own.
  std::this_thread::sleep_for(100ms);
  const int idlePasses = passes.load();
  EXPECT_LE(idlePasses, 2);

  for (int value = 1; value <= 3; ++value) {
    ASSERT_TRUE(slot.Queue(650, value));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!slot.IsIdle() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(writer.Count(), static_cast<std::size_t>(value));
  }
  EXPECT_LE(passes.load(), idlePasses + 3 + 3);

  // A stop ends the wait at once.
  slot.ServeWith(nullptr);
  worker.Stop();
  EXPECT_EQ(writer.writes[2], (std::pair<std::uint16_t, std::uint16_t>{650, 3}));
}

TEST(PendingCommandSlotTest, TheSlotIsHeldUntilTheResultBoxIsClosed) {
  Slot slot;
  RecordingWriter writer;
  writer.result = 4;
  std::promise<void> closed;
  std::shared_future<void> boxClosed = closed.get_future().share();
  std::promise<int> reported;
  ASSERT_TRUE(slot.Queue(650, 1));
  std::thread worker([&] {
    slot.ServeQueuedWrite(writer.Fn(), [&](int result) {
      reported.set_value(result);
      boxClosed.wait();  // the engineer reads the box
    });
  });
  EXPECT_EQ(reported.get_future().get(), 4);

  // While the box is open, every other command is refused and none disturbs the queued one.
  EXPECT_EQ(slot.pendingOp.load(), Slot::kQueuedWrite);
  EXPECT_FALSE(slot.Queue(651, 1));
  const auto start = std::chrono::steady_clock::now();
  Slot::Claim direct = slot.WaitClaim(Slot::kDirect);
  EXPECT_FALSE(direct);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);  // it waited its ~30 ms
  EXPECT_EQ(direct.Write(writer.Fn(), 4007, 1), Slot::kNotClaimed);
  EXPECT_FALSE(slot.TryClaim(Slot::kRefreshing));
  EXPECT_EQ(slot.pendingOp.load(), Slot::kQueuedWrite);
  EXPECT_EQ(slot.m_pendingRegister.load(), 650);
  EXPECT_EQ(slot.m_pendingValue.load(), 1);

  closed.set_value();
  worker.join();
  EXPECT_TRUE(slot.IsIdle());
  EXPECT_EQ(writer.Count(), 1u);  // the refused commands wrote nothing
}

TEST(PendingCommandSlotTest, EveryResultFreesTheSlotAfterItsReport) {
  for (const int code : {0, -1, -2, 1, 2, 3, 4, 0xF0}) {
    SCOPED_TRACE(code);
    Slot slot;
    RecordingWriter writer;
    writer.result = code;
    ASSERT_TRUE(slot.Queue(652, 1));
    int seen = 99;
    int heldDuringReport = -1;
    ASSERT_TRUE(slot.ServeQueuedWrite(writer.Fn(), [&](int result) {
      seen = result;
      heldDuringReport = slot.pendingOp.load();
    }));
    EXPECT_EQ(seen, code);
    EXPECT_EQ(heldDuringReport, Slot::kQueuedWrite);
    EXPECT_TRUE(slot.IsIdle());
  }
}

TEST(PendingCommandSlotTest, TheWorkerLeavesDirectCommandsAndRefreshesAlone) {
  for (const int code : {Slot::kDirect, Slot::kRefreshing}) {
    SCOPED_TRACE(code);
    Slot slot;
    RecordingWriter writer;
    Slot::Claim claim = slot.TryClaim(code);
    ASSERT_TRUE(claim);
    EXPECT_FALSE(slot.ServeQueuedWrite(writer.Fn(), kNoReport));
    EXPECT_EQ(slot.pendingOp.load(), code);
    EXPECT_EQ(writer.Count(), 0u);
  }
}

TEST(PendingCommandSlotTest, AClaimIsGivenBackOnceByItsOwner) {
  Slot slot;
  RecordingWriter writer;
  {
    Slot::Claim direct = slot.WaitClaim(Slot::kDirect);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct.Write(writer.Fn(), 700, 24), 0);
    EXPECT_EQ(slot.m_pendingRegister.load(), 700);
    EXPECT_EQ(slot.m_pendingValue.load(), 24);
    // Moving the claim moves the duty to give it back.
    Slot::Claim moved = std::move(direct);
    EXPECT_FALSE(direct);
    EXPECT_EQ(slot.pendingOp.load(), Slot::kDirect);
  }
  EXPECT_TRUE(slot.IsIdle());

  // A released claim frees nothing a second time: the next owner keeps the slot.
  Slot::Claim refresh = slot.TryClaim(Slot::kRefreshing);
  ASSERT_TRUE(refresh);
  refresh.Release();
  ASSERT_TRUE(slot.Queue(650, 1));
  refresh.Release();
  EXPECT_EQ(slot.pendingOp.load(), Slot::kQueuedWrite);
}

TEST(PendingCommandSlotTest, AWaitingCommandGetsThroughWhenAReadEndsWithinTheWait) {
  Slot slot;
  Slot::Claim read = slot.TryClaim(Slot::kRefreshing);
  ASSERT_TRUE(read);
  std::thread refresh([&] {
    std::this_thread::sleep_for(5ms);
    read.Release();
  });
  // The handler's wait outlasts the read (generously: the whole wait is about 30 ms, here 2 s).
  EXPECT_TRUE(slot.Queue(651, 1, 2000));
  refresh.join();
  EXPECT_EQ(slot.pendingOp.load(), Slot::kQueuedWrite);
}

}  // namespace
