/*
 * Checks the dialog integer helpers and dialog-unit geometry. ParseDialogInt accepts blanks around
 * the text, one sign and decimal digits, then requires the value to fit the 32-bit signed or
 * unsigned range. FormatDialogInt writes plain digits with no grouping. ToPixels scales a
 * dialog-unit Place into a pixel Rect with a font's base units.
 */
#include "platform/ui/dialog_int.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/geometry.h"

namespace {

struct IntCase {
  const char* text;
  std::optional<std::int64_t> asSigned;
  std::optional<std::int64_t> asUnsigned;
};

// Leading zeros do not count toward the range, so the 24-character '0000…4294967295' is still the
// unsigned maximum. In these cases a minus sign fails every unsigned read, while a plus sign is
// accepted in both modes.
const IntCase kIntCases[] = {
    {"0", 0, 0},
    {"123", 123, 123},
    {"  42", 42, 42},
    {"\t7", 7, 7},
    {"42  ", 42, 42},
    {"-5", -5, std::nullopt},
    {"+5", 5, 5},
    {"007", 7, 7},
    {"", std::nullopt, std::nullopt},
    {"   ", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"+", std::nullopt, std::nullopt},
    {"12a", std::nullopt, std::nullopt},
    {"1 2", std::nullopt, std::nullopt},
    {"- 1", std::nullopt, std::nullopt},
    {"12.5", std::nullopt, std::nullopt},
    {"0x10", std::nullopt, std::nullopt},
    {"abc", std::nullopt, std::nullopt},
    {"2147483647", 2147483647, 2147483647},
    {"2147483648", std::nullopt, 2147483648},
    {"-2147483648", -2147483648LL, std::nullopt},
    {"-2147483649", std::nullopt, std::nullopt},
    {"4294967295", std::nullopt, 4294967295LL},
    {"4294967296", std::nullopt, std::nullopt},
    {"000000000000004294967295", std::nullopt, 4294967295LL},
    {"99999999999999999999999", std::nullopt, std::nullopt},
};

TEST(DialogInt, ParsesAsADialogIntegerReadDoes) {
  for (const IntCase& c : kIntCases) {
    EXPECT_EQ(ui::ParseDialogInt(c.text, true), c.asSigned) << "signed '" << c.text << "'";
    EXPECT_EQ(ui::ParseDialogInt(c.text, false), c.asUnsigned) << "unsigned '" << c.text << "'";
  }
}

TEST(DialogInt, FormatsWithoutGrouping) {
  EXPECT_EQ(ui::FormatDialogInt(0), "0");
  EXPECT_EQ(ui::FormatDialogInt(-32768), "-32768");
  EXPECT_EQ(ui::FormatDialogInt(4294967295LL), "4294967295");
}

TEST(Geometry, DialogUnitsScaleByTheFontsBaseUnits) {
  struct Case {
    ui::Place place;
    ui::BaseUnits base;
    ui::Rect expected;
  } cases[] = {
      {{0, 0, 4, 8}, {6, 13}, {0, 0, 6, 13}},
      {{2, 8, 24, 14}, {6, 13}, {3, 13, 39, 36}},       // 8*13/8 = 13, 14*13/8 = 22.75 -> 23
      {{3, 41, 499, 414}, {7, 16}, {5, 82, 878, 910}},  // 5.25 -> 5, 873.25 -> 873
      {{1, 1, 1, 1}, {6, 12}, {2, 2, 4, 4}},            // 1.5 rounds up, as the dialog manager does
  };
  // Across the cases, horizontal units scale by the base width over 4 and vertical units by the
  // base height over 8. The far edge is the scaled origin plus the separately rounded size: in the
  // third case 5 + 873 = 878, whereas scaling 3+499 at once would give 878.5 and round to 879.
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ToPixels(c.place, c.base), c.expected)
        << c.place.x << "," << c.place.y << "," << c.place.w << "," << c.place.h;
  }
  // -3*1/2 = -1.5 rounds to -2, away from zero, just as 1.5 rounds up to 2 above.
  EXPECT_EQ(ui::MulDivRound(-3, 1, 2), -2);
}

}  // namespace
