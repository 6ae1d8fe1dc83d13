// The conversion of raw record files into CSV text, from memory: the layouts of each kind, the
// name fallbacks, the statistics block, and files that end inside a record, hold more records
// than the page's lists, or meet a sink that fails.

#include "records/raw_record_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using records::ListHeader;
using records::RawKind;
using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so -5 becomes 0xFB then 0xFF, the 16-bit two's complement that the
// setting test reads back as -5.
void PutLe16(Bytes& b, int v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// Eight bytes: year and month as little-endian 16-bit values, then day, hour, minute and second as
// one byte each, so 2024 goes in as 0xE8 then 0x07.
void PutTime(Bytes& b, int year, int month, int day, int hour, int minute, int second) {
  PutLe16(b, year);
  PutLe16(b, month);
  for (const int v : {day, hour, minute, second}) b.push_back(static_cast<std::uint8_t>(v));
}

// An event record: code, time, two values (alarm records have an end time instead).
Bytes Event(int code, int a, int b) {
  // Code (2), start time (8) and two values (2 each) make 14 bytes, the record size the bound
  // cases use for operation and status files.
  Bytes r;
  PutLe16(r, code);
  PutTime(r, 2024, 6, 15, 12, 0, 5);
  PutLe16(r, a);
  PutLe16(r, b);
  return r;
}

// Code (2) plus start and end times (8 each) make 18 bytes, the alarm record size in the bound
// cases; an end month or day of 0 marks an alarm that has not ended.
Bytes Alarm(int code, int endMonth, int endDay) {
  Bytes r;
  PutLe16(r, code);
  PutTime(r, 2024, 6, 15, 12, 0, 5);
  PutTime(r, 2024, endMonth, endDay, 12, 1, 0);
  return r;
}

// Concatenates the parts in order, so records appear in the file as listed.
Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Converted {
  records::RawConvertResult result;
  std::string text;
};

// The sink appends each piece and always returns true, so these conversions never see a failed
// write; `list` defaults to an all-zero header.
Converted Convert(RawKind kind, const Bytes& bytes, ListHeader list = {}) {
  records::MemorySource source(bytes);
  Converted c;
  c.result = records::ConvertRawRecords(kind, source, list, [&](std::string_view t) {
    c.text += t;
    return true;
  });
  return c;
}

// The lines of `text` from line `first` (0: the header) on, `count` of them.
std::vector<std::string> Lines(const std::string& text, std::size_t first, std::size_t count) {
  // Every line is taken without its '\n'; lines before `first` are skipped but still move `at`
  // forward.
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Stops as soon as `count` lines are gathered.
  for (std::size_t n = 0; at < text.size() && lines.size() < count; ++n) {
    const std::size_t end = text.find('\n', at);
    if (n >= first) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Reads back the eight bytes PutTime writes, checking that the 16-bit fields are taken low byte
// first.
TEST(RawRecordConvertTest, RecordTimeIsReadLittleEndian) {
  Bytes b;
  PutTime(b, 2024, 12, 31, 23, 59, 58);
  const records::RecordTime t = records::RecordTime::From(b.data());
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 31);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
}

struct LineCase {
  const char* name;
  RawKind kind;
  Bytes record;
  const char* line;
};

// The cases show the name rules: a code whose name row is empty prints the code alone (alarm 300,
// status 269); codes past the table print "Illegal data", or "Illegal index" for operation 0 and
// 401; 0xFFFF prints as index -1; operation values are padded to five characters and status values
// are not.
TEST(RawRecordConvertTest, EachCodeGetsItsNameOrTheFallback) {
  const LineCase cases[] = {
      {"alarm 0", RawKind::HistoryAlarm, Alarm(0, 6, 15),
       "0,EPO,0,2024-06-15 12:00:05;,2024-06-15 12:01:00;"},
      {"alarm with an empty row", RawKind::HistoryAlarm, Alarm(300, 6, 15),
       "0,300,2024-06-15 12:00:05;,2024-06-15 12:01:00;"},
      {"alarm 512", RawKind::HistoryAlarm, Alarm(512, 6, 15),
       "0,Illegal data,512,2024-06-15 12:00:05;,2024-06-15 12:01:00;"},
      {"alarm 0xFFFF", RawKind::HistoryAlarm, Alarm(0xFFFF, 6, 15),
       "0,Illegal data,-1,2024-06-15 12:00:05;,2024-06-15 12:01:00;"},
      {"alarm not ended: month", RawKind::HistoryAlarm, Alarm(1, 0, 15),
       "0,Calibration parameter abnormal,1,2024-06-15 12:00:05;,--------------------"},
      {"alarm not ended: day", RawKind::HistoryAlarm, Alarm(1, 6, 0),
       "0,Calibration parameter abnormal,1,2024-06-15 12:00:05;,--------------------"},
      {"operation 0", RawKind::Operate, Event(0, 1, 2),
       "0,Illegal index,0,1    -->2    ,2024-06-15 12:00:05;"},
      {"operation 2", RawKind::Operate, Event(2, -1, 12345),
       "0,Stop,2,-1   -->12345,2024-06-15 12:00:05;"},
      {"operation 401", RawKind::Operate, Event(401, 0, 0),
       "0,Illegal index,401,0    -->0    ,2024-06-15 12:00:05;"},
      {"status 2", RawKind::Status, Event(2, 65535, 0),
       "0,Derating status,2,65535-->0,2024-06-15 12:00:05;"},
      {"status 269", RawKind::Status, Event(269, 1, 2), "0,269,1-->2,2024-06-15 12:00:05;"},
      {"status 270", RawKind::Status, Event(270, 1, 2),
       "0,Illegal data,270,1-->2,2024-06-15 12:00:05;"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = Convert(c.kind, c.record);
    EXPECT_EQ(Lines(out.text, 1, 1), std::vector<std::string>{c.line});
    EXPECT_EQ(out.result.records, 1u);
  }
}

TEST(RawRecordConvertTest, AnEmptyAlarmFileGivesTheHeaderAndTheStatistics) {
  // As the expected text shows, the header's first field is printed as addindex and its second as
  // the list size.
  const Converted out = Convert(RawKind::HistoryAlarm, {}, ListHeader{3, 0});
  EXPECT_EQ(out.text,
            "Serial_Number, Alarm_Name, Index, Start_Time, End_Time\n"
            "\nRecord statistics: \n"
            "history_alarm_list.History_Alarm_SIZE =  0\n"
            "history_alarm_list.History_Alarm_addindex =  3\n"
            "Curremt_alarm_size =  1\n");
  EXPECT_EQ(out.result.dcSoftStartFailCount, 0);
  EXPECT_FALSE(out.result.Incomplete());
}

TEST(RawRecordConvertTest, ASettingFileShorterThanAllSettingsStillGivesEveryLine) {
  Bytes values;
  PutLe16(values, -5);
  PutLe16(values, 7);
  // Two 2-byte values give settings 0 and 1 their values; the other 399 are still printed.
  const Converted out = Convert(RawKind::Setting, values);
  const std::vector<std::string> lines = Lines(out.text, 0, 1000);
  // The header and settings 0 through 400 make 402 lines.
  ASSERT_EQ(lines.size(), 402u);
  EXPECT_EQ(lines[0], "Number, Setting_Name, Index, Setting_Value");
  EXPECT_EQ(lines[1], "0,Monitor life frame,0,-5   ,");
  EXPECT_EQ(lines[2], "1,Start,1,7    ,");
  // Not in the file: no value.
  EXPECT_EQ(lines[401], "400,Monitor batch setting end frame,400,0    ,");
  EXPECT_FALSE(out.result.Incomplete());
}

TEST(RawRecordConvertTest, TheLastStatusDownloadsCountBoundsTheStatusRecords) {
  // Three 14-byte status records; the header's second field, 2, keeps only the first two lines
  // before the blank line and the statistics.
  const Bytes three = Join({Event(0, 0, 1), Event(1, 0, 1), Event(2, 0, 1)});
  EXPECT_EQ(Lines(Convert(RawKind::Status, three, ListHeader{9, 2}).text, 1, 5),
            (std::vector<std::string>{"0,Fault status,0,0-->1,2024-06-15 12:00:05;",
                                      "1,Alarm status,1,0-->1,2024-06-15 12:00:05;", "",
                                      "Record statistics: ", "Status_list.Status_SIZE =  2"}));
  // Without a download, the records of the file.
  EXPECT_EQ(Convert(RawKind::Status, three).result.records, 3u);
  // A count beyond the file gives no made-up lines.
  EXPECT_EQ(Convert(RawKind::Status, three, ListHeader{0, 60000}).result.records, 3u);
}

struct BoundCase {
  const char* name;
  RawKind kind;
  std::size_t bytes;
  std::size_t records;
  std::size_t partialBytes;
  bool tooLong;
};

TEST(RawRecordConvertTest, ARecordCutShortOrBeyondTheListIsLeftOutAndTold) {
  // Every file is filled with 0x01. For example, 2 * 208 + 7 = 423 analog bytes give two whole
  // records and 7 left over, and 5160 + 2580 fault bytes give one record and 2580 left over. Files
  // past the limit (5760 analog, 10130 alarm, 10000 operation or status, 500 fault, 401 settings)
  // keep only the limit and set tooLong with no partial bytes, even when only one extra byte is
  // past it.
  const BoundCase cases[] = {
      {"analog, 2 records and 7 bytes", RawKind::Analog, 2 * 208 + 7, 2, 7, false},
      {"analog, as many as the converter's log", RawKind::Analog, 5760 * 208, 5760, 0, false},
      {"analog, one beyond the converter's log", RawKind::Analog, 5761 * 208, 5760, 0, true},
      {"alarm, cut inside the first", RawKind::HistoryAlarm, 17, 0, 17, false},
      {"alarm, whole list", RawKind::HistoryAlarm, 10130 * 18, 10130, 0, false},
      {"alarm, one beyond the list", RawKind::HistoryAlarm, 10131 * 18, 10130, 0, true},
      {"operation, one byte beyond the list", RawKind::Operate, 10000 * 14 + 1, 10000, 0, true},
      {"status, one beyond the list", RawKind::Status, 10001 * 14, 10000, 0, true},
      {"fault, a block and a half", RawKind::Fault, 5160 + 2580, 1, 2580, false},
      {"fault, as many as the converter's log", RawKind::Fault, 500 * 5160, 500, 0, false},
      {"fault, one byte beyond the converter's log", RawKind::Fault, 500 * 5160 + 1, 500, 0, true},
      {"setting, an odd byte", RawKind::Setting, 3, 1, 1, false},
      {"setting, one value too many", RawKind::Setting, 402 * 2, 401, 0, true},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted out = Convert(c.kind, Bytes(c.bytes, 0x01));
    EXPECT_EQ(out.result.records, c.records);
    EXPECT_EQ(out.result.partialBytes, c.partialBytes);
    // In every case Incomplete() matches whether a partial record was left over.
    EXPECT_EQ(out.result.Incomplete(), c.partialBytes != 0);
    EXPECT_EQ(out.result.tooLong, c.tooLong);
    EXPECT_FALSE(out.result.writeFailed);
  }
}

TEST(RawRecordConvertTest, ASinkThatFailsStopsTheConversion) {
  const Bytes records = Join({Event(1, 0, 1), Event(2, 0, 1), Event(3, 0, 1)});
  records::MemorySource source(records);
  int pieces = 0;
  const records::RawConvertResult result =
      records::ConvertRawRecords(RawKind::Operate, source, {}, [&](std::string_view) {
        // The first call, for the header, returns true (1 < 2) and the second, for the first
        // record's line, returns false (2 < 2).
        return ++pieces < 2;  // the header, then the first line fails
      });
  // The conversion stops at the failed write: there is no third call, and the record whose line
  // failed still counts.
  EXPECT_TRUE(result.writeFailed);
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(result.records, 1u);
}

}  // namespace
