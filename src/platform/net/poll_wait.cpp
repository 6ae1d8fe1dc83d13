/*
 * Waits on one descriptor with poll(), optionally alongside a wake descriptor, until a deadline on
 * the steady clock. PollWait passes -1 as the wake descriptor to PollWaitOrWake, which polls in
 * slices.
 */
#include "platform/net/poll_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform::detail {

int PollWait(int fd, short events, int timeoutMs, int sliceMs) {
  return PollWaitOrWake(fd, events, -1, timeoutMs, sliceMs);
}

int PollWaitOrWake(int fd, short events, int wakeFd, int timeoutMs, int sliceMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  const int slice = std::max(sliceMs, 1);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // Each call waits for the time left, rounded up and capped at the slice. For example, 2500 ms
    // left with a 1000 ms slice gives waits of 1000, 1000 and 500. A passed deadline gives 0,
    // which is one look.
    const int wait = static_cast<int>(std::clamp<long long>(left.count(), 0, slice));
    pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
    const int r = poll(p, wakeFd >= 0 ? 2 : 1, wait);
    // The wake entry is checked first, so a wake that arrives together with events on `fd` still
    // returns kWoken.
    if (r > 0 && p[1].revents != 0) return kWoken;
    if (r > 0) return p[0].revents;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0 && Clock::now() >= deadline) return 0;
  }
}

}  // namespace platform::detail
