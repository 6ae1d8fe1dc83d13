/*
 * Lays out the set analog points three to a row and turns a point's register into text.
 * RawPointValue reads a point's big-endian word from the measurement byte image, and
 * FormatAnalogValue divides it by the table's scale.
 */
#include "pages/live/analog_rows.h"

#include <charconv>
#include <cstddef>

std::vector<AnalogRow> BuildAnalogRows(const AnalogTable& table) {
  std::vector<AnalogRow> rows;
  AnalogRow pending;
  for (int n = 0; n < kShownPoints && n < kPointTableEntries; ++n) {
    // Example: with points 0, 2, 5 and 7 set, the rows are {0, 2, 5} and {7}.
    if (table.points[static_cast<std::size_t>(n)].number == -1) continue;
    pending.points[static_cast<std::size_t>(pending.count++)] = static_cast<std::int16_t>(n);
    if (pending.count == kPointsPerRow) {
      rows.push_back(pending);
      pending = AnalogRow{};
    }
  }
  // Every pending point gets its place, also the second of two in the last row.
  if (pending.count > 0) rows.push_back(pending);
  return rows;
}

std::uint16_t RawPointValue(std::span<const std::uint8_t> image, int point) {
  if (point < 0) return 0;
  const std::size_t at = 2 * static_cast<std::size_t>(point);
  // For the 2000-byte image, point 999 reads bytes 1998 and 1999, and point 1000 gives 0.
  if (at + 1 >= image.size()) return 0;
  return static_cast<std::uint16_t>((image[at] << 8) | image[at + 1]);
}

namespace {

// "%<width>.<decimals>f" without the C library's locale.
std::string Fixed(double value, int decimals, std::size_t width) {
  char text[48];
  const auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // A conversion that does not fit the buffer gives the empty text.
  if (ec != std::errc()) return {};
  std::string out(text, end);
  // Pads on the left to the width: 0.5 becomes "  0.5".
  if (out.size() < width) out.insert(0, width - out.size(), ' ');
  return out;
}

}  // namespace

std::string FormatAnalogValue(std::uint16_t raw, std::int16_t scale, std::int16_t signedFlag) {
  // With the flag set, raw 0xFFFF is -1; without it, 65535.
  const int value = signedFlag != 0 ? static_cast<int>(static_cast<std::int16_t>(raw)) : raw;
  int decimals = 0;
  switch (scale) {
    case 1:
      return std::to_string(value);
    case 10:
      decimals = 1;
      break;
    case 100:
      decimals = 2;
      break;
    case 1000:
      decimals = 3;
      break;
    case 10000:
      decimals = 4;
      break;
    default:
      return {};
  }
  // The quotient is formed in single precision and shown as the double it converts to.
  const float quotient = static_cast<float>(value) / static_cast<float>(scale);
  return Fixed(static_cast<double>(quotient), decimals, 5);
}
