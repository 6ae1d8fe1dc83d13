#pragma once

// The communication settings page's conversions between its boxes and the converter's
// registers: what a typed text commits, and how a register block is shown.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The page's notices: a typed value outside its limits, and a write that succeeded.
inline constexpr std::string_view kOverLimitText = "Warning: Parameter overlimit！";
inline constexpr std::string_view kWrittenText = "参数下设成功";

// --- What the engineer types.

// A number box's value: the typed number (ParseWholeNumber), nudged 0.0005 away from zero and
// truncated toward zero, so that 600.4 gives 600 and -0.4 gives 0. Nullopt for a text that is
// not wholly a number, and for one that is not finite or does not fit a signed 32-bit integer
// (it is then over every limit).
std::optional<std::int32_t> BoxNumber(std::string_view text);

// The baud-rate code that the baud box commits: 19200 gives 0 and 9600 gives 1; a code 0, 1
// or 2 is taken as typed. Nullopt for anything else, a text that is no number included.
std::optional<int> BaudRateCode(std::string_view text);

// The numbers of a dotted text for the converter's address and clock registers, in register
// order. The text must be exactly the right count of decimal numbers separated by single
// points (blanks around it are allowed), every number in its range; anything else gives
// nullopt, so that a register never receives a number the engineer did not type.
enum class DottedKind {
  Address,  // an IPv4 address, mask or gateway "a.b.c.d": four numbers 0..255
  Date,     // "yyyy.m.d" or "yy.m.d", a date of 2000..2099: year 0..99, month, day
  Time,     // "h.m.s": hour 0..23, minute and second 0..59
};
std::optional<std::vector<std::uint16_t>> ParseDottedText(DottedKind kind, std::string_view text);

// --- What the converter holds.

// Each word as a signed 16-bit decimal number, joined by ".".
std::string DottedText(std::span<const std::uint16_t> words);
// "00-11-22-33-44-55": the high and the low byte of each of three words.
std::string MacText(std::span<const std::uint16_t, 3> words);
// The converter's date from its year (two digits), month and day words: "2024.6.15".
std::string DateText(std::span<const std::uint16_t, 3> words);
// Register text (two characters per register, high byte first) up to its first zero byte.
std::string RegisterText(std::span<const std::uint16_t> words);
// The converter's kind: "ST" for 65, "GD" for 1955, "NULL" for any other word.
std::string MachineKindText(std::uint16_t word);
