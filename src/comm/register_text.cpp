/*
 * Turns holding registers into text: one register as a signed decimal number, or a run of
 * registers as two characters each, high byte first, with bytes of 0x80 and above written as
 * three-byte UTF-8 characters. RegistersToText clips the requested range to the span.
 */
#include "comm/register_text.h"

#include <algorithm>
#include <charconv>

namespace comm {
namespace {

void AppendByteAsCharacter(std::string& out, uint8_t byte) {
  if (byte < 0x80) {
    out.push_back(static_cast<char>(byte));
    return;
  }
  // U+FF00 + byte, in UTF-8: EF, BE or BF, then the continuation byte.
  const unsigned codePoint = 0xFF00u + byte;
  // Example: byte 0x80 gives U+FF80, written EF BE 80.
  out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
  out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
}

}  // namespace

void Int16ToText(std::string& out, uint16_t value) {
  // Eight characters hold the longest result, "-32768", so to_chars cannot fail here.
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, static_cast<int16_t>(value));
  out.assign(digits, result.ptr);
}

void RegistersToText(std::string& out, int first, int count, std::span<const uint16_t> registers) {
  out.clear();
  if (count <= 0) return;
  const long long size = static_cast<long long>(registers.size());
  const long long begin = std::max<long long>(first, 0);
  // Adding in long long keeps a first near INT_MAX plus count from overflowing.
  const long long end = std::min<long long>(static_cast<long long>(first) + count, size);
  for (long long i = begin; i < end; ++i) {
    const uint16_t word = registers[static_cast<size_t>(i)];
    AppendByteAsCharacter(out, static_cast<uint8_t>(word >> 8));
    AppendByteAsCharacter(out, static_cast<uint8_t>(word));
  }
}

}  // namespace comm
