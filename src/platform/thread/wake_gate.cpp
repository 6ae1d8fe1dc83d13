/*
 * Keeps a latched wake flag and a lasting stop flag under one mutex. Waiters block on the
 * condition variable until either flag is set. Only a wake is consumed, so a stop releases every
 * current and later waiter.
 */
#include "platform/thread/wake_gate.h"

namespace platform {

void WakeGate::Wake() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
  }
  m_cv.notify_one();
}

bool WakeGate::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_woken || m_stopped; });
  if (m_stopped) return false;
  m_woken = false;
  return true;
}

WakeGate::WaitResult WakeGate::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // On a timeout the predicate is still false, so no wake is consumed. When both flags are set,
  // the stop wins and the wake stays latched.
  if (!m_cv.wait_for(lock, timeout, [this] { return m_woken || m_stopped; })) {
    return WaitResult::TimedOut;
  }
  if (m_stopped) return WaitResult::Stopped;
  m_woken = false;
  return WaitResult::Woken;
}

bool WakeGate::Pending() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_woken;
}

void WakeGate::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
  }
  m_cv.notify_all();
}

bool WakeGate::Stopped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stopped;
}

}  // namespace platform
