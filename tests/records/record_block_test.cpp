// The record block read: request bytes, the reply check, and the CSV text that each kind of
// block becomes.

#include "records/record_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace records {
namespace {

using ::testing::StartsWith;
using Reply = std::array<std::uint8_t, kBlockReplySize>;

// A valid reply of `kind` whose block data are `data` (placed from reply offset 9 on).
Reply MakeReply(RecordKind kind, const std::vector<std::uint8_t>& data = {}) {
  // The nine header bytes of a block reply: a transaction id whose low byte is the kind's value,
  // protocol 0, length 0x00CB (203: unit, function, byte count and 200 data bytes), unit 1,
  // function 7 and byte count 0xC8 (200). The array's remaining bytes start at zero.
  Reply r{0x00, static_cast<std::uint8_t>(kind), 0x00, 0x00, 0x00, 0xCB, 0x01, 0x07, 0xC8};
  // Copying stops at the reply's end, so any bytes of `data` past the last data offset are dropped
  // rather than written.
  for (std::size_t k = 0; k < data.size() && 9 + k < r.size(); ++k) r[9 + k] = data[k];
  return r;
}

// Writes `value` big-endian, high byte first. Going through uint16_t keeps the two's-complement
// bits, so -1 becomes FF FF and -32768 becomes 80 00.
void PutValue(Reply& r, std::size_t at, std::int16_t value) {
  r[at] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8);
  r[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// "v,v,...," for `count` values from `first` on, each one more than the last.
std::string Counting(int first, int count) {
  // Counting(2, 3) gives "2,3,4,". Every value is followed by a comma, the last one included,
  // which matches how the parser writes value lines.
  std::string text;
  for (int k = 0; k < count; ++k) text += std::to_string(first + k) + ",";
  return text;
}

TEST(RecordBlockRead, RequestsOneBlockOfAHundredRegistersByIndex) {
  // A function 7 request: transaction id 1 for Analog and 4 for Operate, protocol 0, length 6,
  // unit 1, the block index big-endian (0x2AF9 = 11001, 0x420E = 16910), and a count of 0x0064,
  // that is 100 registers.
  EXPECT_EQ(RecordBlockRead(RecordKind::Analog, 11001),
            (BlockRequest{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x07, 0x2A, 0xF9, 0x00, 0x64}));
  EXPECT_EQ(RecordBlockRead(RecordKind::Operate, 16910),
            (BlockRequest{0x00, 0x04, 0x00, 0x00, 0x00, 0x06, 0x01, 0x07, 0x42, 0x0E, 0x00, 0x64}));
  // The ranges are inclusive. That gives 5760 analog blocks (four per record, as the parser test
  // below shows), 500 fault blocks (two per record), and ten blocks each for alarms and
  // operations.
  struct {
    RecordKind kind;
    std::uint16_t first, last;
    const char* file;
  } kinds[] = {{RecordKind::Analog, 11001, 16760, "analog.csv"},
               {RecordKind::Fault, 10001, 10500, "faultrecord.csv"},
               {RecordKind::Alarm, 16801, 16810, "AlarmRecordFile.csv"},
               {RecordKind::Operate, 16901, 16910, "operaterecord.csv"}};
  for (const auto& k : kinds) {
    EXPECT_EQ(InfoOf(k.kind).firstIndex, k.first);
    EXPECT_EQ(InfoOf(k.kind).lastIndex, k.last);
    EXPECT_STREQ(InfoOf(k.kind).file, k.file);
  }
}

TEST(RecordBlockRead, AReplyIsValidOnlyWithItsLengthUnitFunctionCountAndId) {
  struct Case {
    const char* name;
    std::size_t at;  // the byte changed, or the length when `length` is set
    std::uint8_t value;
    bool length;
    bool testId;
    bool valid;
  } cases[] = {
      {"as sent", 0, 0x00, false, true, true},
      {"transaction id's high byte", 0, 0x7F, false, true, true},
      {"protocol and length", 4, 0x12, false, true, true},
      {"another transaction id", 1, 0x02, false, true, false},
      {"another id, not tested", 1, 0x02, false, false, true},
      {"unit 2", 6, 0x02, false, true, false},
      {"exception function", 7, 0x87, false, true, false},
      {"byte count 199", 8, 0xC7, false, true, false},
      {"208 bytes", 208, 0, true, true, false},
      {"no byte", 0, 0, true, true, false},
  };
  // Each case starts from a valid reply. It either changes one byte or, when `length` is set, cuts
  // the reply to `at` bytes: 208 is one short of a full reply, and 0 leaves nothing.
  for (const Case& c : cases) {
    Reply r = MakeReply(RecordKind::Analog);
    std::size_t size = r.size();
    if (c.length) {
      size = c.at;
    } else {
      // The outcomes show what the check compares. A changed high byte of the transaction id, or
      // of the length field, still passes. A changed low byte of the id fails unless testId is
      // false. Unit 1, function 7 and byte count 200 must all match.
      r[c.at] = c.value;
    }
    EXPECT_EQ(IsValidBlockReply(std::span<const std::uint8_t>(r.data(), size), RecordKind::Analog,
                                c.testId),
              c.valid)
        << c.name;
  }
}

TEST(RecordBlockParser, AnalogRecordIsATimeLineFourValueLinesAndAnEmptyLine) {
  // For the alarm and operation parsers below, true selects the English names and false the
  // Chinese ones. An analog parser writes no header line.
  RecordBlockParser parser(RecordKind::Analog, true);
  EXPECT_TRUE(parser.HeaderLine().empty());
  // A first block's data hold the time (year, month, day, hour, minute, second) at offsets 9 to
  // 14. Next come four bytes at 15 to 18 that the text leaves out. The values start at offset 19.
  Reply first = MakeReply(RecordKind::Analog, {24, 5, 6, 7, 8, 9, 0xFF, 0xFF, 0xFF, 0xFF});
  // 95 values at offsets 19 to 208 fill the first block. The next two lines overwrite the first
  // two values with -32768 and -1 so that signed decoding is checked.
  for (int k = 0; k < 95; ++k) PutValue(first, 19 + 2 * k, static_cast<std::int16_t>(k));
  PutValue(first, 19, -32768);
  PutValue(first, 21, -1);
  Reply middle = MakeReply(RecordKind::Analog);
  // Each later block holds 100 values from offset 9. So an analog record carries 95 + 3 × 100 =
  // 395 values.
  for (int k = 0; k < 100; ++k) PutValue(middle, 9 + 2 * k, static_cast<std::int16_t>(95 + k));

  // The parser tells a record's first block by its index. For 11001 the text is the time line,
  // ending in a blank, followed by the values on a single line.
  EXPECT_EQ(parser.Parse(11001, first).text, "24-5-6 7:8:9 \n-32768,-1," + Counting(2, 93) + "\n");
  EXPECT_EQ(parser.Parse(11002, middle).text, Counting(95, 100) + "\n");
  EXPECT_EQ(parser.Parse(11003, middle).text, Counting(95, 100) + "\n");
  const RecordBlockParser::Output last = parser.Parse(11004, middle);
  // The fourth block, 11004, closes the record with an extra empty line. 11005 then starts the
  // next record, as the next test uses.
  EXPECT_EQ(last.text, Counting(95, 100) + "\n\n");
  EXPECT_FALSE(last.end);
}

TEST(RecordBlockParser, SixFfBytesInAFirstBlockEndTheRecords) {
  RecordBlockParser analog(RecordKind::Analog, false);
  // Six 0xFF bytes at the start of a first block's data mark the end of the records: end is set
  // and no text is written.
  const RecordBlockParser::Output end =
      analog.Parse(11005, MakeReply(RecordKind::Analog, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(end.end);
  EXPECT_TRUE(end.text.empty());
  // Five of them are a time like any other, written unchanged.
  EXPECT_EQ(analog.Parse(11005, MakeReply(RecordKind::Analog, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}))
                .text.substr(0, 25),
            "255-255-255 255:255:0 \n0,");
  // In a block other than the first they are values.
  EXPECT_FALSE(
      analog.Parse(11006, MakeReply(RecordKind::Analog, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})).end);

  RecordBlockParser fault(RecordKind::Fault, false);
  // A fault record spans two blocks. 10003 is therefore the first block of the second record, and
  // the same six bytes end the read there too.
  EXPECT_TRUE(
      fault.Parse(10003, MakeReply(RecordKind::Fault, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})).end);
}

TEST(RecordBlockParser, FaultRecordIsCodeTimeColumnsAndEighteenRowsOfSevenSamples) {
  RecordBlockParser parser(RecordKind::Fault, true);
  // The transaction id is tested only on a fault record's first block (10001), not on its data
  // block (10002).
  EXPECT_TRUE(parser.TestsTransactionId(10001));
  EXPECT_FALSE(parser.TestsTransactionId(10002));
  // W[k] = k in the header block (0 to 95) and the data block (96 to 195).
  Reply header = MakeReply(RecordKind::Fault, {0x0A, 24, 5, 6, 7, 8, 9});
  for (int k = 0; k < 96; ++k) PutValue(header, 17 + 2 * k, static_cast<std::int16_t>(k));
  Reply data = MakeReply(RecordKind::Fault);
  for (int k = 0; k < 100; ++k) PutValue(data, 9 + 2 * k, static_cast<std::int16_t>(96 + k));
  // W[108] lies in the data block at offset 9 + 2 × 12 = 33. Since 108 = 18 × 6 + 0, it lands in
  // row 0, column 6.
  PutValue(data, 9 + 2 * (108 - 96), -5);  // W[108]: quantity 0 at 30 ms after

  // The header block yields only text lines: the code in hex without padding (0x0A gives "0xA"),
  // the time, and the seven column titles. Its samples appear only once the data block is parsed.
  EXPECT_EQ(parser.Parse(10001, header).text,
            "0xA,24-5-6 7:8:9 \n"
            "30ms before failure,20ms before failure,10ms before failure,Moment of failure,"
            "10ms after failure,20ms after failure,30ms after failure\n");
  std::string rows;
  // Row r lists W[18c + r] for c from 0 to 6. Each column is therefore a run of 18 consecutive
  // samples, and words 126 to 195 are never written.
  for (int r = 0; r < 18; ++r) {
    for (int c = 0; c < 7; ++c) {
      const int w = 18 * c + r;
      rows += std::to_string(w == 108 ? -5 : w) + ",";
    }
    rows += "\n";
  }
  EXPECT_EQ(parser.Parse(10002, data).text, rows + "\n");
  EXPECT_EQ(rows.substr(0, 24), "0,18,36,54,72,90,-5,\n1,1");
}

TEST(RecordBlockParser, AlarmLinesNumberTheUsedSlotsAndMarkActiveAlarms) {
  RecordBlockParser english(RecordKind::Alarm, true);
  EXPECT_EQ(english.HeaderLine(), "serial,fault_name,Index,Start_time,End_time \n");
  // Each slot is flag, code big-endian, start time and end time, padded to 20 bytes below. Only
  // flag 0x5A gives a line, so the 0x5B slot is skipped as well. An end time with 0xEE in its
  // bytes 0, 2 and 4 prints as dashes; with only two of the three it prints as plain numbers
  // (238-1-238 1:0:1).
  const std::vector<std::uint8_t> slots[] = {
      {0x5A, 0, 16, 24, 1, 2, 3, 4, 5, 24, 1, 2, 3, 4, 6},
      {0x00, 0, 32},  // an empty slot takes no serial number
      {0x5B, 0, 32},
      {0x5A, 0, 5, 24, 1, 2, 3, 4, 5, 24, 1, 2, 3, 4, 6},
      {0x5A, 0, 32, 24, 5, 6, 7, 8, 9, 0xEE, 1, 0xEE, 1, 0xEE, 1},
      {0x5A, 0, 43, 24, 5, 6, 7, 8, 9, 0xEE, 1, 0xEE, 1, 0x00, 1},  // two of three 0xEE
      {0x5A, 0, 200, 24, 5, 6, 7, 8, 9, 24, 5, 6, 7, 8, 9},         // beyond the table
  };
  std::vector<std::uint8_t> data;
  for (const auto& slot : slots) {
    std::vector<std::uint8_t> s = slot;
    // Seven 20-byte slots take 140 of the 200 data bytes; the rest stay zero and give no lines.
    s.resize(20);
    data.insert(data.end(), s.begin(), s.end());
  }
  const Reply block = MakeReply(RecordKind::Alarm, data);
  // The name column is the table text followed by a blank. Code 5's padded name stays padded, and
  // codes 43 and 200, which have no name, give a lone blank. After these five lines the next call
  // goes on at serial 6.
  EXPECT_EQ(english.Parse(16801, block).text,
            "1,AC O/V ,16,24-1-2 3:4:5,24-1-2 3:4:6\n"
            "2,NULL             ,5,24-1-2 3:4:5,24-1-2 3:4:6\n"
            "3,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n"
            "4, ,43,24-5-6 7:8:9,238-1-238 1:0:1\n"
            "5, ,200,24-5-6 7:8:9,24-5-6 7:8:9\n");
  // The serial number goes on from block to block.
  EXPECT_THAT(english.Parse(16802, block).text, StartsWith("6,AC O/V ,16,"));

  // A new parser starts its serial numbers at 1 again.
  RecordBlockParser chinese(RecordKind::Alarm, false);
  EXPECT_THAT(chinese.Parse(16801, block).text,
              StartsWith("1,交流过压 ,16,24-1-2 3:4:5,24-1-2 3:4:6\n2,无告警 ,5,"));
}

TEST(RecordBlockParser, OperationLinesCarryThePreviousAndTheNewValue) {
  RecordBlockParser english(RecordKind::Operate, true);
  // Unlike alarm lines, the operation name has no trailing blank, while the value pair does end
  // with one.
  EXPECT_EQ(english.HeaderLine(), "serial,operate_name,index,operate_time，operate_value \n");
  Reply block = MakeReply(RecordKind::Operate);
  // Slot layout: flag 0x5A, code, time, then the previous and new values as signed big-endian
  // words. 00 00 gives 0, 00 01 gives 1, 04 B0 gives 1200, and FF CE gives -50.
  const std::uint8_t first[] = {0x5A, 0, 11, 24, 6, 15, 12, 0, 5, 0x00, 0x00, 0x00, 0x01};
  const std::uint8_t second[] = {0x5A, 0, 64, 24, 6, 15, 12, 2, 5, 0x04, 0xB0, 0xFF, 0xCE};
  std::copy(std::begin(first), std::end(first), block.begin() + 9);
  // The second slot starts 20 bytes after the first, at offset 29. The zero slots after it give no
  // line.
  std::copy(std::begin(second), std::end(second), block.begin() + 29);
  EXPECT_EQ(english.Parse(16901, block).text,
            "1,OFF,11,24-6-15 12:0:5,0 -> 1 \n"
            "2,Max CHG C,64,24-6-15 12:2:5,1200 -> -50 \n");
  RecordBlockParser chinese(RecordKind::Operate, false);
  EXPECT_THAT(chinese.Parse(16901, block).text, StartsWith("1,开机,11,24-6-15"));
}

}  // namespace
}  // namespace records
