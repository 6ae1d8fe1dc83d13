// The record name tables: sizes, rows that fit their width in code page 936, and sample rows of
// each table as the converter's record files need them.

#include "records/record_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/text/encoding.h"

namespace {

// One table's expected shape: how many rows it has and the fixed width it reports for each row.
struct TableCase {
  const char* name;
  const NameTable& table;
  std::size_t rows;
  std::size_t width;
};

const TableCase kTables[] = {
    {"AlarmNamesEn", AlarmNamesEn, 176, 17},
    {"AlarmNamesZh", AlarmNamesZh, 176, 17},
    {"OperateNamesEn", OperateNamesEn, 147, 17},
    {"OperateNamesZh", OperateNamesZh, 147, 30},
    {"HistoryAlarmNames", HistoryAlarmNames, 512, 200},
    {"OperateSettingNames", OperateSettingNames, 401, 200},
    {"StatusNames", StatusNames, 270, 100},
    {"AnalogLogColumnNames", AnalogLogColumnNames, 100, 100},
    {"FaultChannelNames", FaultChannelNames, 46, 100},
};

// A sample row: the text of `code` in `table`.
struct Row {
  const NameTable& table;
  std::size_t code;
  std::string_view text;
};

// Counts rows whose text is not empty. A row made only of blanks counts as named.
std::size_t NonEmptyRows(const NameTable& table) {
  std::size_t n = 0;
  for (std::size_t k = 0; k < table.Size(); ++k) n += table[k].empty() ? 0 : 1;
  return n;
}

TEST(RecordNames, EveryTableHasItsRowsAndEachRowFitsItsWidthInCodePage936) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.Size(), c.rows);
    EXPECT_EQ(c.table.RowWidth(), c.width);
    for (std::size_t k = 0; k < c.table.Size(); ++k) {
      const std::string_view row = c.table[k];
      // Converting to code page 936 and back must give the same text, so every character of every
      // row exists in that code page.
      const std::string gbk = platform::text::Utf8ToGbk(row);
      // The NUL ends the text inside the row; a character the code page lacks would be '?'.
      EXPECT_LT(gbk.size(), c.width) << "row " << k;
      EXPECT_EQ(platform::text::GbkToUtf8(gbk), row) << "row " << k;
      EXPECT_EQ(row.find('\0'), std::string_view::npos) << "row " << k;
    }
    // Indexing at the row count, or far past it, yields an empty view rather than failing. An
    // unknown code therefore reads as having no name.
    EXPECT_TRUE(c.table[c.rows].empty());
    EXPECT_TRUE(c.table[100000].empty());
  }
}

TEST(RecordNames, ReaderTablesNameTheirCodesInBothLanguages) {
  const Row rows[] = {
      {AlarmNamesEn, 32, "EPO"},
      {AlarmNamesZh, 32, "EPO"},
      {AlarmNamesEn, 5, "NULL            "},
      {AlarmNamesZh, 5, "无告警"},
      {AlarmNamesEn, 8, "F record flag"},
      {AlarmNamesZh, 9, "写发电量进EEPROM"},
      {AlarmNamesZh, 25, "电网锁相失败    "},
      {AlarmNamesZh, 26, "内部环境温度过温"},
      {AlarmNamesZh, 27, "电网检测超时    "},
      {AlarmNamesEn, 47, "Over-temp"},
      {AlarmNamesZh, 56, "EE读取错误 1"},
      {AlarmNamesZh, 75, "Bms 告警"},
      {AlarmNamesEn, 136, "PV br2 input O/V"},
      {AlarmNamesZh, 166, "电网相角突变故障"},
      {AlarmNamesEn, 171, "EEPROM R/F"},
      {AlarmNamesZh, 171, "EEPROM读取出错"},
      {AlarmNamesEn, 6, "                "},
      {AlarmNamesZh, 6, ""},
      {AlarmNamesZh, 15, "                "},
      {AlarmNamesEn, 43, ""},
      {AlarmNamesEn, 175, ""},
      {OperateNamesEn, 0, ""},
      {OperateNamesZh, 0, std::string_view("                             ")},
      {OperateNamesEn, 1, "Output Voltage"},
      {OperateNamesZh, 1, "输出电压等级"},
      {OperateNamesEn, 9, ""},
      {OperateNamesZh, 9, "离网并机使能"},
      {OperateNamesEn, 10, "ON"},
      {OperateNamesZh, 10, "关机"},
      {OperateNamesEn, 21, "OVP Ⅰ range"},
      {OperateNamesZh, 29, "欠压Ⅲ段保护幅值"},
      {OperateNamesEn, 40, "                "},
      {OperateNamesZh, 108, "初始感性调节量Q3"},
      {OperateNamesEn, 130, "Normal Ramp Rate"},
      {OperateNamesZh, 130, "功率变化速率"},
      {OperateNamesEn, 146, "Grid RLLV"},
      {OperateNamesZh, 146, "电网重连下限频率"},
      {OperateNamesZh, 59, ""},
  };
  // Rows are compared byte for byte. The blanks that pad some names to 16 characters, and rows
  // made only of blanks, are part of the expected text.
  for (const Row& r : rows) EXPECT_EQ(r.table[r.code], r.text) << r.code << " " << r.text;

  // Rows named in either language: 95 alarm codes and 122 operation codes.
  std::size_t alarms = 0;
  // A code counts once if either language names it. For alarms the total of 95 equals the English
  // count alone, so every code named in Chinese is named in English too. For operations the 122
  // equals the Chinese count, so the English names are a subset.
  for (std::size_t k = 0; k < 176; ++k) {
    alarms += AlarmNamesEn[k].empty() && AlarmNamesZh[k].empty() ? 0 : 1;
  }
  EXPECT_EQ(alarms, 95u);
  std::size_t operations = 0;
  for (std::size_t k = 0; k < 147; ++k) {
    operations += OperateNamesEn[k].empty() && OperateNamesZh[k].empty() ? 0 : 1;
  }
  EXPECT_EQ(operations, 122u);
  EXPECT_EQ(NonEmptyRows(AlarmNamesEn), 95u);
  EXPECT_EQ(NonEmptyRows(AlarmNamesZh), 93u);
  EXPECT_EQ(NonEmptyRows(OperateNamesEn), 114u);
  EXPECT_EQ(NonEmptyRows(OperateNamesZh), 122u);
}

TEST(RecordNames, ExportTablesEndEveryNameWithItsComma) {
  for (const NameTable* table : {&HistoryAlarmNames, &OperateSettingNames, &StatusNames,
                                 &AnalogLogColumnNames, &FaultChannelNames}) {
    // Each non-empty row of an export table ends in a comma, so the rows can be joined straight
    // into one CSV line.
    for (std::size_t k = 0; k < table->Size(); ++k) {
      const std::string_view row = (*table)[k];
      if (!row.empty()) {
        EXPECT_EQ(row.back(), ',') << row;
      }
    }
  }
  // HistoryAlarmNames has 512 rows but names only 256 of them. StatusNames leaves one of its 270
  // rows empty. The setting and channel tables name every row.
  EXPECT_EQ(NonEmptyRows(HistoryAlarmNames), 256u);
  EXPECT_EQ(NonEmptyRows(OperateSettingNames), 401u);
  EXPECT_EQ(NonEmptyRows(StatusNames), 269u);
  EXPECT_EQ(NonEmptyRows(FaultChannelNames), 46u);
}

TEST(RecordNames, ExportTablesCarryTheirTellingRowsAndPlaceholders) {
  // Placeholders such as "Word0-8bit14~15," and "reserved329," are kept as written. Analog rows 74
  // and 77 each hold two comma-ended names, and rows 98 and 99 are empty.
  const Row rows[] = {
      {HistoryAlarmNames, 0, "EPO,"},
      {HistoryAlarmNames, 1, "Calibration parameter abnormal,"},
      {HistoryAlarmNames, 14, "Word0-8bit14~15,"},
      {HistoryAlarmNames, 15, "Word0-8bit15,"},
      {HistoryAlarmNames, 16, "Total comm. Fault,"},
      {HistoryAlarmNames, 137, "DC input soft relay fault,"},
      {HistoryAlarmNames, 247, "AC soft start failed,"},
      {HistoryAlarmNames, 255, "Word3-Bbit15,"},
      {HistoryAlarmNames, 256, ""},
      {HistoryAlarmNames, 511, ""},
      {StatusNames, 0, "Fault status,"},
      {StatusNames, 9, "reserved329,"},
      {StatusNames, 96, "Input dry contact 1 status,"},
      {StatusNames, 268, "Cabinet control board ON/OFF status,"},
      {StatusNames, 269, ""},
      {OperateSettingNames, 0, "Monitor life frame,"},
      {OperateSettingNames, 4, "reserved4~5,"},
      {OperateSettingNames, 5, "reserved5,"},
      {OperateSettingNames, 46, "PF setpoint,"},
      {OperateSettingNames, 400, "Monitor batch setting end frame,"},
      {FaultChannelNames, 0, "Grid voltage phA,"},
      {FaultChannelNames, 27, "12V voltage,"},
      {FaultChannelNames, 45, "Reserved5,"},
      {AnalogLogColumnNames, 0, "DC power*100,"},
      {AnalogLogColumnNames, 11, "L2 Inductor Current *100,"},
      {AnalogLogColumnNames, 74, "L3-N voltage of Load*100,reserved,"},
      {AnalogLogColumnNames, 77, "Auxiliary power volt. 1 details,reserved,"},
      {AnalogLogColumnNames, 97, "reserved,"},
      {AnalogLogColumnNames, 98, ""},
      {AnalogLogColumnNames, 99, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(r.table[r.code], r.text) << r.code;
}

TEST(RecordNames, TheAnalogHeaderNamesOneColumnForEachOfTheHundredValues) {
  // The header is counted by commas rather than rows. Rows with two names then make up for empty
  // ones, so the header still lines up with the hundred values.
  std::string header = "Time,";
  for (std::size_t k = 0; k < AnalogLogColumnNames.Size(); ++k) header += AnalogLogColumnNames[k];
  const std::size_t commas =
      static_cast<std::size_t>(std::count(header.begin(), header.end(), ','));
  EXPECT_EQ(commas, 101u);  // "Time," and 100 names
}

}  // namespace
