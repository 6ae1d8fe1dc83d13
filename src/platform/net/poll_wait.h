#pragma once

// Internal to the platform layer (net and serial): not for the system's own code.

namespace platform::detail {

// Waits with poll() until `fd` reports one of `events` (or an error or hang-up), at most
// `timeoutMs` in all and at most `sliceMs` per poll() call; an interrupted call goes on with the
// time that is left. A time-out of 0 or less polls once without waiting. Returns the reported
// events (> 0), 0 when the time is used up, -1 when poll() fails (errno tells why).
int PollWait(int fd, short events, int timeoutMs, int sliceMs);

// As PollWait, but also ends when `wakeFd` becomes readable: then returns kWoken (and nothing
// of `fd`). A negative `wakeFd` is not watched.
inline constexpr int kWoken = -2;
int PollWaitOrWake(int fd, short events, int wakeFd, int timeoutMs, int sliceMs);

}  // namespace platform::detail
