#pragma once

// How the simulated converter's measurements answer its calibration coefficients (registers
// 948 to 967, a gain times 1000), so that a calibration can be seen to converge or not.
//
// A measurement follows its sensor's coefficient as a gain: written from 1000 to 1013, the
// shown value grows by 1.3 %. The inverter's voltage and current coefficients (951 to 956) act
// the other way: the inverter regulates its output by them, so a larger coefficient brings the
// phase voltage or current that it makes down in the same proportion. Only writes over Modbus
// move the measurements; a test's Set gives a measurement as it reads under the coefficients of
// the moment.

#include <cstdint>
#include <span>

namespace sim {

struct CoefficientFollower {
  std::uint16_t coefficient;
  std::uint16_t measured;
  bool inverse;  // the measurement moves against the coefficient
};

// Every measurement that follows a coefficient.
std::span<const CoefficientFollower> CalibrationFollowers();

// `measured` after its coefficient went from `from` to `to`, rounded to the nearest unit and
// kept within 16 bits; unchanged when either coefficient is 0.
std::uint16_t Rescaled(std::uint16_t measured, std::uint16_t from, std::uint16_t to, bool inverse);

}  // namespace sim
