#include "platform/text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstddef>

namespace platform::text {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, 0 when there is none: no
// overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Bytes to pass over, as one unconvertible character, where GBK input failed to convert: a
// well-formed lead/trail pair that has no mapping counts as one character, anything else is
// one bad byte (so the ASCII that follows a stray lead byte survives).
std::size_t GbkSkipLength(std::string_view s) {
  if (s.size() >= 2) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const auto trail = static_cast<unsigned char>(s[1]);
    if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
  }
  return 1;
}

std::size_t Utf8SkipLength(std::string_view s) {
  const std::size_t length = Utf8SequenceLength(s);
  return length == 0 ? 1 : length;
}

// Converts through iconv; where a character cannot be converted or the input is invalid, writes
// '?' and passes over `skip(rest)` bytes.
std::string Convert(std::string_view input, const char* to, const char* from,
                    std::size_t (*skip)(std::string_view)) {
  std::string out;
  if (input.empty()) return out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter on this machine: keep the ASCII, which both encodings share.
    for (char c : input) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  char buffer[1024];
  std::string_view rest = input;
  while (!rest.empty()) {
    char* in = const_cast<char*>(rest.data());
    std::size_t inLeft = rest.size();
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    rest.remove_prefix(rest.size() - inLeft);
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    // EILSEQ (bad or unmappable input) or EINVAL (input cut off in a character).
    out.push_back('?');
    rest.remove_prefix(error == EINVAL ? rest.size() : std::min(skip(rest), rest.size()));
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  iconv_close(cd);
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string Utf8ToGbk(std::string_view utf8) {
  return Convert(utf8, "GBK", "UTF-8", Utf8SkipLength);
}

std::string GbkToUtf8(std::string_view gbk) {
  return Convert(gbk, "UTF-8", "GBK", GbkSkipLength);
}

std::string DecodeUtf8OrGbk(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    return std::string(bytes);
  }
  return GbkToUtf8(bytes);
}

}  // namespace platform::text
