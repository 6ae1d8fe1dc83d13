#pragma once

#include <string>
#include <string_view>

namespace platform::text {

bool IsValidUtf8(std::string_view bytes);

// Conversions through iconv, never through the process locale. A character that the target
// cannot hold, or an invalid input sequence, becomes '?'.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);

// Text read from a file that may have been saved either way: taken as UTF-8 when it is valid
// UTF-8 (a leading byte-order mark dropped), otherwise as GBK (code page 936).
std::string DecodeUtf8OrGbk(std::string_view bytes);

}  // namespace platform::text
