#include "platform/thread/stop_flag.h"

namespace platform {

void StopFlag::Request() {
  {
    // Taken so that a sleeper between its check and its wait cannot miss the notify.
    std::lock_guard lock(m_mutex);
    m_requested.store(true, std::memory_order_release);
  }
  m_cv.notify_all();
}

bool StopFlag::SleepUntil(Clock::time_point deadline) const {
  std::unique_lock lock(m_mutex);
  return !m_cv.wait_until(lock, deadline, [this] { return Requested(); });
}

}  // namespace platform
