#pragma once

// What the simulated converter was asked, as the control pages' tests look at it.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/simulator.h"

namespace control_test {

// The single-register writes the converter received (refused ones included), in order.
inline std::vector<sim::RequestRecord> Writes(sim::Simulator& converter) {
  std::vector<sim::RequestRecord> writes;
  for (sim::RequestRecord& r : converter.Log().Records()) {
    if (r.function == 6) writes.push_back(std::move(r));
  }
  return writes;
}

// True when the converter was asked to write `reg`.
inline bool WasWritten(sim::Simulator& converter, std::uint16_t reg) {
  const auto writes = Writes(converter);
  return std::any_of(writes.begin(), writes.end(),
                     [&](const sim::RequestRecord& r) { return r.start == reg; });
}

// True when a read of the converter touched `reg`.
inline bool WasRead(sim::Simulator& converter, std::uint16_t reg) {
  const auto records = converter.Log().Records();
  return std::any_of(records.begin(), records.end(), [&](const sim::RequestRecord& r) {
    return r.function == 3 && r.start <= reg && reg < r.start + r.count;
  });
}

}  // namespace control_test
