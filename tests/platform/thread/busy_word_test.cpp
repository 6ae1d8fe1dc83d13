/*
 * Checks TakeBusyWord, which claims an atomic word by storing the given value, but only while the
 * word reads zero. Its count is how many sleeps, 10 ms each by default, it may spend waiting for
 * the holder to clear the word. It returns false and leaves the word unchanged when the sleeps run
 * out or the optional StopFlag is requested. A count of zero still claims a free word, and of two
 * racing takers exactly one wins.
 */
#include "platform/thread/busy_word.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <thread>

using namespace std::chrono_literals;
using platform::TakeBusyWord;

namespace {

TEST(TakeBusyWord, AFreeWordIsTakenAtOnceWithTheGivenValue) {
  std::atomic<std::uint8_t> slot{0};
  EXPECT_TRUE(TakeBusyWord<std::uint8_t>(slot, 0, 6));
  EXPECT_EQ(slot.load(), 6);
}

TEST(TakeBusyWord, IsTakenWhenTheHolderLetsGoWithinTheCount) {
  std::atomic<int> word{5};
  std::thread holder([&] {
    std::this_thread::sleep_for(30ms);
    word.store(0);
  });
  // 200 sleeps of 10 ms leave the holder ample time to let go.
  EXPECT_TRUE(TakeBusyWord(word, 200, 3));
  holder.join();
  EXPECT_EQ(word.load(), 3);
}

TEST(TakeBusyWord, GivesUpAfterItsSleepsAndLeavesTheWordAlone) {
  std::atomic<int> word{5};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TakeBusyWord(word, 3, 1));
  // Three sleeps of the default 10 ms give this lower bound on the time spent before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  EXPECT_EQ(word.load(), 5);
}

TEST(TakeBusyWord, AStopEndsTheWaitAtOnceWithoutTheWord) {
  std::atomic<int> word{5};
  platform::StopFlag stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.Request();
  });
  const auto start = std::chrono::steady_clock::now();
  // 2000 sleeps of 10 ms: 20 s without the stop.
  EXPECT_FALSE(TakeBusyWord(word, 2000, 1, 10ms, &stop));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(word.load(), 5);
  // Once stopped, not even a free word is taken.
  std::atomic<int> free{0};
  EXPECT_FALSE(TakeBusyWord(free, 10, 1, 10ms, &stop));
  EXPECT_EQ(free.load(), 0);
}

TEST(TakeBusyWord, OfTwoRacingTakersExactlyOneWins) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> word{0};
    std::atomic<int> wins{0};
    // The latch releases both takers together so that their attempts overlap; 200 rounds give a
    // lost race many chances to show.
    std::latch start(2);
    auto taker = [&](int id) {
      start.arrive_and_wait();
      if (TakeBusyWord(word, 0, id)) ++wins;
    };
    std::thread a(taker, 1);
    std::thread b(taker, 2);
    a.join();
    b.join();
    ASSERT_EQ(wins.load(), 1) << "round " << round;
    ASSERT_TRUE(word.load() == 1 || word.load() == 2);
  }
}

}  // namespace
