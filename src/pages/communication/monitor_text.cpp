/*
 * Converts text typed into the page's boxes into register values, and register blocks back into
 * text. Typed numbers go through BoxNumber, which the baud-rate check builds on. Dotted texts are
 * split by SplitDotted and then checked for their kind by Limited or DateNumbers, and any failure
 * along the way gives nullopt. For display, DottedText formats each word with comm::Int16ToText
 * and DateText reuses it. None of the functions keeps state between calls.
 */
#include "pages/communication/monitor_text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "comm/register_text.h"
#include "pages/typed_number.h"

namespace {

// The longest texts the editors take: a date or a time, an address.
constexpr std::size_t kMaxClockText = 15;
constexpr std::size_t kMaxAddressText = 25;
// Numbers are counted no higher than this while they are read: every range is below it.
constexpr unsigned kNumberCap = 100000;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The numbers of "n.n.n": each one or more digits, single points between them.
std::optional<std::vector<unsigned>> SplitDotted(std::string_view text, std::size_t count,
                                                 std::size_t maxLength) {
  text = TrimBlanks(text);
  // The length limit applies to the trimmed text, so blanks around it never push a text over.
  if (text.empty() || text.size() > maxLength) return std::nullopt;
  std::vector<unsigned> numbers;
  unsigned current = 0;
  bool hasDigit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing, and a capped number still exceeds
      // every range: "999999" stops at 100000 and fails later.
      current = std::min(current * 10 + static_cast<unsigned>(c - '0'), kNumberCap);
      hasDigit = true;
    } else if (c == '.' && hasDigit) {
      numbers.push_back(current);
      current = 0;
      hasDigit = false;
    } else {
      return std::nullopt;
    }
  }
  // A trailing point leaves hasDigit false, so "1.2." fails here.
  if (!hasDigit) return std::nullopt;
  numbers.push_back(current);
  // Too few or too many parts fail, such as "1.2.3" read as an address, which needs four.
  if (numbers.size() != count) return std::nullopt;
  return numbers;
}

bool IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1..12 for the table index; DateNumbers checks that before it calls this.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Year, month and day of a date of 2000..2099 as the registers take them: the year's last two
// digits. The year may be typed with its century or without.
std::optional<std::vector<std::uint16_t>> DateNumbers(const std::vector<unsigned>& n) {
  unsigned year = n[0];
  // A year of 2000..2099 loses its century, so 2024 becomes 24 while a typed 24 stays 24; any
  // other year above 99 then fails.
  if (year >= 2000 && year <= 2099) year -= 2000;
  // Example: "2024.2.29" passes because 2024 is a leap year, while "2023.2.29" fails because the
  // month then has 28 days.
  if (year > 99 || n[1] < 1 || n[1] > 12 || n[2] < 1 || n[2] > DaysInMonth(2000 + year, n[1])) {
    return std::nullopt;
  }
  return std::vector<std::uint16_t>{static_cast<std::uint16_t>(year),
                                    static_cast<std::uint16_t>(n[1]),
                                    static_cast<std::uint16_t>(n[2])};
}

// The numbers when each lies within its limit.
std::optional<std::vector<std::uint16_t>> Limited(const std::vector<unsigned>& numbers,
                                                  std::span<const unsigned> limits) {
  std::vector<std::uint16_t> values;
  for (std::size_t k = 0; k < numbers.size(); ++k) {
    // The limits are read one per number; the count that SplitDotted enforces keeps both sizes
    // equal.
    if (numbers[k] > limits[k]) return std::nullopt;
    values.push_back(static_cast<std::uint16_t>(numbers[k]));
  }
  return values;
}

}  // namespace

std::optional<std::int32_t> BoxNumber(std::string_view text) {
  const std::optional<double> typed = ParseWholeNumber(text);
  if (!typed) return std::nullopt;
  // The nudge lifts a number typed just under a whole one: 599.9996 becomes 600.0001 and truncates
  // to 600.
  const double x = std::trunc(*typed > 0 ? *typed + 0.0005 : *typed - 0.0005);
  // NaN compares false with both limits, so without the isfinite test it would reach the cast.
  if (!std::isfinite(x) || x < std::numeric_limits<std::int32_t>::min() ||
      x > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(x);
}

std::optional<int> BaudRateCode(std::string_view text) {
  const std::optional<std::int32_t> n = BoxNumber(text);
  if (!n) return std::nullopt;
  // Typed baud rates are mapped before codes are checked: 19200 gives 0, 9600 gives 1, 2 stays 2,
  // and 4800 gives nullopt.
  if (*n == 19200) return 0;
  if (*n == 9600) return 1;
  if (*n >= 0 && *n <= 2) return *n;
  return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> ParseDottedText(DottedKind kind, std::string_view text) {
  constexpr std::array<unsigned, 4> kAddressLimits = {255, 255, 255, 255};
  constexpr std::array<unsigned, 3> kTimeLimits = {23, 59, 59};
  switch (kind) {
    case DottedKind::Address: {
      // Each kind takes its count of numbers from its limits array, so Limited always finds one
      // limit per number.
      const auto numbers = SplitDotted(text, kAddressLimits.size(), kMaxAddressText);
      return numbers ? Limited(*numbers, kAddressLimits) : std::nullopt;
    }
    case DottedKind::Date: {
      const auto numbers = SplitDotted(text, 3, kMaxClockText);
      return numbers ? DateNumbers(*numbers) : std::nullopt;
    }
    case DottedKind::Time: {
      const auto numbers = SplitDotted(text, kTimeLimits.size(), kMaxClockText);
      return numbers ? Limited(*numbers, kTimeLimits) : std::nullopt;
    }
  }
  // Reached only for a value outside the three named kinds.
  return std::nullopt;
}

std::string DottedText(std::span<const std::uint16_t> words) {
  std::string text;
  std::string number;
  for (std::size_t k = 0; k < words.size(); ++k) {
    comm::Int16ToText(number, words[k]);
    if (k != 0) text += '.';
    text += number;
  }
  return text;
}

std::string MacText(std::span<const std::uint16_t, 3> words) {
  char text[24];
  // High byte before low: {0x0011, 0x2233, 0x4455} gives "00-11-22-33-44-55"; the 24-byte buffer
  // holds these 17 characters and the terminator.
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", words[0] >> 8, words[0] & 0xFFu,
                words[1] >> 8, words[1] & 0xFFu, words[2] >> 8, words[2] & 0xFFu);
  return text;
}

std::string DateText(std::span<const std::uint16_t, 3> words) {
  // The year register holds the last two digits: 2005 is 5, and reads "2005", not "205".
  std::string text;
  if (words[0] <= 99) {
    comm::Int16ToText(text, static_cast<std::uint16_t>(2000 + words[0]));
  } else {
    // A year word above 99 is printed after "20" as it stands, so 123 reads "20123".
    text = "20" + DottedText(words.first<1>());
  }
  // Month and day follow with points: {24, 6, 15} gives "2024.6.15".
  return text + "." + DottedText(words.subspan<1>());
}

std::string RegisterText(std::span<const std::uint16_t> words) {
  std::string text;
  comm::RegistersToText(text, 0, static_cast<int>(words.size()), words);
  // A name padded with zero bytes shows without them; a block with no zero byte is kept whole.
  if (const std::size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return text;
}

std::string MachineKindText(std::uint16_t word) {
  switch (word) {
    case 0x41:
      return "ST";
    case 0x7A3:
      return "GD";
    // Any other word, zero included, shows "NULL".
    default:
      return "NULL";
  }
}
