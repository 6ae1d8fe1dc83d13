#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace comm::testing {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

inline long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Line noise as a test wants it: `pattern` over and over, cut at `length` bytes.
inline Bytes NoiseOf(const Bytes& pattern, std::size_t length) {
  Bytes noise(length);
  for (std::size_t i = 0; i < length; ++i) noise[i] = pattern[i % pattern.size()];
  return noise;
}

// How many bytes a line at `baud` carries in `ms` milliseconds (a start bit, eight data bits and a
// stop bit a byte).
inline std::size_t LineBytesIn(int ms, int baud) {
  return static_cast<std::size_t>(ms) * static_cast<std::size_t>(baud) / 10 / 1000;
}

}  // namespace comm::testing
