#pragma once

#include <optional>
#include <string_view>

// Numbers that the engineer types into a page's edits.

// True when `text` holds nothing but blanks: an empty box, which commits nothing.
bool IsBlankEntry(std::string_view text);

// The number that `text` is as a whole, read as the C library's decimal conversion reads one
// but independent of the locale: an optional sign, digits with '.' as the decimal point and an
// optional exponent, or "inf", "infinity" or "nan", with blanks allowed around it but nothing
// else. A magnitude beyond the range of a double reads as an infinity, one too small for it as
// 0. nullopt for a text that is not wholly a number (an empty one included), so that a typo
// commits neither the number it starts with nor 0.
std::optional<double> ParseWholeNumber(std::string_view text);

// `x` times `scale`, moved `nudge` away from zero (toward +inf when x > 0, else toward -inf) and
// truncated toward zero, when the result is finite and fits a signed 16-bit register; nullopt
// otherwise (the value would reach the converter wrapped). A small nudge keeps a typed 12.99997
// from becoming 12.
std::optional<int> ScaledRegisterValue(double x, double scale, double nudge = 0.0);

// The register value of a typed `text`: ParseWholeNumber, then ScaledRegisterValue. nullopt for
// a text that is not wholly a number and for a value that does not fit.
std::optional<int> TypedRegisterValue(std::string_view text, double scale, double nudge = 0.0);
