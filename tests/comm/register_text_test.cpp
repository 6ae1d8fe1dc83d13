/*
 * Checks the text conversions of register values. Int16ToText writes a register as a signed
 * decimal. RegistersToText turns a range of registers into text, two characters per register with
 * the high byte first. Each call replaces what the output held, and the range is clipped to the
 * registers present.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/register_text.h"

namespace comm {
namespace {

TEST(Int16ToText, SignedDecimal) {
  const struct {
    uint16_t value;
    const char* text;
  } cases[] = {{0, "0"}, {1, "1"}, {32767, "32767"}, {0xFFFF, "-1"}, {0x8000, "-32768"}};
  // Starting non-empty shows that each call overwrites the output rather than appending to it.
  std::string out = "stale";
  for (const auto& c : cases) {
    Int16ToText(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST(RegistersToText, TwoCharactersPerRegisterKeepingNul) {
  const std::vector<uint16_t> registers = {0x5043, 0x5300};
  std::string out;
  RegistersToText(out, 0, 2, registers);
  // 0x5300 gives 'S' and then a NUL, which the string keeps as its fourth byte.
  EXPECT_EQ(out, std::string("PCS\0", 4));
  EXPECT_STREQ(out.c_str(), "PCS");  // what a control shows
}

TEST(RegistersToText, HighBytesBecomeHalfwidthFormsInUtf8) {
  const std::vector<uint16_t> registers = {0x80FF, 0x0041};
  std::string out;
  RegistersToText(out, 0, 2, registers);
  // U+FF80, U+FFFF, NUL, 'A'
  EXPECT_EQ(out, std::string("\xEF\xBE\x80\xEF\xBF\xBF\0A", 8));
}

TEST(RegistersToText, RangeIsBoundedByTheRegisters) {
  const std::vector<uint16_t> registers = {0x4142, 0x4344, 0x4546};
  std::string out = "stale";
  RegistersToText(out, 1, 2, registers);
  EXPECT_EQ(out, "CDEF");
  RegistersToText(out, 0, 0, registers);
  EXPECT_EQ(out, "");
  RegistersToText(out, 0, -4, registers);
  EXPECT_EQ(out, "");
  RegistersToText(out, 2, 10, registers);
  EXPECT_EQ(out, "EF");
  // Registers -1 and 0 are asked for, but only register 0 exists, so 0x4142 gives "AB".
  RegistersToText(out, -1, 2, registers);
  EXPECT_EQ(out, "AB");
}

}  // namespace
}  // namespace comm
