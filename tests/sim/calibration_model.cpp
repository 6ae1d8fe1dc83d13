#include "sim/calibration_model.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

constexpr std::array<CoefficientFollower, 17> kFollowers = {{
    // sensors: grid voltages, output currents, bus, DC and inductor readings
    {948, 101, false},
    {949, 102, false},
    {950, 103, false},
    {960, 104, false},
    {961, 105, false},
    {962, 106, false},
    {963, 133, false},
    {964, 134, false},
    {965, 142, false},
    {966, 143, false},
    {967, 161, false},
    // the inverter's regulation of its phase voltages and currents
    {951, 101, true},
    {952, 102, true},
    {953, 103, true},
    {954, 104, true},
    {955, 105, true},
    {956, 106, true},
}};

}  // namespace

std::span<const CoefficientFollower> CalibrationFollowers() {
  return kFollowers;
}

std::uint16_t Rescaled(std::uint16_t measured, std::uint16_t from, std::uint16_t to, bool inverse) {
  if (from == 0 || to == 0) return measured;
  const std::uint64_t numerator = std::uint64_t{measured} * (inverse ? from : to);
  const std::uint64_t denominator = inverse ? to : from;
  const std::uint64_t rounded = (2 * numerator + denominator) / (2 * denominator);
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(rounded, 0xFFFF));
}

}  // namespace sim
