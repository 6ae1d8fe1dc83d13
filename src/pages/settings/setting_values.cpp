/*
 * Converts between the settings page's shown texts and its register values. A serial number is
 * split over two 16-bit registers as quotient and remainder of 100000, and shown again from them.
 * A voltage-level register value maps to a rated voltage. That voltage and the active-power
 * register give the reference current.
 */
#include "pages/settings/setting_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Unsigned 64-bit, so 100000 × high + low is computed without overflow for any two 16-bit halves.
constexpr std::uint64_t kSerialSplit = 100000;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::optional<SerialNumberParts> SplitSerialNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit must follow the one optional sign, so "-", "+-5" and ".5" give nullopt.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (end != text.data() + text.size()) return std::nullopt;  // more than a number
  // Only "-0" survives a leading minus, since n is then 0.
  if (ec == std::errc::result_out_of_range || (negative && n != 0)) return std::nullopt;
  // For example, 300123 splits into high 3 and low 123, while 70000 gives low 70000 and is refused
  // below.
  const std::uint64_t high = n / kSerialSplit;
  const std::uint64_t low = n % kSerialSplit;
  if (high > std::numeric_limits<std::uint16_t>::max() ||
      low > std::numeric_limits<std::uint16_t>::max()) {
    return std::nullopt;
  }
  return SerialNumberParts{static_cast<std::uint16_t>(high), static_cast<std::uint16_t>(low)};
}

std::string SerialNumberText(std::uint16_t high, std::uint16_t low) {
  return std::to_string(kSerialSplit * high + low);
}

std::optional<std::int16_t> RatedVoltageOfLevel(std::uint16_t level) {
  switch (level) {
    case 0:
      return 3800;
    case 1:
      return 4000;
    case 2:
      return 4800;
    default:
      return std::nullopt;
  }
}

std::optional<std::int16_t> ReferenceCurrentOf(std::int16_t power, std::int16_t ratedVoltage) {
  if (ratedVoltage == 0) return std::nullopt;
  // For example, power 1000 at rated 4000 gives -1000 × 5773.5 / 4000 = -1443.375, truncated to
  // -1443; a positive power gives a negative current.
  const double current = std::trunc(-static_cast<double>(power) * 5773.5 / ratedVoltage);
  if (current < std::numeric_limits<std::int16_t>::min() ||
      current > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(current);
}
