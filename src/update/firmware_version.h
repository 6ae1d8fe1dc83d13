#pragma once

#include <cstdint>
#include <string_view>

// The version number that a firmware image carries in its file name ("VendaKW_APP_v0623.bin":
// 623), and whether it suits a converter of a given kind.
namespace firmware {

struct VersionField {
  std::uint16_t version = 0;
  bool wellFormed = false;  // three or four characters between the 'v' and the dot
};

// Reads the version field of a file name (UTF-8). The name is examined as the converters' tools
// have always done it: as UTF-16 text, little-endian, byte by byte, in its first 50 characters.
// The version is made of the three or four characters between the last lower-case 'v' (not the
// name's first character) and the dot after it, each counting its code minus '0'; a name without
// such a field is malformed, and its number is then made of the three characters after the last
// 'v', or after the first character when there is none.
VersionField ReadVersionField(std::string_view fileName);

enum class VersionFit {
  Official,     // the converter kind's own range
  NonStandard,  // a tenth of the version is in that range
  OutOfRange,   // neither
  NotJudged,    // the converter's kind is not known
};

// Kind 1: versions 1 to 499 (non-standard: 500 to 4999 whose tenth is 1 to 499); kind 2: 500 to
// 799 (non-standard: 5000 to 7999). Other kinds are not judged.
VersionFit JudgeVersion(std::uint8_t kind, std::uint16_t version);

}  // namespace firmware
