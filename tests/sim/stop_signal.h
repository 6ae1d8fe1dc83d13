#pragma once

// A latched stop request that the simulator's threads can poll() on next to their sockets and
// terminals, and sleep on, so that stopping never waits out a delay.

#include <atomic>
#include <chrono>

namespace sim {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void Raise();
  bool Raised() const { return m_raised.load(std::memory_order_acquire); }
  // Readable once raised.
  int Fd() const { return m_fd; }
  // Sleeps for `duration`; false when the signal was raised before or during it.
  bool Sleep(std::chrono::milliseconds duration) const;

 private:
  int m_fd = -1;
  std::atomic<bool> m_raised{false};
};

}  // namespace sim
