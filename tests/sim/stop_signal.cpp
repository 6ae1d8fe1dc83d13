/*
 * Raise latches an atomic flag and writes to a nonblocking eventfd, making Fd() readable for
 * pollers; Sleep polls that descriptor until its deadline, returning early once the flag is set.
 */
#include "sim/stop_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace sim {

StopSignal::StopSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (m_fd >= 0) close(m_fd);
}

void StopSignal::Raise() {
  // Set before the write, so a thread woken by the descriptor already sees Raised().
  m_raised.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  if (m_fd >= 0) {
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
  }
}

bool StopSignal::Sleep(std::chrono::milliseconds duration) const {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (!Raised()) {
    // Rounding up keeps a sub-millisecond remainder from becoming a zero-wait poll.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return !Raised();
  }
  return false;
}

}  // namespace sim
