#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// A latched wake-up in place of suspending and resuming a thread: a Wake() that comes before
// the Wait() is kept, so a job handed to a sleeping worker is never lost. Several wakes before
// one wait count as one. Stop() releases every waiter for good.
class WakeGate {
 public:
  enum class WaitResult { Woken, TimedOut, Stopped };

  void Wake();
  // Blocks until woken (consuming the wake) or stopped; false when stopped.
  bool Wait();
  // As Wait(), but gives up after `timeout`.
  WaitResult WaitFor(std::chrono::milliseconds timeout);
  // True when a wake is latched and not yet consumed.
  bool Pending() const;

  void Stop();
  bool Stopped() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_woken = false;
  bool m_stopped = false;
};

}  // namespace platform
