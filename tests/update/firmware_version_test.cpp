// The version field of a firmware image's name, and the version ranges of the converter kinds.

#include "update/firmware_version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using firmware::JudgeVersion;
using firmware::ReadVersionField;
using firmware::VersionFit;

struct NameCase {
  const char* name;
  std::uint16_t version;
  bool wellFormed;
};

TEST(FirmwareVersion, TheFieldIsTheThreeOrFourCharactersBetweenTheLastVAndTheDot) {
  const NameCase cases[] = {
      {"VendaKW_APP_v0623.bin", 623, true},
      {"VendaKW_APP_v1234.bin", 1234, true},
      {"VendaKW_APP_v501.bin", 501, true},
      {"VendaKW_v9_APP_v0123.bin", 123, true},  // the last 'v' before the dot counts
      {"VendaKW_APP_v0123.v2.bin", 123, true},  // the first dot after a 'v' ends the field
      // An upper-case 'V' is no 'v': malformed, and read from the name's second character on.
      {"VendaKW_APP_V0123.bin", 100 * ('e' - '0') + 10 * ('n' - '0') + ('d' - '0'), false},
      // Two characters: the dot counts as the third.
      {"VendaKW_APP_v12.bin", 100 * 1 + 10 * 2 + ('.' - '0'), false},
      {"VendaKW_APP_v12345.bin", 123, false},
      // The characters are not checked to be digits.
      {"VendaKW_APP_v0abc.bin", 100 * ('a' - '0') + 10 * ('b' - '0') + ('c' - '0'), true},
      // A 'v' as the first character does not count.
      {"v0623.bin", 62, false},
      {"image", 100 * ('m' - '0') + 10 * ('a' - '0') + ('g' - '0'), false},
      {"固件_v0623.bin", 623, true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const firmware::VersionField field = ReadVersionField(c.name);
    EXPECT_EQ(field.version, c.version);
    EXPECT_EQ(field.wellFormed, c.wellFormed);
  }
}

TEST(FirmwareVersion, OnlyTheFirstFiftyCharactersOfALongNameAreExamined) {
  const std::string padding(43, 'x');
  EXPECT_TRUE(ReadVersionField(padding + "_v0623.bin").wellFormed);  // the dot is the 50th
  const firmware::VersionField cut = ReadVersionField(padding + "x_v0623.bin");
  EXPECT_FALSE(cut.wellFormed);  // the dot is the 51st
  EXPECT_EQ(cut.version, 62);    // "062"
}

struct FitCase {
  std::uint8_t kind;
  std::uint16_t version;
  VersionFit fit;
};

TEST(FirmwareVersion, EachKindHasItsOfficialAndNonStandardRanges) {
  const FitCase cases[] = {
      {1, 1, VersionFit::Official},       {1, 499, VersionFit::Official},
      {1, 500, VersionFit::NonStandard},  {1, 623, VersionFit::NonStandard},
      {1, 1234, VersionFit::NonStandard}, {1, 4999, VersionFit::NonStandard},
      {1, 5000, VersionFit::OutOfRange},  {1, 0, VersionFit::OutOfRange},
      {2, 500, VersionFit::Official},     {2, 799, VersionFit::Official},
      {2, 623, VersionFit::Official},     {2, 1234, VersionFit::OutOfRange},
      {2, 5000, VersionFit::NonStandard}, {2, 7999, VersionFit::NonStandard},
      {2, 8000, VersionFit::OutOfRange},  {0, 623, VersionFit::NotJudged},
      {0xFF, 623, VersionFit::NotJudged},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.version));
    EXPECT_EQ(JudgeVersion(c.kind, c.version), c.fit);
  }
}

}  // namespace
