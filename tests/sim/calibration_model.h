#pragma once

// How the simulated converter's measurements answer its calibration coefficients (registers
// 948 to 967, a gain times 1000), so that a calibration can be seen to converge or not.
//
// A calibrated measurement reads as its plain value (what a test Set, which is what it reads
// with every coefficient at 1000) times its sensor's coefficient / 1000: a sensor coefficient
// written from 1000 to 1013 makes it read 1.3 % more. The phase voltages and currents
// (registers 101 to 106) also answer the inverter's coefficients (951 to 956) the other way:
// the inverter regulates its output by them, so a larger one brings the phase voltage or
// current that it makes down in the same proportion.

#include <cstdint>
#include <optional>
#include <span>

namespace sim {

struct CalibratedMeasurement {
  std::uint16_t measured;
  std::uint16_t sensor;    // coefficient register of its sensor
  std::uint16_t inverter;  // coefficient register of the inverter's regulation, 0 for none
};

// Every calibrated measurement, in register order.
std::span<const CalibratedMeasurement> CalibratedMeasurements();
// The entry of `reg`, or nullopt for a register that no coefficient moves.
std::optional<CalibratedMeasurement> CalibratedMeasurementOf(std::uint16_t reg);

// What a measurement of plain value `plain` reads under a sensor coefficient `sensor` and an
// inverter coefficient `inverter` (1000 for a measurement without one): plain × sensor /
// inverter, rounded to the nearest unit and kept within 16 bits. An inverter coefficient of 0
// regulates nothing and counts as 1000.
std::uint16_t CalibratedValue(std::uint16_t plain, std::uint16_t sensor, std::uint16_t inverter);

}  // namespace sim
