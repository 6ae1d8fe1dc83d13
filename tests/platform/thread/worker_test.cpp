/*
 * Checks Worker, which starts a named thread at construction and calls its pass function over and
 * over, handing the pass its Worker so it can sleep, wait for a wake or stop itself. Stop asks for
 * the end, cuts short a Sleep or WaitWake in progress, and waits for the thread unless it is
 * called from that thread. No pass starts once a stop is requested. The system thread name keeps
 * at most 15 bytes, while Name() keeps the full string.
 */
#include "platform/thread/worker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "support/wait_until.h"

using namespace std::chrono_literals;
using platform::Worker;

namespace {

TEST(Worker, RunsItsPassAgainAndAgainUntilStopped) {
  std::atomic<int> passes{0};
  Worker worker("loop", [&](Worker& self) {
    ++passes;
    self.Sleep(1ms);
  });
  ASSERT_TRUE(test::WaitUntil([&] { return passes.load() >= 3; }, 5s));
  worker.Stop();
  // Stop has waited for the pass in progress, so the count must not grow during the 20 ms pause.
  const int atStop = passes.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(passes.load(), atStop);
  EXPECT_TRUE(worker.StopRequested());
}

struct NameCase {
  const char* given;
  const char* shown;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.given;
}

class WorkerName : public testing::TestWithParam<NameCase> {};

TEST_P(WorkerName, ThreadCarriesAtMostFifteenBytesOfTheName) {
  std::mutex mutex;
  std::string seen;
  std::atomic<bool> done{false};
  Worker worker(GetParam().given, [&](Worker& self) {
    // Linux keeps at most 16 bytes of thread name, counting the terminating zero, so
    // 'settings-refresh-worker' shows as its first 15 bytes.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
      std::lock_guard<std::mutex> lock(mutex);
      seen = name;
    }
    done = true;
    // Ends the loop after this one pass, so the name is read once.
    self.RequestStop();
  });
  ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }, 5s));
  worker.Stop();
  EXPECT_EQ(seen, GetParam().shown);
  EXPECT_EQ(worker.Name(), GetParam().given);
}

INSTANTIATE_TEST_SUITE_P(Names, WorkerName,
                         testing::Values(NameCase{"poll", "poll"},
                                         NameCase{"exactly15-bytes", "exactly15-bytes"},
                                         NameCase{"settings-refresh-worker", "settings-refres"}));

TEST(Worker, SleepRunsItsCourseWhenNoStopComes) {
  std::atomic<int> result{-1};
  Worker worker("sleeper", [&](Worker& self) {
    result = self.Sleep(10ms) ? 1 : 0;
    self.RequestStop();
  });
  ASSERT_TRUE(test::WaitUntil([&] { return result.load() != -1; }, 5s));
  EXPECT_EQ(result.load(), 1);
}

TEST(Worker, StopCutsALongSleepShort) {
  std::atomic<bool> sleeping{false};
  std::atomic<int> result{-1};
  Worker worker("sleeper", [&](Worker& self) {
    sleeping = true;
    result = self.Sleep(std::chrono::hours(1)) ? 1 : 0;
  });
  ASSERT_TRUE(test::WaitUntil([&] { return sleeping.load(); }, 5s));
  worker.Stop();  // would hang for an hour if the sleep were not cut short
  EXPECT_EQ(result.load(), 0);
}

TEST(Worker, StopIsSafeTwiceAndFromSeveralThreads) {
  // The pass sleeps for an hour, so each of the two racing Stop calls, and the third one after
  // them, must cut that sleep short and cope with a thread that another call has already ended.
  Worker worker("idle", [](Worker& self) { self.Sleep(std::chrono::hours(1)); });
  std::thread a([&] { worker.Stop(); });
  std::thread b([&] { worker.Stop(); });
  a.join();
  b.join();
  worker.Stop();
  EXPECT_TRUE(worker.StopRequested());
}

TEST(Worker, StopCalledFromItsOwnPassOnlyRequestsIt) {
  std::atomic<int> passes{0};
  std::atomic<bool> wasCurrent{false};
  {
    Worker worker("self-stop", [&](Worker& self) {
      ++passes;
      wasCurrent = self.IsCurrentThread();
      self.Stop();  // must return: a thread cannot join itself
    });
    ASSERT_TRUE(test::WaitUntil([&] { return passes.load() > 0; }, 5s));
    EXPECT_FALSE(worker.IsCurrentThread());
  }  // the destructor joins
  EXPECT_EQ(passes.load(), 1);
  EXPECT_TRUE(wasCurrent.load());
}

TEST(Worker, WakeHandsAJobToAWaitingWorkerAndStopReleasesIt) {
  std::atomic<int> jobs{0};
  Worker worker("one-shot", [&](Worker& self) {
    // WaitWake returns false once the gate is stopped, and the pass then returns without a job;
    // each true return counts as one job.
    if (!self.WaitWake()) return;
    ++jobs;
  });
  worker.Wake();
  ASSERT_TRUE(test::WaitUntil([&] { return jobs.load() == 1; }, 5s));
  worker.Wake();
  ASSERT_TRUE(test::WaitUntil([&] { return jobs.load() == 2; }, 5s));
  worker.Stop();  // the worker is blocked in WaitWake(): the stop must release it
  // Stop has stopped the worker's gate, which is what let the blocked WaitWake return.
  EXPECT_TRUE(worker.Gate().Stopped());
  EXPECT_EQ(jobs.load(), 2);
}

}  // namespace
