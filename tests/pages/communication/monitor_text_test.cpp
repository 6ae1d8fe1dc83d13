// The communication page's conversions: typed numbers and dotted texts into register values,
// register blocks into the texts the page shows.

#include "pages/communication/monitor_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each text is wholly a number or gives nothing. The fraction is cut off after a nudge of about
// 0.0005 away from zero: "600.9995" reaches 601, while "600.9994" stays below it and gives 600.
// The result must fit in a signed 32-bit number, so "2147483648" and "-2147483649" give nothing,
// as do inf, nan and "1e999".
TEST(MonitorTextTest, ABoxNumberIsTruncatedAfterANudgeAwayFromZero) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"600", 600},
      {"600.4", 600},
      {"600.9994", 600},
      {"600.9995", 601},
      {"-0.4", 0},
      {"-1", -1},
      {"-2.9996", -3},
      {" 12 ", 12},
      // Not wholly a number: nothing, rather than 0 or the number it starts with.
      {"", std::nullopt},
      {"abc", std::nullopt},
      {" 12 s", std::nullopt},
      {"12abc", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", std::nullopt},
      {"1e999", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  // The text is quoted in the message so that leading and trailing spaces show in a failure.
  for (const Case& c : cases) EXPECT_EQ(BoxNumber(c.text), c.value) << '"' << c.text << '"';
}

// "19200" maps to 0 and "9600" to 1; any other text must be a number whose truncated value is 0 to
// 2, which is taken as the code itself. So "2.4" gives 2 and "-0.3" gives 0, while "4800" and
// "115200" give nothing.
TEST(MonitorTextTest, TheBaudBoxTakesTwoRatesOrACode) {
  struct Case {
    const char* text;
    std::optional<int> code;
  };
  const Case cases[] = {
      {"19200", 0},
      {"9600", 1},
      {"0", 0},
      {"1", 1},
      {"2", 2},
      {"2.4", 2},
      {"", std::nullopt},
      {"9600 baud", std::nullopt},
      {"-0.3", 0},
      {"3", std::nullopt},
      {"-1", std::nullopt},
      {"115200", std::nullopt},
      {"4800", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BaudRateCode(c.text), c.code) << '"' << c.text << '"';
}

// One dotted text of a given kind, with the register values it should give; no values means the
// text is refused.
struct DottedCase {
  DottedKind kind;
  const char* text;
  std::optional<std::vector<std::uint16_t>> values;
};

// An address takes exactly four numbers from 0 to 255 and at most 25 characters. A date's year
// must lie in 2000 to 2099 and is stored as its last two digits; a two-digit year such as "24" is
// taken as it stands. The day must exist, so 29 February passes only in leap years, and a date has
// at most 15 characters. A time needs an hour below 24 and minutes and seconds below 60.
TEST(MonitorTextTest, ADottedTextGivesItsNumbersWhenItIsWholeAndInRange) {
  using V = std::vector<std::uint16_t>;
  constexpr auto kA = DottedKind::Address;
  constexpr auto kD = DottedKind::Date;
  constexpr auto kT = DottedKind::Time;
  const DottedCase cases[] = {
      {kA, "192.168.1.100", V{192, 168, 1, 100}},
      {kA, "192.168.001.100", V{192, 168, 1, 100}},  // leading zeros do not matter
      {kA, " 255.255.255.0 ", V{255, 255, 255, 0}},
      {kA, "0000000000000000000010.0.0.1", std::nullopt},  // longer than 25 characters
      {kA, "10", std::nullopt},         // never filled up with another box's numbers
      {kA, "1.2.3.4.5", std::nullopt},  // nor cut to four
      {kA, "1.2.3.256", std::nullopt},
      {kA, "1..3.4", std::nullopt},
      {kA, ".1.2.3", std::nullopt},
      {kA, "1.2.3.4.", std::nullopt},
      {kA, "a1b2.3.4.5", std::nullopt},  // letters are no part of a number
      {kA, "1.2.3.-4", std::nullopt},
      {kA, " ", std::nullopt},
      {kA, "  ", std::nullopt},
      {kA, "", std::nullopt},
      {kD, "2024.6.15", V{24, 6, 15}},
      {kD, "24.06.15", V{24, 6, 15}},
      {kD, "2000.1.1", V{0, 1, 1}},
      {kD, "2099.12.31", V{99, 12, 31}},
      {kD, "2024.2.29", V{24, 2, 29}},  // a leap year
      {kD, "2000.2.29", V{0, 2, 29}},
      {kD, "2023.2.29", std::nullopt},
      {kD, "2024.4.31", std::nullopt},
      {kD, "2024.13.1", std::nullopt},
      {kD, "2024.0.1", std::nullopt},
      {kD, "2024.1.0", std::nullopt},
      {kD, "1999.1.1", std::nullopt},  // its two digits would read as 2099
      {kD, "2100.1.1", std::nullopt},
      {kD, "100.1.1", std::nullopt},
      {kD, "2024.6", std::nullopt},
      {kD, "2024.06.15.1", std::nullopt},
      {kD, "2024.00006.00015", std::nullopt},  // longer than 15 characters
      {kT, "12.30.45", V{12, 30, 45}},
      {kT, "0.0.0", V{0, 0, 0}},
      {kT, "23.59.59", V{23, 59, 59}},
      {kT, "9.5.0", V{9, 5, 0}},
      {kT, "300.0.0", std::nullopt},  // never its low 8 bits
      {kT, "25.61.61", std::nullopt},
      {kT, "24.0.0", std::nullopt},
      {kT, "12.60.0", std::nullopt},
      {kT, "12.0.60", std::nullopt},
      {kT, "12:30:45", std::nullopt},
  };
  for (const DottedCase& c : cases) {
    EXPECT_EQ(ParseDottedText(c.kind, c.text), c.values)
        << '"' << c.text << "\" as kind " << static_cast<int>(c.kind);
  }
}

// DottedText reads each word as a signed 16-bit number. MacText splits each word into two
// upper-case hex bytes, high byte first.
TEST(MonitorTextTest, RegisterBlocksReadAsThePageShowsThem) {
  const std::array<std::uint16_t, 4> address = {192, 168, 1, 100};
  EXPECT_EQ(DottedText(address), "192.168.1.100");
  const std::array<std::uint16_t, 1> minusOne = {0xFFFF};
  EXPECT_EQ(DottedText(minusOne), "-1");  // a signed 16-bit number
  const std::array<std::uint16_t, 3> mac = {0x0011, 0x2233, 0x4455};
  EXPECT_EQ(MacText(mac), "00-11-22-33-44-55");
  const std::array<std::uint16_t, 3> macHigh = {0xAB0C, 0xFFFF, 0x0000};
  EXPECT_EQ(MacText(macHigh), "AB-0C-FF-FF-00-00");

  struct DateCase {
    std::array<std::uint16_t, 3> words;
    const char* text;
  };
  // The year word is shown as "20" followed by its signed value, so 5 gives "2005", 123 gives
  // "20123" and 0xFFFF gives "20-1".
  const DateCase dates[] = {
      {{24, 6, 15}, "2024.6.15"},
      {{5, 1, 2}, "2005.1.2"},  // not "205.1.2"
      {{0, 1, 1}, "2000.1.1"},
      {{123, 1, 1}, "20123.1.1"},  // beyond two digits: as the converter has it
      {{0xFFFF, 0, 0}, "20-1.0.0"},
  };
  for (const DateCase& d : dates) EXPECT_EQ(DateText(d.words), d.text);

  // Only 65 and 1955 have names; any other value, 66 included, shows as "NULL".
  EXPECT_EQ(MachineKindText(65), "ST");
  EXPECT_EQ(MachineKindText(1955), "GD");
  EXPECT_EQ(MachineKindText(0), "NULL");
  EXPECT_EQ(MachineKindText(66), "NULL");
}

// Each word gives its high byte and then its low byte, and the text stops at the first zero byte.
// In the last case the very first byte is zero, so the text is empty although later bytes are not.
TEST(MonitorTextTest, RegisterTextEndsAtItsFirstZeroByte) {
  // "ARM1.02" then a zero byte, then bytes that must not show.
  const std::array<std::uint16_t, 8> words = {0x4152, 0x4D31, 0x2E30, 0x3200,
                                              0x4142, 0x4344, 0x4546, 0x4748};
  EXPECT_EQ(RegisterText(words), "ARM1.02");
  const std::array<std::uint16_t, 2> full = {0x4142, 0x4344};
  EXPECT_EQ(RegisterText(full), "ABCD");
  const std::array<std::uint16_t, 2> empty = {0x0041, 0x4243};
  EXPECT_EQ(RegisterText(empty), "");
}

}  // namespace
