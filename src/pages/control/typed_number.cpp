#include "pages/control/typed_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// True when the exponent of the number in [first, last) is negative: a magnitude too large for
// a double has a positive one, a magnitude too small a negative one.
bool HasNegativeExponent(const char* first, const char* last) {
  for (const char* p = first; p + 1 < last; ++p) {
    if (*p == 'e' || *p == 'E') return p[1] == '-';
  }
  return false;
}

}  // namespace

double ParseTypedNumber(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes no sign of its own here: a second sign ("+-5") is no number.
  if (p == end || *p == '+' || *p == '-') return 0.0;
  double value = 0.0;
  const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = HasNegativeExponent(p, stop) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

std::optional<int> ScaledRegisterValue(double x, double scale, double nudge) {
  const double scaled = std::trunc(x * scale + (x > 0 ? nudge : -nudge));
  if (!std::isfinite(scaled) || scaled < std::numeric_limits<std::int16_t>::min() ||
      scaled > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(scaled);
}
