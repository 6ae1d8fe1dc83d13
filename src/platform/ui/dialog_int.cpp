/*
 * Reads a control's text as an integer by trimming blanks, taking one optional sign, checking that
 * every remaining character is a digit, and range-checking against int32 or uint32.
 * FormatDialogInt writes the plain decimal text back.
 */
#include "platform/ui/dialog_int.h"

#include <charconv>
#include <limits>

namespace ui {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::optional<std::int64_t> ParseDialogInt(std::string_view text, bool isSigned) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
    negative = text[begin] == '-';
    // An unsigned read rejects '-' before any digit is looked at, so "-0" is nullopt when
    // unsigned.
    if (negative && !isSigned) return std::nullopt;
    ++begin;
  }
  if (begin == end) return std::nullopt;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  // At most 10 significant digits fit either range; leading zeros don't count.
  while (end - begin > 1 && text[begin] == '0') ++begin;
  // Ten digits stay below 2^34, so from_chars into the uint64 cannot overflow. After the zeros are
  // stripped, "  +00042 " is read as 42.
  if (end - begin > 10) return std::nullopt;
  std::uint64_t magnitude = 0;
  std::from_chars(text.data() + begin, text.data() + end, magnitude);
  // Example: signed "-2147483648" gives magnitude 2147483648 and value -2147483648, the int32
  // minimum, which passes; unsigned "4294967296" fails the check below.
  const std::int64_t value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (isSigned) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
  } else if (value > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

std::string FormatDialogInt(std::int64_t value) {
  // 24 characters hold any int64 with its sign (at most 20).
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace ui
