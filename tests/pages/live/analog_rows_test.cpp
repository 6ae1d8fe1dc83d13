/*
 * Tests the analog page's row building, value text and register lookup. TableWith fills a point
 * table in which each listed number sits at its own index, and BuildAnalogRows is expected to pack
 * the points below kShownPoints into rows of three in ascending order, with the last row holding
 * what remains. FormatAnalogValue turns a 16-bit register into text by a scale and a signed flag,
 * and gives an empty string for a scale it does not accept. RawPointValue takes a point's two
 * big-endian bytes from a register image, giving 0 where they lie outside it.
 */
#include "pages/live/analog_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Each number is used as its own index into points, so numbers must fit that array; pointCount is
// the number listed, not the highest index, which lets the gap cases check that rows close the
// gaps.
AnalogTable TableWith(const std::vector<int>& numbers) {
  AnalogTable table;
  for (const int n : numbers) {
    table.points[static_cast<std::size_t>(n)] =
        AnalogPoint{static_cast<std::int16_t>(n), "p", 1, 0};
  }
  table.pointCount = static_cast<std::int16_t>(numbers.size());
  return table;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

// rows is the expected row count and last the expected final row, a count followed by up to three
// point numbers.
struct RowsCase {
  const char* name;
  std::vector<int> numbers;
  std::size_t rows;
  AnalogRow last;
};

void PrintTo(const RowsCase& c, std::ostream* os) {
  *os << c.name;
}

class AnalogRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AnalogRowsTest, ThreePointsToARowInAscendingOrder) {
  const std::vector<AnalogRow> rows = BuildAnalogRows(TableWith(GetParam().numbers));
  ASSERT_EQ(rows.size(), GetParam().rows);
  // The final row is checked only when rows exist; the Empty case expects none.
  if (!rows.empty()) {
    EXPECT_EQ(rows.back(), GetParam().last);
  }
  // Every listed point appears once, in ascending order.
  std::vector<int> listed;
  for (const AnalogRow& row : rows) {
    for (int i = 0; i < row.count; ++i) listed.push_back(row.points[static_cast<std::size_t>(i)]);
  }
  // Only points below kShownPoints are expected, keeping their listed order, so points beyond the
  // shown range must be dropped rather than listed.
  std::vector<int> expected;
  for (const int n : GetParam().numbers) {
    if (n < kShownPoints) expected.push_back(n);
  }
  EXPECT_EQ(listed, expected);
}

// Worked count: 100 points make 33 full rows plus a row holding point 99, so 34 rows; 99 points
// make exactly 33 rows ending {96, 97, 98}.
INSTANTIATE_TEST_SUITE_P(
    Tables, AnalogRowsTest,
    ::testing::Values(RowsCase{"HundredPoints", Range(0, 99), 34, AnalogRow{1, {99, 0, 0}}},
                      RowsCase{"NinetyNinePoints", Range(0, 98), 33, AnalogRow{3, {96, 97, 98}}},
                      // Both points of a last row of two are shown.
                      RowsCase{"TwoInTheLastRow", Range(0, 4), 2, AnalogRow{2, {3, 4}}},
                      RowsCase{"GapsAreClosed", {2, 40, 41, 150}, 2, AnalogRow{1, {150, 0, 0}}},
                      // Points 335 to 511 are never shown.
                      RowsCase{
                          "BeyondTheShownRange", {333, 334, 335, 511}, 1, AnalogRow{2, {333, 334}}},
                      RowsCase{"Empty", {}, 0, AnalogRow{}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ValueCase {
  const char* name;
  std::uint16_t raw;
  std::int16_t scale;
  std::int16_t signedFlag;
  std::string text;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

class AnalogValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(AnalogValueTest, IsTheScaledRegisterInTheScalesFormat) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(FormatAnalogValue(c.raw, c.scale, c.signedFlag), c.text);
}

// Worked case: 0xFFFF read as signed is -1, and with scale 10 it becomes -0.1, padded to five
// characters as " -0.1"; read as unsigned it is 65535, giving 6553.5.
INSTANTIATE_TEST_SUITE_P(
    Values, AnalogValueTest,
    ::testing::Values(ValueCase{"AllOnesSignedTenth", 0xFFFF, 10, 1, " -0.1"},
                      ValueCase{"AllOnesUnsignedTenth", 0xFFFF, 10, 0, "6553.5"},
                      ValueCase{"LowestSigned", 0x8000, 1, 1, "-32768"},
                      ValueCase{"LowestSignedAsUnsigned", 0x8000, 1, 0, "32768"},
                      ValueCase{"ZeroTenthIsFiveWide", 0, 10, 0, "  0.0"},
                      ValueCase{"Hundredth", 5000, 100, 0, "50.00"},
                      ValueCase{"ThousandthSigned", 0xFC18, 1000, 1, "-1.000"},
                      ValueCase{"TenThousandth", 33520, 10000, 0, "3.3520"},
                      // Any flag but 0 means signed.
                      ValueCase{"SignedFlagTwo", 0xFFFE, 1, 2, "-2"},
                      ValueCase{"Tenth", 2301, 10, 0, "230.1"},
                      ValueCase{"ScaleOutsideTheList", 1234, 7, 0, ""},
                      ValueCase{"ScaleZero", 1234, 0, 0, ""},
                      ValueCase{"ScaleNegative", 1234, -1, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Each point takes two bytes at index 2*n, high byte first, so point 0 reads bytes 0 and 1 as
// 0x1234 and point 99 reads bytes 198 and 199 as 0xABCD.
TEST(AnalogRawValue, IsTheBigEndianRegisterOfThePointOrZeroOutsideTheImage) {
  std::array<std::uint8_t, 2000> image{};
  image[0] = 0x12;
  image[1] = 0x34;
  image[198] = 0xAB;
  image[199] = 0xCD;
  EXPECT_EQ(RawPointValue(image, 0), 0x1234);
  EXPECT_EQ(RawPointValue(image, 99), 0xABCD);
  // Point 150 lies beyond the block that is read: its bytes stay 0.
  EXPECT_EQ(RawPointValue(image, 150), 0);
  // Point 1000 would start at byte 2000, past the 2000-byte image, and point -1 lies before it;
  // both give 0.
  EXPECT_EQ(RawPointValue(image, 1000), 0);
  EXPECT_EQ(RawPointValue(image, -1), 0);
  // A zero register at scale 100 still formats five wide, as " 0.00".
  EXPECT_EQ(FormatAnalogValue(RawPointValue(image, 150), 100, 0), " 0.00");
}

}  // namespace
