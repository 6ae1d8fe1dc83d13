/*
 * Pins down the conversions between UTF-8 and GBK. In every case below, Utf8ToGbk and GbkToUtf8
 * return a string, and they put question marks wherever they cannot map or decode the input; the
 * tables fix how many. IsValidUtf8 is strict at each boundary the UTF-8 standard draws.
 * DecodeUtf8OrGbk uses that test: valid UTF-8 passes unchanged apart from a leading byte order
 * mark, and any other input is read as GBK.
 */
#include "platform/text/encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::text::DecodeUtf8OrGbk;
using platform::text::GbkToUtf8;
using platform::text::IsValidUtf8;
using platform::text::Utf8ToGbk;

// "参数下设成功" and "参数" in GBK, as iconv(1) on the build machine writes them.
const std::string kSuccessUtf8 = "参数下设成功";
const std::string kSuccessGbk = "\xB2\xCE\xCA\xFD\xCF\xC2\xC9\xE8\xB3\xC9\xB9\xA6";
const std::string kParamGbk = "\xB2\xCE\xCA\xFD";

TEST(Encoding, ChineseTextMakesTheRoundTripThroughGbk) {
  EXPECT_EQ(Utf8ToGbk(kSuccessUtf8), kSuccessGbk);
  EXPECT_EQ(GbkToUtf8(kSuccessGbk), kSuccessUtf8);
}

// Shared by the ToGbk, FromGbk and Decode tables: a case name for PrintTo, the input bytes, and
// the exact expected output.
struct ConversionCase {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
  *os << c.name;
}

class ToGbk : public testing::TestWithParam<ConversionCase> {};

TEST_P(ToGbk, ConvertsOrMarksWithQuestionMarks) {
  EXPECT_EQ(Utf8ToGbk(GetParam().input), GetParam().expected);
}

// The expected values show how many marks each kind of bad input costs. A valid sequence that GBK
// cannot hold ('not in GBK') gives one question mark, and so does a sequence cut off at the end.
// An overlong form gives one per byte (two here), and so does an encoded surrogate (three).
// Conversion picks up right after, so the following text survives.
INSTANTIATE_TEST_SUITE_P(Cases, ToGbk,
                         testing::Values(ConversionCase{"empty", "", ""},
                                         ConversionCase{"ascii", "Ua,Ub\r\n1,2", "Ua,Ub\r\n1,2"},
                                         ConversionCase{"mixed", "P=30kW 参数;",
                                                        "P=30kW " + kParamGbk + ";"},
                                         ConversionCase{"not in GBK",
                                                        "a\xF0\x9F\x98\x80"
                                                        "b",
                                                        "a?b"},
                                         ConversionCase{"invalid byte",
                                                        "a\xFF"
                                                        "b",
                                                        "a?b"},
                                         ConversionCase{"cut off at the end", "ab\xE5\x8F", "ab?"},
                                         ConversionCase{"overlong",
                                                        "a\xC0\xAF"
                                                        "b",
                                                        "a??b"},
                                         ConversionCase{"surrogate",
                                                        "\xED\xA0\x80"
                                                        "参数",
                                                        "???" + kParamGbk}));

class FromGbk : public testing::TestWithParam<ConversionCase> {};

TEST_P(FromGbk, ConvertsOrMarksWithQuestionMarks) {
  EXPECT_EQ(GbkToUtf8(GetParam().input), GetParam().expected);
}

// A lead byte followed by a byte that does not complete it costs only the lead byte: the '0' is
// kept, giving a?0b. A lead byte with nothing after it, and a byte that starts nothing, each
// become one question mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromGbk,
    testing::Values(ConversionCase{"empty", "", ""},
                    ConversionCase{"mixed", "P=" + kParamGbk + ",1", "P=参数,1"},
                    ConversionCase{"lead byte before ascii",
                                   "a\x81"
                                   "0b",
                                   "a?0b"},
                    ConversionCase{"lone lead byte at the end", "ab\xB2", "ab?"},
                    ConversionCase{"byte that starts nothing",
                                   "a\xFF"
                                   "b",
                                   "a?b"}));

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8Validity : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, IsStrict) {
  EXPECT_EQ(IsValidUtf8(GetParam().bytes), GetParam().valid);
}

// The highest three-byte and four-byte values are accepted. The C0 and C1 leads, each overlong
// length, both ends of the surrogate range, the first value past U+10FFFF and the F5 lead are all
// rejected. The 'gbk text' case must fail here, because that is what lets DecodeUtf8OrGbk route
// GBK input to conversion.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Validity,
                         testing::Values(Utf8Case{"empty", "", true},
                                         Utf8Case{"ascii", "abc\r\n", true},
                                         Utf8Case{"chinese", kSuccessUtf8, true},
                                         Utf8Case{"four bytes", "\xF0\x9F\x98\x80", true},
                                         Utf8Case{"U+FFFF", "\xEF\xBF\xBF", true},
                                         Utf8Case{"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
                                         Utf8Case{"overlong two", "\xC0\x80", false},
                                         Utf8Case{"overlong two C1", "\xC1\xBF", false},
                                         Utf8Case{"overlong three", "\xE0\x80\xAF", false},
                                         Utf8Case{"overlong four", "\xF0\x80\x80\xAF", false},
                                         Utf8Case{"surrogate low end", "\xED\xA0\x80", false},
                                         Utf8Case{"surrogate high end", "\xED\xBF\xBF", false},
                                         Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", false},
                                         Utf8Case{"lead F5", "\xF5\x80\x80\x80", false},
                                         Utf8Case{"cut off", "ab\xE5\x8F", false},
                                         Utf8Case{"stray continuation", "a\x80", false},
                                         Utf8Case{"bad continuation", "\xE5\x41\x80", false},
                                         Utf8Case{"gbk text", kSuccessGbk, false}));

class Decode : public testing::TestWithParam<ConversionCase> {};

TEST_P(Decode, TakesUtf8AsItIsAndGbkOtherwise) {
  EXPECT_EQ(DecodeUtf8OrGbk(GetParam().input), GetParam().expected);
}

// Only a byte order mark at the very start is dropped, even when nothing follows it. One later in
// the text is left as bytes, and the input is still taken as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decode,
    testing::Values(ConversionCase{"empty", "", ""},
                    ConversionCase{"utf8", "[analog_num]\r\n参数", "[analog_num]\r\n参数"},
                    ConversionCase{"utf8 with bom",
                                   "\xEF\xBB\xBF"
                                   "参数",
                                   "参数"},
                    ConversionCase{"bom only", "\xEF\xBB\xBF", ""},
                    ConversionCase{"bom inside is kept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
                    ConversionCase{"gbk", "[a]\r\n" + kSuccessGbk, "[a]\r\n" + kSuccessUtf8}));

}  // namespace
