/*
 * Tests the loading of a point table file into an analog table and into status and alarm tables.
 * It covers the shipped table's contents and invariants, GBK and UTF-8 files giving equal tables,
 * and a missing file giving no table. It also covers out-of-range numbers being skipped, long
 * names being cut, and where each group looks for its sections. Every load goes through Analog or
 * StatusAlarm, which keep the loader's printed diagnostics out of the test output, and the fixture
 * writes each test's own table text to a temporary file.
 */
#include "pages/live/point_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// The shipped table lies under the source resources, reached relative to the test data directory.
const std::string kShipped = TOLVANE_TEST_DATA "/../../src/res/quorvant_30k.pdu";

// The tables are read without looking at the output; the diagnostics have their own tests.
template <typename Load>
auto Quietly(Load load) {
  // Whatever the loader prints goes into the capture; the string returned at the release is
  // dropped unread.
  testing::internal::CaptureStdout();
  auto result = load();
  testing::internal::GetCapturedStdout();
  return result;
}

std::optional<AnalogTable> Analog(const std::string& path) {
  return Quietly([&] { return LoadAnalogTable(path); });
}

std::optional<StatusAlarmTables> StatusAlarm(const std::string& path) {
  return Quietly([&] { return LoadStatusAlarmTables(path); });
}

// Builds long names from multibyte characters, whose UTF-8 byte length is a multiple of their
// character count.
std::string Repeat(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class PointTableLoadTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& content) {
    // Every call writes the same file name, so a second Write in one test replaces the first
    // file's content.
    const std::string path = m_dir.File("table.pdu");
    EXPECT_TRUE(test::WriteFile(path, content));
    return path;
  }

  test::TempDir m_dir;
};

TEST(ShippedPointTableTest, AnalogPointsAreTheMeasurementRegistersAndAllShow) {
  const auto table = Analog(kShipped);
  ASSERT_TRUE(table.has_value());
  int used = 0;
  for (int n = 0; n < kPointTableEntries; ++n) {
    const AnalogPoint& point = table->points[n];
    // An entry numbered -1 is an unused slot of the fixed-size table; only the others are counted
    // and checked.
    if (point.number == -1) continue;
    ++used;
    SCOPED_TRACE("point " + std::to_string(n) + " " + point.name);
    EXPECT_EQ(point.number, n);
    EXPECT_LT(n, 100) << "registers 101 to 200 are the ones read";
    EXPECT_FALSE(point.name.empty());
    EXPECT_NE(point.name.back(), ' ');
    EXPECT_TRUE(point.scale == 1 || point.scale == 10 || point.scale == 100 ||
                point.scale == 1000 || point.scale == 10000);
    EXPECT_TRUE(point.signedFlag == 0 || point.signedFlag == 1);
  }
  EXPECT_EQ(used, table->pointCount);
  // The analog page shows points in rows of three, so a count not divisible by three would leave a
  // short row.
  EXPECT_EQ(used % 3, 0) << "a last row with one or two points would hide one";
  EXPECT_EQ(table->points[0], (AnalogPoint{0, "电网A相电压(V)", 10, 0}));
  EXPECT_EQ(table->points[7], (AnalogPoint{7, "有功功率(kW)", 10, 1}));
  EXPECT_EQ(table->points[6], (AnalogPoint{6, "电网频率(Hz)", 100, 0}));
}

TEST(ShippedPointTableTest, StatesAndAlarmsAreBitsOfTheirRegisters) {
  const auto tables = StatusAlarm(kShipped);
  ASSERT_TRUE(tables.has_value());
  int states = 0;
  int alarms = 0;
  for (int n = 0; n < kPointTableEntries; ++n) {
    const StatusInfo& state = tables->statusInfo[n];
    const AlarmInfo& alarm = tables->alarmInfo[n];
    if (!state.name.empty()) {
      ++states;
      EXPECT_EQ(state.number, n);
      EXPECT_LT(n, 32) << "states are the bits of registers 32 and 33";
      EXPECT_NE(state.name.back(), ' ') << state.name;
    }
    if (!alarm.name.empty()) {
      ++alarms;
      EXPECT_EQ(alarm.number, n);
      EXPECT_LT(n, 192) << "alarms are the bits of registers 36 to 47";
      EXPECT_NE(alarm.name.back(), ' ') << alarm.name;
    }
  }
  EXPECT_EQ(states, tables->statusNum);
  EXPECT_EQ(alarms, tables->alarmNum);
  EXPECT_EQ(tables->statusInfo[1].name, "运行");
  EXPECT_EQ(tables->alarmInfo[0].name, "电网过压");
  EXPECT_EQ(tables->alarmInfo[48].name, "BMS通讯丢失");
}

TEST(PointTableEncodingTest, GbkAndUtf8FilesGiveTheSameNames) {
  const std::string utf8 = TOLVANE_TEST_DATA "/point_table_utf8.pdu";
  const std::string gbk = TOLVANE_TEST_DATA "/point_table_gbk.pdu";
  const auto analogUtf8 = Analog(utf8);
  const auto analogGbk = Analog(gbk);
  ASSERT_TRUE(analogUtf8.has_value());
  ASSERT_TRUE(analogGbk.has_value());
  EXPECT_EQ(analogUtf8->pointCount, 3);
  EXPECT_EQ(analogUtf8->points[7].name, "环境温度(℃)");
  // Comparing the whole tables shows that GBK text is decoded to the same UTF-8 names as the UTF-8
  // file, field for field.
  EXPECT_TRUE(*analogUtf8 == *analogGbk);

  const auto namesUtf8 = StatusAlarm(utf8);
  const auto namesGbk = StatusAlarm(gbk);
  ASSERT_TRUE(namesUtf8.has_value());
  ASSERT_TRUE(namesGbk.has_value());
  EXPECT_EQ(namesUtf8->statusInfo[19].name, "恒流模式");
  EXPECT_EQ(namesUtf8->alarmInfo[48].name, "BMS通讯丢失");
  EXPECT_TRUE(*namesUtf8 == *namesGbk);
}

TEST_F(PointTableLoadTest, NoFileNoTables) {
  EXPECT_FALSE(Analog(m_dir.File("missing.pdu")).has_value());
  EXPECT_FALSE(StatusAlarm(m_dir.File("missing.pdu")).has_value());
}

TEST_F(PointTableLoadTest, NumbersOutsideTheTablesAreSkippedAndLongNamesCut) {
  const std::string name80(80, 'n');
  const std::string chinese70 = Repeat("压", 70);
  std::string content = "[analog_num]\n6\n[analog_info]\n";
  // Six entries are declared. -1 lies below the table, and 512 and 32767 lie past its end, so all
  // three are skipped; 511 is the last index still kept.
  content += "-1,minus,1,0\n512,past,1,0\n32767,far,1,0\n511,last,10,1\n";
  content += "0," + name80 + ",1,0\n";
  content += "1," + chinese70 + ",1,0\n";
  content += "[status_num]\n3\n[status_info]\n600,past\n-2,minus\n";
  content += "31," + name80 + "\n";
  content += "[alarm_num]\n2\n[alarm_info]\n512,past\n";
  content += "191," + chinese70 + "\n";
  const std::string path = Write(content);

  const auto analog = Analog(path);
  ASSERT_TRUE(analog.has_value());
  EXPECT_EQ(analog->points[511], (AnalogPoint{511, "last", 10, 1}));
  // An 80-byte ASCII name is cut to kAnalogNameChars bytes.
  EXPECT_EQ(analog->points[0].name, name80.substr(0, kAnalogNameChars));
  // The cut counts characters, not bytes: 70 "压" become kAnalogNameChars whole characters rather
  // than a split byte sequence.
  EXPECT_EQ(analog->points[1].name, Repeat("压", kAnalogNameChars));
  int used = 0;
  for (const AnalogPoint& point : analog->points) used += point.number != -1;
  // Of the six declared entries, only 511, 0 and 1 land in the table.
  EXPECT_EQ(used, 3);

  const auto names = StatusAlarm(path);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->statusInfo[31].name, name80.substr(0, kStateNameChars));
  EXPECT_EQ(names->alarmInfo[191].name, Repeat("压", kStateNameChars));
  for (int n = 0; n < kPointTableEntries; ++n) {
    if (n != 31) {
      // Skipped status and alarm lines leave their entries default-constructed, name and number
      // alike.
      EXPECT_TRUE(names->statusInfo[n] == StatusInfo{}) << n;
    }
    if (n != 191) {
      EXPECT_TRUE(names->alarmInfo[n] == AlarmInfo{}) << n;
    }
  }
}

TEST_F(PointTableLoadTest, EachGroupReadsOnlyItsSectionsFromTheStart) {
  // The status and alarm sections come before the analog ones here; the analog load still finds
  // its sections because each group searches from the file's start.
  const std::string path = Write(
      "[status_num]\n1\n[status_info]\n4,故障\n[alarm_num]\n1\n[alarm_info]\n9,过流\n"
      "[analog_num]\n1\n[analog_info]\n2,电压,10,0\n");
  const auto analog = Analog(path);
  ASSERT_TRUE(analog.has_value());
  EXPECT_EQ(analog->pointCount, 1);
  EXPECT_EQ(analog->points[2], (AnalogPoint{2, "电压", 10, 0}));
  const auto names = StatusAlarm(path);
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(names->statusInfo[4].name, "故障");
  EXPECT_EQ(names->alarmInfo[9].name, "过流");
}

TEST_F(PointTableLoadTest, MissingSectionsAndShortSectionsLeaveTheRestEmpty) {
  // A status group whose sections stand out of order, then fewer analog entries than declared.
  const std::string path = Write(
      "[status_info]\n1,x\n[status_num]\n-3\n[alarm_num]\n1\n[alarm_info]\n3,y\n"
      "[analog_num]\n5\n[analog_info]\n0,a,1,0\n");
  const auto analog = Analog(path);
  ASSERT_TRUE(analog.has_value());
  // pointCount keeps the declared 5, although only one analog line follows.
  EXPECT_EQ(analog->pointCount, 5);
  EXPECT_EQ(analog->points[0], (AnalogPoint{0, "a", 1, 0}));

  // "[status_info]" is searched after "[status_num]" and not found: the search used up the
  // file, so the alarm sections after it are not read either.
  const auto names = StatusAlarm(path);
  ASSERT_TRUE(names.has_value());
  // The declared count is kept even when it is negative.
  EXPECT_EQ(names->statusNum, -3);
  // The alarm count stays at its default of 0 because the alarm sections were never reached.
  EXPECT_EQ(names->alarmNum, 0);
  const StatusAlarmTables empty;
  EXPECT_TRUE(names->statusInfo == empty.statusInfo);
  EXPECT_TRUE(names->alarmInfo == empty.alarmInfo);

  // A readable file with no sections still gives a table, equal to a default one; only a missing
  // file gives none.
  const auto none = Analog(Write("// nothing here\n"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(*none == AnalogTable{});
}

}  // namespace
