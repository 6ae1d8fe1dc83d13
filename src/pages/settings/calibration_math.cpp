/*
 * Calibration arithmetic: new coefficients come from ratios of readings in single precision and
 * are kept only when a 16-bit register can hold them, and the other helpers check ranges and
 * compare the phases' deviations.
 */
#include "pages/settings/calibration_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace calibration {

namespace {

constexpr float kMaxCoefficient = std::numeric_limits<std::uint16_t>::max();

// `x` cut toward zero, when a register can hold it.
std::optional<std::uint16_t> Held(float x) {
  // A NaN or infinity would make the cast undefined, and a value between -1 and 0 truncates to
  // -0.0, which passes and gives 0.
  if (!std::isfinite(x)) return std::nullopt;
  const float cut = std::trunc(x);
  if (cut < 0.0f || cut > kMaxCoefficient) return std::nullopt;
  return static_cast<std::uint16_t>(cut);
}

}  // namespace

std::optional<std::uint16_t> ReferenceCoefficient(int actual, int shown, std::uint16_t c) {
  if (shown == 0) return std::nullopt;
  // The ratio is taken first, then multiplied by c: actual 3, shown 2 and c 1000 give 1500.
  return Held(static_cast<float>(actual) / static_cast<float>(shown) * static_cast<float>(c));
}

std::optional<std::uint16_t> CorrectedCoefficient(std::uint16_t reference, std::uint16_t measured,
                                                  std::uint16_t c, std::uint16_t step) {
  if (reference == 0) return std::nullopt;
  const float scaled =
      static_cast<float>(measured) / static_cast<float>(reference) * static_cast<float>(c);
  // This is the midpoint of the scaled value and kUnity, and the next line moves it step further
  // from kUnity on whichever side it lies.
  const std::optional<std::uint16_t> base = Held((scaled + static_cast<float>(kUnity)) * 0.5f);
  if (!base) return std::nullopt;
  const std::int32_t corrected = *base >= kUnity ? *base + step : *base - step;
  if (corrected < 0 || corrected > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return static_cast<std::uint16_t>(corrected);
}

bool IsCoefficientRegister(std::uint16_t reg) {
  return reg >= kFirstCoefficientRegister &&
         reg < kFirstCoefficientRegister + kCoefficientRegisters;
}

bool WithinPercent(std::int32_t value, std::int32_t around, int percent) {
  const std::int64_t off = std::llabs(static_cast<std::int64_t>(value) - around);
  // Works in 64 bits so the products cannot overflow: value 1050 around 1000 at 5 percent gives
  // 5000 <= 5000, inside.
  return off * 100 <= std::llabs(static_cast<std::int64_t>(around)) * percent;
}

bool WithinBound(std::int32_t c) {
  return WithinPercent(c, kUnity, kBoundPercent);
}

std::uint16_t Deviation(std::int32_t a, std::int32_t b) {
  const std::int64_t d = std::llabs(static_cast<std::int64_t>(a) - b);
  return static_cast<std::uint16_t>(std::min<std::int64_t>(d, 0xFFFF));
}

int WorstPhase(const std::array<std::uint16_t, 3>& d) {
  // Ties go to the higher phase: {5, 5, 3} gives 1, and {5, 3, 5} gives 2.
  if (d[0] > d[1] && d[0] > d[2]) return 0;
  if (d[1] >= d[0] && d[1] > d[2]) return 1;
  return 2;
}

}  // namespace calibration
