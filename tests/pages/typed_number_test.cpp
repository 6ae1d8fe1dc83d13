// Typed numbers, scaled setpoints and the texts of a write's result.

#include "pages/typed_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "pages/write_result_text.h"

namespace {

// Expected value for texts that parse to an infinity, and an input that scaling must refuse.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The whole text, apart from surrounding whitespace, must be one number. An exponent that
// overflows gives an infinity and one that underflows gives zero. Hex, a decimal comma, a
// full-width digit and a bare sign are refused.
TEST(TypedNumberTest, AWholeNumberIsTheWholeTextOrNothing) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"12.34", 12.34}, {"  -12.36 ", -12.36}, {"\t+5\n", 5.0}, {".5", 0.5},     {"1e2", 100.0},
      {"2.5e-1", 0.25}, {"-Infinity", -kInf},  {"inf", kInf},   {"1e999", kInf}, {"-1e999", -kInf},
      {"1e-999", 0.0},  {"12abc", {}},         {"7.5kW", {}},   {"1 2", {}},     {"1e", {}},
      {"0x10", {}},     {"abc", {}},           {"-", {}},       {"+-5", {}},     {"", {}},
      {"   ", {}},      {"12,5", {}},          {"５", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text), c.value) << '"' << c.text << '"';
  }
  // NaN is checked on its own because it never compares equal, so EXPECT_EQ against an optional
  // NaN would always fail.
  const std::optional<double> nan = ParseWholeNumber(" nan ");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

// Only spaces, tabs, CR and LF count as blanks. A lone "-" is an entry, not a blank.
TEST(TypedNumberTest, ABlankEntryHoldsNothingButBlanks) {
  for (const char* text : {"", " ", " \t \r\n"}) EXPECT_TRUE(IsBlankEntry(text)) << '"' << text;
  for (const char* text : {"0", " x ", "-"}) EXPECT_FALSE(IsBlankEntry(text)) << '"' << text;
}

// The value is multiplied by the scale and cut toward zero: 12.34 × 10 = 123.4 gives 123, and
// -123.6 gives -123. The result must fit -32768 to 32767, so 3276.8 × 10 = 32768 is refused.
// Infinities and NaN are refused too.
TEST(TypedNumberTest, ScalesIntoASigned16BitRegisterOrRefuses) {
  struct Case {
    double x;
    double scale;
    std::optional<int> value;
  };
  const Case cases[] = {
      {12.34, 10, 123},
      {-12.36, 10, -123},
      {0.0, 10, 0},
      {3276.7, 10, 32767},
      {3276.8, 10, std::nullopt},
      {-3276.8, 10, -32768},
      {-3276.9, 10, std::nullopt},
      {0.99, 100, 99},
      {kInf, 10, std::nullopt},
      {-kInf, 10, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), 10, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledRegisterValue(c.x, c.scale), c.value) << c.x << " x " << c.scale;
  }
}

// The nudge moves the product away from zero before the cut. So 12.99997 becomes 13.00002 and
// gives 13, while 12.9999 becomes 12.99995 and stays 12. Likewise, 32767.99996 is pushed past
// 32768 and is refused.
TEST(TypedNumberTest, ANudgeMovesAwayFromZeroBeforeTheCut) {
  struct Case {
    double x;
    double scale;
    std::optional<int> value;
  };
  constexpr double kNudge = 0.00005;
  const Case cases[] = {
      {12.99997, 1, 13},
      {12.9999, 1, 12},
      {-3.5, 1, -3},
      {-12.99997, 1, -13},
      {0.0, 1, 0},
      {90.5, 10, 905},
      {32767.4, 1, 32767},
      {-32768.0, 1, -32768},
      {32767.99996, 1, std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledRegisterValue(c.x, c.scale, kNudge), c.value) << c.x << " x " << c.scale;
  }
}

// Result 0 gives an empty text. Codes 1 and 0x0B share one text, as do the two negative link
// failures.
TEST(WriteResultTextTest, NamesEachRefusalAndEveryLinkFailure) {
  struct Case {
    int result;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {0xF0, "Non-remote mode!"},
      {2, "Illegal register!"},
      {3, "Parameter exceeds limit value!"},
      {4, "Slave equipment failure!"},
      {1, "Function code error！"},
      {0x0B, "Function code error！"},
      {-1, "Waiting to receive data timeout!"},
      {-2, "Waiting to receive data timeout!"},
  };
  for (const Case& c : cases) EXPECT_EQ(WriteResultText(c.result), c.text) << c.result;
}

}  // namespace
