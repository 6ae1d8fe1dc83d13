/*
 * Builds the function-7 block requests of a record download, checks each 209-byte reply and turns
 * it into CSV text. One RecordBlockParser takes one kind's replies in block order. Analog records
 * span four blocks by index mod 4, with 1 the first. Fault records span two blocks, an odd header
 * and an even data block. Alarm and operation blocks each hold ten 20-byte slots. The parser keeps
 * state across calls, namely the running serial of event lines and a copy of the last fault header
 * block, so the blocks must reach it in order.
 */
#include "records/record_block.h"

#include <algorithm>

#include "records/append_format.h"
#include "records/record_names.h"

namespace records {

namespace {

// Block index range and CSV file of each kind.
constexpr RecordKindInfo kKinds[] = {
    {RecordKind::Analog, 11001, 16760, "analog.csv"},
    {RecordKind::Fault, 10001, 10500, "faultrecord.csv"},
    {RecordKind::Alarm, 16801, 16810, "AlarmRecordFile.csv"},
    {RecordKind::Operate, 16901, 16910, "operaterecord.csv"},
};

// 9 header bytes plus the 200 data bytes make the 209-byte reply.
constexpr std::size_t kData = 9;  // the block data's offset in the reply
constexpr std::uint8_t kByteCount = 200;
constexpr std::uint8_t kFunction = 7;
constexpr std::uint8_t kUnit = 1;

// Analog: values of the first block of a record, and of the three others.
constexpr int kFirstBlockValues = 95;
// 19 + 2 × 95 = 209, so the first block's values run to the reply's last byte.
constexpr std::size_t kFirstBlockValuesAt = 19;
constexpr int kBlockValues = 100;

// Fault waves: seven time points of 18 quantities; the header block carries 96 samples.
constexpr int kFaultQuantities = 18;
constexpr int kFaultTimePoints = 7;
// The header block's samples end at 17 + 2 × 96 = 209. The data block supplies the remaining 7 ×
// 18 − 96 = 30 samples.
constexpr std::size_t kFaultHeaderSamplesAt = 17;
constexpr int kFaultHeaderSamples = 96;
constexpr char kFaultColumns[] =
    "30ms before failure,20ms before failure,10ms before failure,Moment of failure,"
    "10ms after failure,20ms after failure,30ms after failure\n";

// Alarm and operation records: ten slots of 20 bytes.
constexpr int kSlots = 10;
constexpr std::size_t kSlotSize = 20;
constexpr std::uint8_t kSlotUsed = 0x5A;
constexpr std::uint8_t kStillActive = 0xEE;

constexpr char kAlarmHeader[] = "serial,fault_name,Index,Start_time,End_time \n";
constexpr char kOperateHeader[] = "serial,operate_name,index,operate_time，operate_value \n";

// Reads a big-endian 16-bit word as signed, so bytes FF FE give -2.
int Signed16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((at[0] << 8) | at[1]));
}

void AppendValues(std::string& out, const std::uint8_t* at, int count) {
  for (int k = 0; k < count; ++k) AppendFormat(out, "%d,", Signed16(at + 2 * k));
}

// year-month-day hour:minute:second from six bytes, each printed as it stands.
void AppendTime(std::string& out, const std::uint8_t* t, const char* format) {
  AppendFormat(out, format, t[0], t[1], t[2], t[3], t[4], t[5]);
}

bool AllFf(const std::uint8_t* at, std::size_t count) {
  return std::all_of(at, at + count, [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

// Only a record's first block can be the end marker: analog indexes with index mod 4 == 1 and odd
// fault indexes. Its six time bytes are checked.
bool EndsRecords(RecordKind kind, std::uint16_t index, BlockReply reply) {
  const bool firstBlock = (kind == RecordKind::Analog && index % 4 == 1) ||
                          (kind == RecordKind::Fault && index % 2 == 1);
  return firstBlock && AllFf(reply.data() + kData, 6);
}

const RecordKindInfo& InfoOf(RecordKind kind) {
  for (const RecordKindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  // A kind not in the table gets the first (analog) entry.
  return kKinds[0];
}

// Transaction id 0 and the kind, protocol 0, length 6 for the six bytes after it, then the unit,
// function, big-endian block index and 100 registers. Index 11001 is sent as 0x2A 0xF9.
BlockRequest RecordBlockRead(RecordKind kind, std::uint16_t index) {
  return {0x00,
          static_cast<std::uint8_t>(kind),
          0x00,
          0x00,
          0x00,
          0x06,
          kUnit,
          kFunction,
          static_cast<std::uint8_t>(index >> 8),
          static_cast<std::uint8_t>(index & 0xFF),
          0x00,
          static_cast<std::uint8_t>(kBlockRegisters)};
}

bool IsValidBlockReply(std::span<const std::uint8_t> reply, RecordKind kind,
                       bool testTransactionId) {
  // The size is checked first, so the fixed indexes below stay inside the reply.
  if (reply.size() != kBlockReplySize) return false;
  if (testTransactionId && reply[1] != static_cast<std::uint8_t>(kind)) return false;
  return reply[6] == kUnit && reply[7] == kFunction && reply[8] == kByteCount;
}

RecordBlockParser::RecordBlockParser(RecordKind kind, bool english)
    : m_kind(kind), m_english(english) {}

std::string_view RecordBlockParser::HeaderLine() const {
  switch (m_kind) {
    case RecordKind::Alarm:
      return kAlarmHeader;
    case RecordKind::Operate:
      return kOperateHeader;
    default:
      return {};
  }
}

// The even fault indexes are the data blocks, whose byte 1 is not compared.
bool RecordBlockParser::TestsTransactionId(std::uint16_t index) const {
  return !(m_kind == RecordKind::Fault && index % 2 == 0);
}

RecordBlockParser::Output RecordBlockParser::Parse(std::uint16_t index, BlockReply reply) {
  Output out;
  switch (m_kind) {
    case RecordKind::Analog:
      ParseAnalog(index, reply, out);
      break;
    case RecordKind::Fault:
      ParseFault(index, reply, out);
      break;
    case RecordKind::Alarm:
    case RecordKind::Operate:
      ParseEvents(reply, out);
      break;
  }
  return out;
}

void RecordBlockParser::ParseAnalog(std::uint16_t index, BlockReply reply, Output& out) const {
  const std::uint8_t* data = reply.data();
  // Analog index 11001 falls in case 1, 11002 and 11003 in the default case, and 11004 in case 0.
  switch (index % 4) {
    case 1:  // the first block of a record: its time and 95 values
      if (EndsRecords(m_kind, index, reply)) {
        out.end = true;
        return;
      }
      AppendTime(out.text, data + kData, "%d-%d-%d %d:%d:%d \n");
      AppendValues(out.text, data + kFirstBlockValuesAt, kFirstBlockValues);
      out.text += "\n";
      return;
    case 0:  // the last block: an empty line ends the record
      AppendValues(out.text, data + kData, kBlockValues);
      out.text += "\n\n";
      return;
    default:
      AppendValues(out.text, data + kData, kBlockValues);
      out.text += "\n";
      return;
  }
}

void RecordBlockParser::ParseFault(std::uint16_t index, BlockReply reply, Output& out) {
  const std::uint8_t* data = reply.data();
  // An odd index is a header block: its first data byte in hex, the time and the column line. The
  // whole reply is kept for the data block that follows.
  if (index % 2 == 1) {
    if (EndsRecords(m_kind, index, reply)) {
      out.end = true;
      return;
    }
    AppendFormat(out.text, "0x%X,", data[kData]);
    AppendTime(out.text, data + kData + 1, "%d-%d-%d %d:%d:%d \n");
    out.text += kFaultColumns;
    std::copy(reply.begin(), reply.end(), m_faultHeader.begin());
    return;
  }
  // W[0..95] from the header block, W[96..] from this data block.
  const auto sample = [&](int w) {
    return w < kFaultHeaderSamples ? Signed16(m_faultHeader.data() + kFaultHeaderSamplesAt + 2 * w)
                                   : Signed16(data + kData + 2 * (w - kFaultHeaderSamples));
  };
  for (int r = 0; r < kFaultQuantities; ++r) {
    for (int c = 0; c < kFaultTimePoints; ++c)
      AppendFormat(out.text, "%d,", sample(kFaultQuantities * c + r));
    out.text += "\n";
  }
  out.text += "\n";
}

void RecordBlockParser::ParseEvents(BlockReply reply, Output& out) {
  const bool alarm = m_kind == RecordKind::Alarm;
  const NameTable& names = alarm ? (m_english ? AlarmNamesEn : AlarmNamesZh)
                                 : (m_english ? OperateNamesEn : OperateNamesZh);
  // Slots without the used mark are skipped, so a block may add no lines. The serial keeps
  // counting across blocks.
  for (int slot = 0; slot < kSlots; ++slot) {
    const std::uint8_t* r = reply.data() + kData + kSlotSize * slot;
    if (r[0] != kSlotUsed) continue;
    AppendFormat(out.text, "%d,", ++m_serial);
    // Byte 2 is the event code, printed both as the name and as the index.
    out.text += names[r[2]];
    if (alarm) out.text += ' ';
    AppendFormat(out.text, ",%d", r[2]);
    // Start time from slot bytes 3 to 8.
    AppendTime(out.text, r + 3, ",%d-%d-%d %d:%d:%d,");
    if (!alarm) {
      // An operation prints the old and new values, signed words at slot bytes 9 and 11.
      AppendFormat(out.text, "%d -> %d \n", Signed16(r + 9), Signed16(r + 11));
    } else if (r[9] == kStillActive && r[11] == kStillActive && r[13] == kStillActive) {
      out.text += "-------- --:--:--\n";
    } else {
      AppendTime(out.text, r + 9, "%d-%d-%d %d:%d:%d\n");
    }
  }
}

}  // namespace records
