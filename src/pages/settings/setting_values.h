#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The values that the settings page derives from what the engineer types and from what it reads.

// The serial number over its two registers: 700 holds n / 100000, 701 holds n % 100000.
struct SerialNumberParts {
  std::uint16_t high = 0;  // register 700
  std::uint16_t low = 0;   // register 701
};

// Splits a typed serial number. Blanks around it are skipped, a '+' or '-' may lead. nullopt
// for a text that is not wholly a whole number (an empty one included), and for a number the
// two registers cannot hold as typed: a negative one, one whose last five digits exceed 65535,
// or one above 65535 × 100000 + 65535.
std::optional<SerialNumberParts> SplitSerialNumber(std::string_view text);

// The serial number as the page shows it: 100000 × high + low, both unsigned, so that a number
// comes back as it was typed (3 and 123 show "300123").
std::string SerialNumberText(std::uint16_t high, std::uint16_t low);

// The rated line voltage in 0.1 V of voltage level `level` (register 748, the items of the
// voltage-level combo): 0 gives 3800, 1 gives 4000, 2 gives 4800; nullopt for any other level.
std::optional<std::int16_t> RatedVoltageOfLevel(std::uint16_t level);

// The phase current in 0.1 A that the active-power register (`power`, ten times the power)
// means at the rated line voltage in 0.1 V: trunc(-power × 5773.5 / ratedVoltage), computed in
// double precision (5773.5 is 10000 / sqrt(3)). nullopt while the voltage is unknown (0), and
// for a result that a signed 16-bit value cannot hold.
std::optional<std::int16_t> ReferenceCurrentOf(std::int16_t power, std::int16_t ratedVoltage);
