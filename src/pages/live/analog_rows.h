#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pages/live/point_table.h"

// How the information page lays out its points and shows their values: three points to a row,
// in ascending point numbers, each as its name and its register scaled as the table says.

// Points 0 to 334 are shown; the rest of the table never is.
inline constexpr int kShownPoints = 335;
inline constexpr int kPointsPerRow = 3;

// One row of the list: one to three point numbers (only the last row may hold fewer than
// three).
struct AnalogRow {
  int count = 0;
  std::array<std::int16_t, kPointsPerRow> points{};

  bool operator==(const AnalogRow&) const = default;
};

// The rows for the points of `table` that are set (number not -1), in ascending order.
std::vector<AnalogRow> BuildAnalogRows(const AnalogTable& table);

// The raw value of `point` (register 101 + point) in the measurement image: bytes 2n and
// 2n + 1, big-endian; 0 where the image holds no such bytes.
std::uint16_t RawPointValue(std::span<const std::uint8_t> image, int point);

// The value's text: the raw register as a signed or unsigned 16-bit number divided by the
// scale (in single precision), "%d" for scale 1, "%5.1f" for 10, "%5.2f" for 100, "%5.3f" for
// 1000, "%5.4f" for 10000. Any other scale has no text: the empty string.
std::string FormatAnalogValue(std::uint16_t raw, std::int16_t scale, std::int16_t signedFlag);
