#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// Reads a control's text as an integer the way a dialog's integer read does:
//  - leading blanks (spaces and tabs) are skipped, and so are trailing ones;
//  - signed: an optional '+' or '-', then decimal digits; the value must fit in int32;
//  - unsigned: an optional '+', then decimal digits; the value must fit in uint32;
//  - anything else (no digit, a sign alone, a '-' when unsigned, other characters after the
//    digits, blanks inside, overflow) is not translated: nullopt.
std::optional<std::int64_t> ParseDialogInt(std::string_view text, bool isSigned);

// The decimal text that SetInt writes (no grouping, independent of the locale).
std::string FormatDialogInt(std::int64_t value);

}  // namespace ui
