/*
 * Checks StopFlag. SleepFor and SleepUntil return true after the full wait and false when Request
 * comes from another thread during the sleep. The request is permanent, so a sleep begun after it
 * returns false at once.
 */
#include "platform/thread/stop_flag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using platform::StopFlag;

namespace {

TEST(StopFlag, ASleepRunsItsCourseWhenNoStopComes) {
  StopFlag stop;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop.SleepFor(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  EXPECT_FALSE(stop.Requested());
}

TEST(StopFlag, AStopFromAnotherThreadEndsEverySleepAtOnceAndForGood) {
  StopFlag stop;
  bool first = true;
  bool second = true;
  std::jthread a([&] { first = stop.SleepFor(30s); });
  std::jthread b([&] { second = stop.SleepUntil(std::chrono::steady_clock::now() + 30s); });
  // The pause gives both threads time to enter their 30 s sleeps before the request.
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  stop.Request();
  a.join();
  b.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // not the 30 s
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(stop.Requested());
  EXPECT_FALSE(stop.SleepFor(30s));  // a sleep after the stop does not begin
}

}  // namespace
