#pragma once

#include <array>
#include <cstdint>
#include <optional>

// The arithmetic of the settings page's calibration. A coefficient is a gain times 1000 held in
// one 16-bit register of the converter; every computation is done in single precision and cut
// toward zero, as the converter's own tools do, and a result that the register cannot hold is
// no coefficient (nullopt) rather than a wrapped one.
namespace calibration {

inline constexpr std::uint16_t kUnity = 1000;

// The converter's coefficient registers, 948 to 967.
inline constexpr std::uint16_t kFirstCoefficientRegister = 948;
inline constexpr std::uint16_t kCoefficientRegisters = 20;
bool IsCoefficientRegister(std::uint16_t reg);

// The reference calibration: the coefficient `c` scaled by what the instrument measured
// (`actual`) over what the converter showed (`shown`). nullopt for a shown value of 0 and for
// results outside 0..65535.
std::optional<std::uint16_t> ReferenceCoefficient(int actual, int shown, std::uint16_t c);

// One correction of the inverter calibration: the mean of `c` scaled by measured / reference
// and 1000, moved `step` further from 1000 (up when the mean is 1000 or more, else down).
// nullopt for a reference of 0 and for results outside 0..65535.
std::optional<std::uint16_t> CorrectedCoefficient(std::uint16_t reference, std::uint16_t measured,
                                                  std::uint16_t c, std::uint16_t step);

// |a - b|, at most 65535.
std::uint16_t Deviation(std::int32_t a, std::int32_t b);

// True when `value` lies within `percent` % of `around` (either way, the bound included). Of a
// positive `around`, 0 never does.
bool WithinPercent(std::int32_t value, std::int32_t around, int percent);

// How far (in percent) a coefficient may lie from 1000. A gain beyond it calibrates no sensor:
// it comes from a reading of 0, a register that held 0 or a mistyped value, and would falsify
// the quantity from then on.
inline constexpr int kBoundPercent = 20;
// True when the coefficient `c` lies within kBoundPercent of 1000 (800 to 1200, both included).
bool WithinBound(std::int32_t c);

// The phase (0 A, 1 B, 2 C) whose deviation is largest; a tie goes to the later phase.
int WorstPhase(const std::array<std::uint16_t, 3>& deviations);

}  // namespace calibration
