#include "pages/typed_number.h"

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

// The number at the start of [p, end) after its blanks, and where it stops; no number at all
// is not found.
struct Scanned {
  double value = 0.0;
  const char* stop = nullptr;
  bool found = false;
};

Scanned ScanNumber(const char* p, const char* const end) {
  while (p != end && IsBlank(*p)) ++p;
  const char* const start = p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes no sign of its own here: a second sign ("+-5") is no number.
  if (p == end || *p == '+' || *p == '-') return {0.0, start, false};
  double value = 0.0;
  const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = HasNegativeExponent(p, stop) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return {0.0, start, false};
  }
  return {negative ? -value : value, stop, true};
}

}  // namespace

bool IsBlankEntry(std::string_view text) {
  for (const char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

std::optional<double> ParseWholeNumber(std::string_view text) {
  const char* const end = text.data() + text.size();
  const Scanned number = ScanNumber(text.data(), end);
  if (!number.found) return std::nullopt;
  // Only blanks may follow: "12abc" or "1 2" is a typo, not 12 or 1.
  if (!IsBlankEntry(std::string_view(number.stop, static_cast<std::size_t>(end - number.stop)))) {
    return std::nullopt;
  }
  return number.value;
}

std::optional<int> ScaledRegisterValue(double x, double scale, double nudge) {
  const double scaled = std::trunc(x * scale + (x > 0 ? nudge : -nudge));
  if (!std::isfinite(scaled) || scaled < std::numeric_limits<std::int16_t>::min() ||
      scaled > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(scaled);
}

std::optional<int> TypedRegisterValue(std::string_view text, double scale, double nudge) {
  const std::optional<double> typed = ParseWholeNumber(text);
  return typed ? ScaledRegisterValue(*typed, scale, nudge) : std::nullopt;
}
