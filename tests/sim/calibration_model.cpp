#include "sim/calibration_model.h"

#include <algorithm>
#include <array>

namespace sim {

namespace {

constexpr std::array<CalibratedMeasurement, 11> kCalibrated = {{
    {101, 948, 951},  // grid voltages A, B, C
    {102, 949, 952},
    {103, 950, 953},
    {104, 960, 954},  // output currents A, B, C
    {105, 961, 955},
    {106, 962, 956},
    {133, 963, 0},  // positive and negative bus voltage
    {134, 964, 0},
    {142, 965, 0},  // DC voltage and current
    {143, 966, 0},
    {161, 967, 0},  // DC inductor current
}};

}  // namespace

std::span<const CalibratedMeasurement> CalibratedMeasurements() {
  return kCalibrated;
}

std::optional<CalibratedMeasurement> CalibratedMeasurementOf(std::uint16_t reg) {
  const auto it = std::find_if(kCalibrated.begin(), kCalibrated.end(),
                               [reg](const CalibratedMeasurement& m) { return m.measured == reg; });
  if (it == kCalibrated.end()) return std::nullopt;
  return *it;
}

std::uint16_t CalibratedValue(std::uint16_t plain, std::uint16_t sensor, std::uint16_t inverter) {
  const std::uint64_t divisor = inverter == 0 ? 1000 : inverter;
  const std::uint64_t numerator = std::uint64_t{plain} * sensor;
  const std::uint64_t rounded = (2 * numerator + divisor) / (2 * divisor);
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(rounded, 0xFFFF));
}

}  // namespace sim
