#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test {

// Checks `condition` every `step` until it holds or `timeout` has passed; true when it held.
// The condition is checked once more at the deadline so that a slow step never loses it.
inline bool WaitUntil(std::function<bool()> condition, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  return condition();
}

}  // namespace test
