#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace comm {

// `out` becomes the decimal text of `value` read as a signed 16-bit number: 0xFFFF gives "-1",
// 0x8000 gives "-32768". Independent of the locale.
void Int16ToText(std::string& out, uint16_t value);

// `out` becomes the text of registers[first] .. registers[first + count - 1], two characters per
// register, high byte first, as UTF-8: a byte 0x01..0x7F is that character, a byte 0x80..0xFF the
// character U+FF80..U+FFFF (the byte taken as a signed 8-bit character code), and a zero byte a
// NUL that stays inside the text; whoever shows the text as a terminated string ends at it.
// A count of 0 or less gives the empty text; indices outside `registers` give nothing.
void RegistersToText(std::string& out, int first, int count, std::span<const uint16_t> registers);

}  // namespace comm
