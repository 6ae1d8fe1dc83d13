/*
 * Tests Cfile, the reader of .pdu point tables. find moves forward to a line whose first
 * comma-separated field equals a section name. read takes the next valid line, skipping comments
 * and empty lines, and converts its fields, as a printf-like format says, into int16, double or
 * text targets. The fixture writes each case to a temporary file and opens the one reader on it.
 * Failures print diagnostics on standard output, which the tests capture either to check the text
 * or to keep it out of the log. A reader must be opened before find or read, and each read uses up
 * one line.
 */
#include "pages/live/point_table_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Value = std::variant<std::int16_t, double, std::string>;

// A reader opened on a file of the test's own.
class PointTableReaderTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT lets a failed write or open be reported while the test goes on and
  // fails in its own checks.
  Cfile& Open(const std::string& content) {
    const std::string path = m_dir.File("table.pdu");
    EXPECT_TRUE(test::WriteFile(path, content));
    EXPECT_TRUE(m_file.open(path.c_str()));
    return m_file;
  }

  test::TempDir m_dir;
  Cfile m_file;
};

// Reads one line with `format` into targets of the kinds of `expected`.
int ReadValues(Cfile& file, const char* format, const std::vector<Value>& expected,
               std::vector<Value>* got) {
  *got = expected;
  // got starts as a copy of expected only to take its kinds; each target is then reset to its
  // default, so a conversion that stores nothing leaves 0, 0.0 or an empty string instead of the
  // expected value.
  std::vector<Cfile::Arg> args;
  for (Value& v : *got) {
    std::visit(
        [&](auto& target) {
          using T = std::decay_t<decltype(target)>;
          target = T{};
          if constexpr (std::is_same_v<T, std::string>) {
            // Text targets get a room of 1000 characters so that no name in these cases is cut.
            args.emplace_back(Cfile::Text{&target, 1000});
          } else {
            args.emplace_back(&target);
          }
        },
        v);
  }
  // Gives read's own result: 1 when every conversion succeeds and 0 when one fails.
  return file.read(format, args);
}

struct FindCase {
  const char* name;
  std::string content;
  bool found;
};

void PrintTo(const FindCase& c, std::ostream* os) {
  *os << c.name;
}

class PointTableFindTest : public PointTableReaderTest,
                           public ::testing::WithParamInterface<FindCase> {};

TEST_P(PointTableFindTest, MatchesTheFirstFieldExactlyAndStopsRightAfterIt) {
  Cfile& file = Open(GetParam().content);
  // A missing section prints a diagnostic, which is captured here and then thrown away.
  testing::internal::CaptureStdout();
  EXPECT_EQ(file.find("[analog_num]"), GetParam().found);
  std::int16_t next = 0;
  // The read after find takes the next valid line, so 42 proves that find stopped on the section
  // line itself.
  const int read = file.read("%d", &next);
  testing::internal::GetCapturedStdout();
  if (GetParam().found) {
    EXPECT_EQ(read, 1);
    EXPECT_EQ(next, 42) << "the read takes the line after the section line";
  }
}

// A match needs the first field, ended by a comma or by "//", to equal the section exactly, so
// blanks before "//" or at the line's end spoil it. Leading commas are dropped, and so are leading
// blanks and tabs, except on the file's first line.
INSTANTIATE_TEST_SUITE_P(
    Sections, PointTableFindTest,
    ::testing::Values(FindCase{"BlanksBeforeComment", "[analog_num]  // points\n42\n", false},
                      FindCase{"CommentRightAfter", "[analog_num]// points\n42\n", true},
                      FindCase{"MoreFields", "[analog_num],x\n42\n", true},
                      FindCase{"CaseCounts", "[Analog_num]\n42\n", false},
                      FindCase{"TrailingBlank", "[analog_num] \n42\n", false},
                      FindCase{"LeadingCommas", "x\n,,[analog_num]\n42\n", true},
                      FindCase{"FirstLineKeepsLeadingBlanks", "  [analog_num]\n42\n", false},
                      FindCase{"LaterLinesLoseLeadingBlanks", "x\n \t [analog_num]\n42\n", true},
                      FindCase{"CommentsAndEmptyLinesBeforeData",
                               "[analog_num]\n\n// count\n  \n42\n", true},
                      FindCase{"FileStartsWithLineEnds", "\n\n  [analog_num]\n42\n", true},
                      FindCase{"CrLfLineEnds", "// table\r\n[analog_num]\r\n42\r\n", true},
                      FindCase{"SectionInsideComment", "// [analog_num]\n42\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* name;
  std::string content;
  const char* format;
  std::vector<Value> values;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class PointTableReadTest : public PointTableReaderTest,
                           public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PointTableReadTest, StoresTheFieldsAsTheFormatSays) {
  Cfile& file = Open(GetParam().content);
  std::vector<Value> got;
  EXPECT_EQ(ReadValues(file, GetParam().format, GetParam().values, &got), 1);
  EXPECT_EQ(got, GetParam().values);
}

using S = std::string;
using I = std::int16_t;

// Worked cases: 70000 - 65536 = 4464; FFFF kept to 16 bits is -1; 99999999999 saturates to a value
// whose low 16 bits are all ones, again -1. Once a line runs out of fields, its last field is
// converted again. With "%/d", a field is split at '/'. In NulEndsLine, the NUL ends the line
// after "Vo", so the third %d converts "Vo" again and gets 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, PointTableReadTest,
    ::testing::Values(
        ReadCase{"RunOfCommasIsOneSeparator", "1,,Volts\n", "%d%s", {I{1}, S{"Volts"}}},
        ReadCase{"BlankAfterCommaStays", "1, Volts\n", "%d%s", {I{1}, S{" Volts"}}},
        ReadCase{"UsedUpLineRepeatsField", "7\n", "%d%d", {I{7}, I{7}}},
        ReadCase{"UsedUpAfterTwoFields", "1,2\n", "%d%d%d", {I{1}, I{2}, I{2}}},
        ReadCase{"Hex", "1A\n", "%x", {I{26}}}, ReadCase{"HexWithPrefix", "0x1A\n", "%x", {I{26}}},
        ReadCase{"HexCutTo16Bits", "FFFF\n", "%x", {I{-1}}},
        ReadCase{
            "BlanksBeforeCommentStay", "3,Grid voltage // V\n", "%d%s", {I{3}, S{"Grid voltage "}}},
        ReadCase{"CommentCutsTheLine", "AB//CD\n", "%s", {S{"AB"}}},
        ReadCase{"CommentLineSkipped", "// comment only\n5\n", "%d", {I{5}}},
        ReadCase{"LaterLineLosesTabsAndBlanks", "//\n\t \t9,\tx\n", "%d%s", {I{9}, S{"\tx"}}},
        ReadCase{"FirstLineKeepsBlanks", "  Volts\n", "%s", {S{"  Volts"}}},
        ReadCase{"SignsAndBlanks", "-5,+7, 8\n", "%d%d%d", {I{-5}, I{7}, I{8}}},
        ReadCase{"DecimalCutTo16Bits", "70000\n", "%d", {I{4464}}},
        ReadCase{"DecimalSaturatesBeforeCut", "99999999999\n", "%d", {I{-1}}},
        ReadCase{"NotANumber", "abc\n", "%d", {I{0}}},
        ReadCase{"Floats", "2.5,-1e3, +.5,x\n", "%f%f%f%f", {2.5, -1000.0, 0.5, 0.0}},
        ReadCase{"FloatsOutOfRange", "-1e999,1e-999\n", "%f%f", {-HUGE_VAL, 0.0}},
        ReadCase{"SubFields", "12/34\n", "%/d/d", {I{12}, I{34}}},
        ReadCase{"SubFieldAfterWholeField", "12/34\n", "%d/d", {I{12}, I{12}}},
        ReadCase{"SubFieldsOfSeveralKinds",
                 "5,a/1F/2.5,9\n",
                 "%d%/s/x/f%d",
                 {I{5}, S{"a"}, I{31}, 2.5, I{9}}},
        ReadCase{"UsedUpFieldRepeatsSubField", "1/2\n", "%/d/d/d", {I{1}, I{2}, I{2}}},
        ReadCase{"LetterWithoutPercentConvertsAgain", "4,5\n", "%dd", {I{4}, I{4}}},
        ReadCase{"OtherFormatCharactersDoNothing", "4,5\n", "%d, %d!", {I{4}, I{5}}},
        ReadCase{"CrLfLineEnd", "1,Volts\r\n2\r\n", "%d%s", {I{1}, S{"Volts"}}},
        ReadCase{"LoneCrEndsField", "1,Volts\r,x\n", "%d%s", {I{1}, S{"Volts"}}},
        ReadCase{"NulEndsLine", std::string("1,Vo\0lts,3\n", 11), "%d%s%d", {I{1}, S{"Vo"}, I{0}}},
        ReadCase{"ChineseName", "3,电网A相电压\n", "%d%s", {I{3}, S{"电网A相电压"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// After "%d" takes 1, the rest "Volts,10" is dropped. The next read skips the empty line and the
// comment line and takes "2,Amps".
TEST_F(PointTableReaderTest, FieldsLeftOnALineAreDroppedAndTheNextReadTakesTheNextLine) {
  Cfile& file = Open("1,Volts,10\n\n// c\n2,Amps\n");
  std::int16_t number = 0;
  std::string name;
  ASSERT_EQ(file.read("%d", &number), 1);
  EXPECT_EQ(number, 1);
  ASSERT_EQ(file.read("%d%s", &number, Cfile::Text{&name, 69}), 1);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(name, "Amps");
}

// After [b], the position lies past [a], so the second find reaches the end without looking back.
TEST_F(PointTableReaderTest, SearchesOnlyForward) {
  Cfile& file = Open("[a]\n1\n[b]\n2\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(file.find("[b]"));
  EXPECT_FALSE(file.find("[a]"));
  testing::internal::GetCapturedStdout();
}

// A line holds at most kLineChars characters, counted as characters rather than bytes, so the
// three-byte Chinese characters are never split. "1," or "2," takes two of them, leaving
// kLineChars - 2 for the name.
TEST_F(PointTableReaderTest, ALineOverItsRoomIsCutAndItsRestIsNoNewLine) {
  const std::string longAscii(600, 'A');
  std::string longChinese;
  for (int i = 0; i < 600; ++i) longChinese += "电";
  Cfile& file = Open("1," + longAscii + ",9\n2," + longChinese + "\n3\n");

  std::int16_t number = 0;
  std::int16_t last = 0;
  std::string name;
  // ",9" falls beyond the cut, so the third %d converts the used-up line's last field, the name,
  // and gets 0.
  ASSERT_EQ(file.read("%d%s%d", &number, Cfile::Text{&name, 1000}, &last), 1);
  EXPECT_EQ(name, std::string(Cfile::kLineChars - 2, 'A'));
  EXPECT_EQ(last, 0) << "the field after the cut is gone; the used-up line repeats the name";

  ASSERT_EQ(file.read("%d%s", &number, Cfile::Text{&name, 1000}), 1);
  EXPECT_EQ(number, 2);
  std::string expected;
  for (std::size_t i = 0; i < Cfile::kLineChars - 2; ++i) expected += "电";
  EXPECT_EQ(name, expected) << "whole characters are kept";

  // The part cut off the long line is not read as a line of its own, so the next read takes "3".
  ASSERT_EQ(file.read("%d", &number), 1);
  EXPECT_EQ(number, 3);
}

// Room is counted in characters: a room of 4 keeps "电网A相". A room of 0 stores an empty string,
// replacing "old" rather than leaving it.
TEST_F(PointTableReaderTest, ANameIsCutToItsRoomInWholeCharacters) {
  Cfile& file = Open("电网A相电压\nVolts\n");
  std::string name = "old";
  ASSERT_EQ(file.read("%s", Cfile::Text{&name, 4}), 1);
  EXPECT_EQ(name, "电网A相");
  ASSERT_EQ(file.read("%s", Cfile::Text{&name, 0}), 1);
  EXPECT_EQ(name, "");
}

TEST_F(PointTableReaderTest, ConversionsBeforeAFailingOneAreStored) {
  Cfile& file = Open("4,Volts,7\n");
  std::int16_t number = 0;
  std::string name;
  testing::internal::CaptureStdout();
  // The format asks for three conversions but only two targets are given, so the third fails; read
  // returns 0 and prints a diagnostic, but the first two values are already stored.
  EXPECT_EQ(file.read("%d%s%d", &number, Cfile::Text{&name, 69}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ConfigFile::read pInt dd is error \r\n");
  EXPECT_EQ(number, 4);
  EXPECT_EQ(name, "Volts");
}

// open refuses a null or empty path, a missing file, a folder, and a second open while one is
// already open. After close, a new open starts again from the file's beginning.
TEST_F(PointTableReaderTest, OpensOnlyOnceAndOnlyWhatCanBeRead) {
  const std::string path = m_dir.File("a.pdu");
  ASSERT_TRUE(test::WriteFile(path, "[x]\n1\n"));
  Cfile file;
  EXPECT_FALSE(file.open(nullptr));
  EXPECT_FALSE(file.open(""));
  EXPECT_FALSE(file.open(m_dir.File("missing.pdu").c_str()));
  EXPECT_FALSE(file.open(m_dir.Path().c_str())) << "a folder";
  EXPECT_TRUE(file.open(path.c_str()));
  EXPECT_FALSE(file.open(path.c_str())) << "already open";
  EXPECT_TRUE(file.find("[x]"));
  file.close();
  EXPECT_TRUE(file.open(path.c_str()));
  EXPECT_TRUE(file.find("[x]")) << "a new open starts at the beginning";
}

TEST(TrimLeadingTest, DropsTheLeadingRunOfTheCharacterAndCr) {
  struct Case {
    std::string text;
    char ch;
    std::string trimmed;
  };
  // The leading '\r' is dropped along with the run of ch, so "\r,,a,b" becomes "a,b". Only the
  // leading run goes: "a," stays as it is, and "\r\r" trimmed by '\t' becomes empty.
  const Case cases[] = {
      {"\r,,a,b", ',', "a,b"}, {",,,", ',', ""},  {"", ',', ""},
      {"\t x", '\t', " x"},    {"a,", ',', "a,"}, {"\r\r", '\t', ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    Cfile::trimLeading(&text, c.ch);
    EXPECT_EQ(text, c.trimmed) << "text '" << c.text << "'";
  }
  // A null text is accepted and changes nothing; the test passes just by not crashing.
  Cfile::trimLeading(nullptr, ',');
}

struct DiagnosticCase {
  const char* name;
  std::string content;  // the file; empty: the reader stays closed
  std::function<int(Cfile&)> operation;
  int result;
  std::string printed;
};

void PrintTo(const DiagnosticCase& c, std::ostream* os) {
  *os << c.name;
}

class PointTableDiagnosticTest : public PointTableReaderTest,
                                 public ::testing::WithParamInterface<DiagnosticCase> {};

TEST_P(PointTableDiagnosticTest, PrintsItsTextOnStandardOutput) {
  const DiagnosticCase& c = GetParam();
  Cfile closed;
  // An empty content leaves the reader closed, for the cases that check what a closed reader
  // prints.
  Cfile& file = c.content.empty() ? closed : Open(c.content);
  testing::internal::CaptureStdout();
  const int result = c.operation(file);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  EXPECT_EQ(result, c.result);
}

// Takes the single target as a Cfile::Arg, so that a bare nullptr or a Text with a null string can
// be passed.
int ReadOne(Cfile& f, const char* format, Cfile::Arg arg) {
  return f.read(format, arg);
}

// This text is printed when getValidLine reaches the end of the file; a find or read that fails
// there prints it before its own line.
const std::string kEnd = "ConfigFile::getValidLine fscanf is error \r\n";
// Targets live at namespace scope so that the cases' lambdas need no captures and the pointers
// stay valid when a case runs.
std::int16_t g_int = 0;
double g_double = 0;
std::string g_text;

// In the printed texts, a doubled letter (dd, xx, ff, ss) names a whole-field conversion and a
// single letter a sub-field one. A target of the wrong kind and a missing argument print the same
// text as a null target. A read that succeeds prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, PointTableDiagnosticTest,
    ::testing::Values(
        DiagnosticCase{"FindClosed", "", [](Cfile& f) { return int{f.find("[x]")}; }, 0,
                       "ConfigFile::find fp is error \r\n"},
        DiagnosticCase{"FindEmptySection", "[x]\n", [](Cfile& f) { return int{f.find("")}; }, 0,
                       "ConfigFile::find fp is error \r\n"},
        DiagnosticCase{"FindNullSection", "[x]\n", [](Cfile& f) { return int{f.find(nullptr)}; }, 0,
                       "ConfigFile::find fp is error \r\n"},
        DiagnosticCase{"FindMissing", "[x]\n", [](Cfile& f) { return int{f.find("[y]")}; }, 0,
                       kEnd + "ConfigFile::find getValidLine [y] is error \r\n"},
        DiagnosticCase{"ReadClosed", "", [](Cfile& f) { return f.read("%d", &g_int); }, 0,
                       "ConfigFile::read fp is error \r\n"},
        DiagnosticCase{"ReadEmptyFormat", "1\n", [](Cfile& f) { return f.read("", &g_int); }, 0,
                       "ConfigFile::read fp is error \r\n"},
        DiagnosticCase{"ReadPastTheEnd", "// only a comment\n",
                       [](Cfile& f) { return f.read("%d", &g_int); }, 0,
                       kEnd + "ConfigFile::read getValidLine is error \r\n"},
        DiagnosticCase{"LineClosed", "", [](Cfile& f) { return int{f.getValidLine(&g_text, ',')}; },
                       0, "ConfigFile::getValidLine fp is error \r\n"},
        DiagnosticCase{"LineNoBuffer", "1\n",
                       [](Cfile& f) { return int{f.getValidLine(nullptr, ',')}; }, 0,
                       "ConfigFile::getValidLine fp is error \r\n"},
        DiagnosticCase{"NullD", "1\n", [](Cfile& f) { return ReadOne(f, "%d", nullptr); }, 0,
                       "ConfigFile::read pInt dd is error \r\n"},
        DiagnosticCase{"NullX", "1\n", [](Cfile& f) { return ReadOne(f, "%x", nullptr); }, 0,
                       "ConfigFile::read pInt xx is error \r\n"},
        DiagnosticCase{"NullF", "1\n", [](Cfile& f) { return ReadOne(f, "%f", nullptr); }, 0,
                       "ConfigFile::read pInt ff is error \r\n"},
        DiagnosticCase{"NullS", "1\n",
                       [](Cfile& f) {
                         // A Text whose string pointer is null counts as a null target for %s,
                         // whatever its room.
                         return ReadOne(f, "%s", Cfile::Text{nullptr, 9});
                       },
                       0, "ConfigFile::read pInt ss is error \r\n"},
        DiagnosticCase{"NullSubD", "1\n", [](Cfile& f) { return ReadOne(f, "%/d", nullptr); }, 0,
                       "ConfigFile::read pInt d is error \r\n"},
        DiagnosticCase{"NullSubX", "1\n", [](Cfile& f) { return ReadOne(f, "%/x", nullptr); }, 0,
                       "ConfigFile::read pInt x is error \r\n"},
        DiagnosticCase{"NullSubF", "1\n", [](Cfile& f) { return ReadOne(f, "%/f", nullptr); }, 0,
                       "ConfigFile::read pInt f is error \r\n"},
        DiagnosticCase{"NullSubS", "1\n", [](Cfile& f) { return ReadOne(f, "%/s", nullptr); }, 0,
                       "ConfigFile::read pInt s is error \r\n"},
        DiagnosticCase{"WrongKind", "1\n", [](Cfile& f) { return f.read("%d", &g_double); }, 0,
                       "ConfigFile::read pInt dd is error \r\n"},
        DiagnosticCase{"MissingArgument", "1\n", [](Cfile& f) { return f.read("%s"); }, 0,
                       "ConfigFile::read pInt ss is error \r\n"},
        DiagnosticCase{"GoodReadIsQuiet", "1,a\n",
                       [](Cfile& f) {
                         return f.read("%d%s", &g_int, Cfile::Text{&g_text, 9});
                       },
                       1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
