/*
 * Scales template dialog units to pixel rectangles, rounding each product half away from zero in
 * 64 bits.
 */
#include "platform/ui/geometry.h"

#include <cstdint>

namespace ui {

int MulDivRound(int a, int b, int c) {
  // A zero divisor yields -1 instead of dividing.
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = (c > 0 ? c : -c) / 2;
  const bool negative = (product < 0) != (c < 0);
  // Rounds the magnitude, then restores the sign: (7, 6, 4) is 42/4 = 10.5, giving 11, and (-7, 6,
  // 4) gives -11.
  const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c > 0 ? c : -c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

Rect ToPixels(const Place& place, const BaseUnits& base) {
  // Width and height are scaled on their own and added to the scaled edge: {140, 8, 38, 14} with
  // base {6, 13} gives {210, 13, 267, 36}.
  const int left = MulDivRound(place.x, base.x, 4);
  const int top = MulDivRound(place.y, base.y, 8);
  return {left, top, left + MulDivRound(place.w, base.x, 4), top + MulDivRound(place.h, base.y, 8)};
}

}  // namespace ui
