/*
 * Checks WakeGate, a single pending-wake flag with a permanent stop. Wake sets the flag and the
 * next Wait or WaitFor consumes it, so wakes do not queue. Wait returns true when woken and false
 * once stopped, and WaitFor reports Woken, TimedOut or Stopped. Stop releases every current
 * waiter, and from then on waits return at once even after another Wake.
 */
#include "platform/thread/wake_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/wait_until.h"

using namespace std::chrono_literals;
using platform::WakeGate;
using Result = WakeGate::WaitResult;

namespace {

TEST(WakeGate, AWakeBeforeTheWaitIsKept) {
  WakeGate gate;
  EXPECT_FALSE(gate.Pending());
  gate.Wake();
  EXPECT_TRUE(gate.Pending());
  EXPECT_TRUE(gate.Wait());
  EXPECT_FALSE(gate.Pending());
}

TEST(WakeGate, SeveralWakesBeforeOneWaitCountAsOne) {
  WakeGate gate;
  gate.Wake();
  gate.Wake();
  gate.Wake();
  EXPECT_EQ(gate.WaitFor(0ms), Result::Woken);
  EXPECT_EQ(gate.WaitFor(20ms), Result::TimedOut);
}

TEST(WakeGate, WaitForGivesUpAfterItsBound) {
  WakeGate gate;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(gate.WaitFor(30ms), Result::TimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(WakeGate, AWakeFromAnotherThreadReleasesTheWaiter) {
  WakeGate gate;
  std::atomic<int> woken{0};
  std::thread waiter([&] {
    while (gate.Wait()) ++woken;
  });
  gate.Wake();
  ASSERT_TRUE(test::WaitUntil([&] { return woken.load() == 1; }, 5s));
  gate.Wake();
  ASSERT_TRUE(test::WaitUntil([&] { return woken.load() == 2; }, 5s));
  gate.Stop();
  waiter.join();
  EXPECT_EQ(woken.load(), 2);
}

TEST(WakeGate, StopReleasesEveryWaiterForGood) {
  WakeGate gate;
  std::atomic<int> released{0};
  // Each thread adds 1 for the expected result and 100 otherwise, so a total of 2 means both
  // waiters saw the stop.
  std::thread a([&] { released += gate.Wait() ? 100 : 1; });
  std::thread b(
      [&] { released += gate.WaitFor(std::chrono::hours(1)) == Result::Stopped ? 1 : 100; });
  gate.Stop();
  a.join();
  b.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_TRUE(gate.Stopped());

  gate.Wake();  // a wake after the stop does not reopen the gate
  EXPECT_FALSE(gate.Wait());
  EXPECT_EQ(gate.WaitFor(1ms), Result::Stopped);
}

}  // namespace
