// The settings page's access codes, serial number, rated values and result texts.

#include <gtest/gtest.h>

#include <optional>

#include "pages/settings/access_code.h"
#include "pages/settings/setting_result_text.h"
#include "pages/settings/setting_values.h"

namespace {

// An access code must match exactly: a trailing or leading space, lower-case letters or one
// dropped digit all give AccessLevel::None. Two different codes open Full and two open Settings.
TEST(AccessCodeTest, EachCodeOpensItsLevelAndNothingElseIsACode) {
  struct Case {
    const char* code;
    AccessLevel level;
  };
  const Case cases[] = {
      {"58314790", AccessLevel::Full},       {"MRTQV41", AccessLevel::Full},
      {"DWNXB62", AccessLevel::Commands},    {"KT80461937", AccessLevel::Settings},
      {"RV53920814", AccessLevel::Settings}, {"58314790 ", AccessLevel::None},
      {" MRTQV41", AccessLevel::None},       {"dwnxb62", AccessLevel::None},
      {"KT8046193", AccessLevel::None},      {"", AccessLevel::None},
  };
  for (const Case& c : cases) EXPECT_EQ(AccessLevelOf(c.code), c.level) << '"' << c.code << '"';
}

// The text is read as its decimal digits: the last five become low and the rest become high. So
// "2460017" gives 24 and 60017. Either part must fit 0 to 65535, which refuses "65536" (low 65536)
// and "6553665535" (high 65536). Signs and surrounding spaces are taken, but only "-0" survives a
// minus.
TEST(SerialNumberTest, SplitsOverItsTwoRegistersOrRefusesWhatTheyCannotHold) {
  struct Case {
    const char* text;
    std::optional<SerialNumberParts> parts;
  };
  const Case cases[] = {
      {"300123", SerialNumberParts{3, 123}},
      {"2460017", SerialNumberParts{24, 60017}},
      {" +65535 ", SerialNumberParts{0, 65535}},
      {"6553565535", SerialNumberParts{65535, 65535}},  // the largest the registers hold
      {"-0", SerialNumberParts{0, 0}},
      // No whole number: nothing to write.
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"-", std::nullopt},
      {"300123.0", std::nullopt},
      // Numbers that would come back as another number.
      {"65536", std::nullopt},
      {"199999", std::nullopt},
      {"6553665535", std::nullopt},
      {"-5", std::nullopt},
      {"-300123", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  // SCOPED_TRACE tags every failure with the text under test. The ASSERT stops the test before a
  // part is read from a missing value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<SerialNumberParts> parts = SplitSerialNumber(c.text);
    ASSERT_EQ(parts.has_value(), c.parts.has_value());
    // Without parts there is nothing to compare, so the loop moves on to the next case.
    if (!parts) continue;
    EXPECT_EQ(parts->high, c.parts->high);
    EXPECT_EQ(parts->low, c.parts->low);
  }
}

// The reverse of the split: high, then low padded to five digits, with a zero high left out. So
// (3, 123) gives "300123", and (0, 65535) gives "65535" rather than "065535".
TEST(SerialNumberTest, ShowsBothRegistersAsOneUnsignedNumber) {
  EXPECT_EQ(SerialNumberText(3, 123), "300123");
  EXPECT_EQ(SerialNumberText(0, 65535), "65535");
  EXPECT_EQ(SerialNumberText(65535, 65535), "6553565535");
  EXPECT_EQ(SerialNumberText(0, 0), "0");
}

// Only levels 0 to 2 name a rated voltage. Any other level, up to 0xFFFF, gives nullopt.
TEST(RatedValuesTest, TheVoltageLevelGivesTheRatedVoltage) {
  EXPECT_EQ(RatedVoltageOfLevel(0), 3800);
  EXPECT_EQ(RatedVoltageOfLevel(1), 4000);
  EXPECT_EQ(RatedVoltageOfLevel(2), 4800);
  EXPECT_EQ(RatedVoltageOfLevel(3), std::nullopt);
  EXPECT_EQ(RatedVoltageOfLevel(0xFFFF), std::nullopt);
}

// The expected currents fit the negated power times 10000 over √3 times the voltage, cut toward
// zero. For example, 300 at 4000 gives 3000000 / 6928.2 ≈ 433.0, so -433. A result beyond a signed
// 16-bit value, or a zero voltage, gives nullopt.
TEST(RatedValuesTest, TheActivePowerGivesThePhaseCurrentWithItsSignInverted) {
  struct Case {
    std::int16_t power;
    std::int16_t voltage;
    std::optional<std::int16_t> current;
  };
  const Case cases[] = {
      {300, 4000, -433},
      {-300, 4800, 360},
      {-300, 4000, 433},
      {0, 3800, 0},
      {1, 4000, -1},
      {-32768, 4800, std::nullopt},  // 39413 A/10: no 16-bit value
      {-22000, 3800, std::nullopt},
      {-21000, 3800, 31906},
      {300, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReferenceCurrentOf(c.power, c.voltage), c.current) << c.power << " at " << c.voltage;
  }
}

// Result 0 is success, and the converter's refusal codes carry their hex code before the text.
// Both negative results share one text.
TEST(SettingResultTextTest, NamesEachResultInChineseWithItsCode) {
  struct Case {
    int result;
    const char* text;
  };
  const Case cases[] = {
      {0, "参数下设成功"},    {0xF0, "0xF0:非远程模式"},     {2, "0x02:非法寄存器"},
      {3, "0x03:参数超限幅"}, {4, "0x04:从设备故障"},        {1, "硬件参数密码超时错误！"},
      {0x0B, "功能码错误"},   {-1, "等待超时||密码超时90s"}, {-2, "等待超时||密码超时90s"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingWriteResultText(c.result), c.text) << c.result;
}

}  // namespace
