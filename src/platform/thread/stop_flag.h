#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A stop that is requested once and for good, and that every sleep taken on it waits for as
// well: a sleeper wakes the moment the stop comes, never after its whole time. Thread-safe.
class StopFlag {
 public:
  using Clock = std::chrono::steady_clock;

  void Request();
  bool Requested() const { return m_requested.load(std::memory_order_acquire); }

  // Sleep until `deadline` (or for `duration`); false when the stop came before or during it.
  bool SleepUntil(Clock::time_point deadline) const;
  bool SleepFor(std::chrono::milliseconds duration) const {
    return SleepUntil(Clock::now() + duration);
  }

 private:
  std::atomic<bool> m_requested{false};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_cv;
};

}  // namespace platform
