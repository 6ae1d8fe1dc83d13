/*
 * Appends request records under one mutex and wakes every thread waiting in WaitFor; Records
 * returns a copy, so a test can inspect it while the simulator keeps adding.
 */
#include "sim/request_log.h"

#include <utility>

namespace sim {

void RequestLog::Add(RequestRecord record) {
  {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
  }
  m_added.notify_all();
}

std::vector<RequestRecord> RequestLog::Records() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

std::size_t RequestLog::Size() const {
  std::lock_guard lock(m_mutex);
  return m_records.size();
}

void RequestLog::Clear() {
  std::lock_guard lock(m_mutex);
  m_records.clear();
}

bool RequestLog::WaitFor(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  // The predicate makes a spurious wakeup harmless and returns at once when enough records are
  // already there.
  return m_added.wait_for(lock, timeout, [&] { return m_records.size() >= n; });
}

}  // namespace sim
