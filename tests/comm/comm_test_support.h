#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace comm::testing {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace comm::testing
