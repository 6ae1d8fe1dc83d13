#pragma once

#include <cerrno>

// Internal to platform::net: how its calls record the calling thread's last error.

namespace platform::net::detail {

// Records `errnoValue` (as its Winsock number) as the calling thread's last error.
void SetLastErrno(int errnoValue);

// Records the current errno and gives `result`, so that a failing call ends in one statement.
template <typename T>
T FailWithErrno(T result) {
  SetLastErrno(errno);
  return result;
}

}  // namespace platform::net::detail
