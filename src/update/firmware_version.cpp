/*
 * Reads a version number out of a firmware file name and judges it against a converter kind's
 * range. The name is first re-encoded as UTF-16LE into a fixed zero-filled buffer, using a small
 * UTF-8 decoder. The buffer is then scanned byte by byte for a 'v' and the dot after it.
 * JudgeVersion works on the resulting number alone.
 */
#include "update/firmware_version.h"

#include <array>
#include <cstddef>

namespace firmware {

namespace {

// The buffer in which the field is sought: 50 UTF-16 characters.
constexpr std::size_t kScanBytes = 100;

// Decodes one UTF-8 character at `text[i]` and advances `i`; invalid input gives U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++i;
    return U'\uFFFD';
  }
  // A sequence cut short by the end of the text yields U+FFFD and advances one byte, so the
  // remaining bytes are decoded afresh.
  if (i + length > text.size()) {
    ++i;
    return U'\uFFFD';
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

// The name as UTF-16LE bytes in a zero-filled buffer of kScanBytes.
std::array<std::uint8_t, kScanBytes> Utf16Bytes(std::string_view name) {
  std::array<std::uint8_t, kScanBytes> bytes{};
  std::size_t at = 0;
  const auto put = [&](char16_t unit) {
    // `at` only grows by 2 from 0, so a unit is dropped only when the buffer is full; a surrogate
    // pair starting at byte 98 keeps its high half alone.
    if (at + 2 > bytes.size()) return;
    bytes[at++] = static_cast<std::uint8_t>(unit & 0xFF);
    bytes[at++] = static_cast<std::uint8_t>(unit >> 8);
  };
  for (std::size_t i = 0; i < name.size() && at < bytes.size();) {
    const char32_t cp = NextCodePoint(name, i);
    if (cp >= 0x10000) {
      put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return bytes;
}

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

}  // namespace

VersionField ReadVersionField(std::string_view fileName) {
  const std::array<std::uint8_t, kScanBytes> bytes = Utf16Bytes(fileName);
  int p = 0;
  int q = 0;
  // Each 'v' byte moves p, so the last 'v' before the first dot that follows one wins; p != 0
  // means a 'v' at byte 0 never starts a field.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 'v') {
      p = static_cast<int>(i);
    } else if (p != 0 && bytes[i] == '.') {
      q = static_cast<int>(i);
      break;
    }
  }
  // A digit's byte, signed, as its code minus '0'; past the buffer counts as a zero byte.
  const auto digit = [&](int k) {
    // UTF-16 units are two bytes wide, so digit k reads the low byte of the k-th character after
    // the 'v'.
    const std::size_t at = static_cast<std::size_t>(p + 2 * k);
    const int b = at < bytes.size() ? static_cast<std::int8_t>(bytes[at]) : 0;
    return b - '0';
  };
  // For "VendaKW_APP_v0623.bin", the 'v' is unit 12 (byte 24) and the dot is unit 17 (byte 34).
  // That gives d = 10 and digits 0, 6, 2, 3, so the version is 623.
  const int d = q - p;
  VersionField field;
  if (d == 10 || d == 11) {
    field.version =
        static_cast<std::uint16_t>(1000 * digit(1) + 100 * digit(2) + 10 * digit(3) + digit(4));
    field.wellFormed = true;
  } else {
    // With no dot after a 'v', q stays 0 and d is negative, so the field is malformed. With no 'v'
    // at all, p is 0 and the digits come from characters 1 to 3.
    field.version = static_cast<std::uint16_t>(100 * digit(1) + 10 * digit(2) + digit(3));
    field.wellFormed = d == 8 || d == 9;
  }
  return field;
}

VersionFit JudgeVersion(std::uint8_t kind, std::uint16_t version) {
  int low = 0;
  int high = 0;
  if (kind == 1) {
    low = 1;
    high = 499;
  } else if (kind == 2) {
    low = 500;
    high = 799;
  } else {
    return VersionFit::NotJudged;
  }
  if (InRange(version, low, high)) return VersionFit::Official;
  // Integer tenths: version 623 on kind 1 is not in 1..499, but 62 is, so it is NonStandard; on
  // kind 2 it is Official.
  if (InRange(version / 10, low, high)) return VersionFit::NonStandard;
  return VersionFit::OutOfRange;
}

}  // namespace firmware
