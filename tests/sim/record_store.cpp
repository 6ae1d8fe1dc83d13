/*
 * Builds the simulated converter's record stores and serves them. Block maps a transaction id to
 * its block-index range and fills one 200-byte block from the analog, fault, alarm or operation
 * records. BlockRead wraps that block in a function-7 reply, and ServeOn installs BlockRead plus a
 * wrapper around write-single on a responder. The free functions build the slot and stream byte
 * layouts that LoadDefaultsLocked and tests pass to the setters. One mutex guards all stores, the
 * stream map and the fault-data id, and the Locked helper expects it to be held.
 */
#include "sim/record_store.h"

#include <algorithm>
#include <utility>

#include "sim/function_handlers.h"

namespace sim {

namespace {

struct StoreRange {
  std::uint16_t first;
  std::uint16_t last;
};

// Any id other than the four stores yields nullopt, which BlockRead answers with the
// illegal-address exception.
std::optional<StoreRange> RangeOf(std::uint16_t transactionId) {
  switch (transactionId) {
    case kAnalogStore:
      return StoreRange{11001, 16760};
    case kFaultStore:
      return StoreRange{10001, 10500};
    case kAlarmStore:
      return StoreRange{16801, 16810};
    case kOperateStore:
      return StoreRange{16901, 16910};
    default:
      return std::nullopt;
  }
}

constexpr std::size_t kSlotsPerBlock = 10;
constexpr std::uint8_t kSlotUsed = 0x5A;
constexpr std::uint8_t kStillActive = 0xEE;

// Big-endian values into a block from byte `at` on.
void PutValues(BlockData& block, std::size_t at, const std::int16_t* values, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    // The cast keeps the two's-complement bits, so -2 is written as 0xFF, 0xFE; the caller must
    // keep at + 2 * count within the 200 bytes.
    const auto v = static_cast<std::uint16_t>(values[k]);
    block[at + 2 * k] = static_cast<std::uint8_t>(v >> 8);
    block[at + 2 * k + 1] = static_cast<std::uint8_t>(v & 0xFF);
  }
}

void PutLe16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

RecordTime Minutes(std::uint8_t minute) {
  return {24, 6, 15, 12, minute, 5};
}

}  // namespace

// Byte 0 holds the used marker, byte 2 the code, bytes 3-8 the start and bytes 9-14 the end; bytes
// 1 and 15-19 stay zero.
EventSlot AlarmSlot(std::uint8_t code, const RecordTime& start, const RecordTime& end) {
  EventSlot slot{};
  slot[0] = kSlotUsed;
  slot[2] = code;
  std::copy(start.begin(), start.end(), slot.begin() + 3);
  std::copy(end.begin(), end.end(), slot.begin() + 9);
  return slot;
}

EventSlot ActiveAlarmSlot(std::uint8_t code, const RecordTime& start) {
  return AlarmSlot(code, start, {kStillActive, 0, kStillActive, 0, kStillActive, 0});
}

// The head matches an alarm slot, then the previous and next values go high byte first into bytes
// 9-12: 300 and -2 give 0x01, 0x2C, 0xFF, 0xFE.
EventSlot OperateSlot(std::uint8_t code, const RecordTime& time, std::int16_t previous,
                      std::int16_t next) {
  EventSlot slot{};
  slot[0] = kSlotUsed;
  slot[2] = code;
  std::copy(time.begin(), time.end(), slot.begin() + 3);
  const auto p = static_cast<std::uint16_t>(previous);
  const auto n = static_cast<std::uint16_t>(next);
  slot[9] = static_cast<std::uint8_t>(p >> 8);
  slot[10] = static_cast<std::uint8_t>(p & 0xFF);
  slot[11] = static_cast<std::uint8_t>(n >> 8);
  slot[12] = static_cast<std::uint8_t>(n & 0xFF);
  return slot;
}

EventSlot EmptySlot() {
  return EventSlot{};
}

Bytes StatusLogStream(std::uint16_t addIndex, const std::vector<StatusChange>& changes) {
  Bytes out;
  PutLe16(out, addIndex);
  // The count is cut to 16 bits, and each record adds 14 bytes, so the stream is 4 + 14 x count
  // bytes long.
  PutLe16(out, static_cast<std::uint16_t>(changes.size()));
  for (const StatusChange& c : changes) {
    PutLe16(out, c.code);
    PutLe16(out, c.year);
    PutLe16(out, c.month);
    out.insert(out.end(), {c.day, c.hour, c.minute, c.second});
    PutLe16(out, c.previous);
    PutLe16(out, c.next);
  }
  return out;
}

Bytes SettingLogStream(const std::vector<std::int16_t>& values) {
  Bytes out;
  PutLe16(out, static_cast<std::uint16_t>(values.size()));
  PutLe16(out, 0);
  for (const std::int16_t v : values) PutLe16(out, static_cast<std::uint16_t>(v));
  return out;
}

RecordStore::RecordStore() {
  LoadDefaults();
}

void RecordStore::LoadDefaults() {
  std::lock_guard lock(m_mutex);
  LoadDefaultsLocked();
}

void RecordStore::LoadDefaultsLocked() {
  m_analog.assign(3, {});
  for (std::size_t r = 0; r < m_analog.size(); ++r) {
    AnalogLogEntry& e = m_analog[r];
    e.time = Minutes(static_cast<std::uint8_t>(10 * r));
    // A slow wave around zero, so that negative values come too.
    for (std::size_t k = 0; k < e.values.size(); ++k) {
      // (k*37 + r*11) mod 2001, minus 1000, stays within -1000..1000: k=30, r=0 gives 110, and
      // k=0, r=0 gives -1000.
      e.values[k] = static_cast<std::int16_t>((static_cast<int>(k * 37 + r * 11) % 2001) - 1000);
    }
  }
  m_faults.assign(2, {});
  m_faults[0].code = 0x0A;
  m_faults[1].code = 0x21;
  for (std::size_t r = 0; r < m_faults.size(); ++r) {
    FaultWaveEntry& e = m_faults[r];
    e.time = Minutes(static_cast<std::uint8_t>(40 + r));
    for (std::size_t k = 0; k < e.samples.size(); ++k) {
      e.samples[k] = static_cast<std::int16_t>((static_cast<int>(k * 13 + r) % 601) - 300);
    }
  }
  // Five slots, all in the first alarm block: two still active (codes 32 and 5), two ended, and a
  // free third slot.
  m_alarms = {ActiveAlarmSlot(32, Minutes(1)), AlarmSlot(16, Minutes(2), Minutes(3)), EmptySlot(),
              AlarmSlot(80, Minutes(4), Minutes(6)), ActiveAlarmSlot(5, Minutes(7))};
  m_operations = {OperateSlot(11, Minutes(0), 0, 1), OperateSlot(45, Minutes(1), 0, 2),
                  OperateSlot(64, Minutes(2), 1200, -50)};
  // Cleared first so that streams set for other codes do not survive a reload.
  m_streams.clear();
  m_streams[kStatusLogCode] = StatusLogStream(3, {{16, 2024, 6, 15, 12, 0, 5, 0, 1},
                                                  {0, 2024, 6, 15, 12, 1, 0, 0, 1},
                                                  {0, 2024, 6, 15, 12, 2, 30, 1, 0}});
  std::vector<std::int16_t> settings(401);
  for (std::size_t n = 0; n < settings.size(); ++n) settings[n] = static_cast<std::int16_t>(n);
  m_streams[kSettingLogCode] = SettingLogStream(settings);
}

void RecordStore::Clear() {
  std::lock_guard lock(m_mutex);
  m_analog.clear();
  m_faults.clear();
  m_alarms.clear();
  m_operations.clear();
  m_streams.clear();
}

void RecordStore::SetAnalog(std::vector<AnalogLogEntry> records) {
  std::lock_guard lock(m_mutex);
  m_analog = std::move(records);
}

void RecordStore::SetFaults(std::vector<FaultWaveEntry> records) {
  std::lock_guard lock(m_mutex);
  m_faults = std::move(records);
}

void RecordStore::SetAlarms(std::vector<EventSlot> slots) {
  std::lock_guard lock(m_mutex);
  m_alarms = std::move(slots);
}

void RecordStore::SetOperations(std::vector<EventSlot> slots) {
  std::lock_guard lock(m_mutex);
  m_operations = std::move(slots);
}

void RecordStore::SetStream(std::uint8_t code, Bytes stream) {
  std::lock_guard lock(m_mutex);
  m_streams[code] = std::move(stream);
}

Bytes RecordStore::Stream(std::uint8_t code) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_streams.find(code);
  // Returns a copy, usable after the lock is released; an unknown code gives an empty stream,
  // which ServeOn treats as no stream.
  return it == m_streams.end() ? Bytes{} : it->second;
}

std::optional<BlockData> RecordStore::Block(std::uint16_t transactionId,
                                            std::uint16_t index) const {
  // The range check needs no shared state, so it runs before locking; the block starts all zero,
  // which supplies the unused bytes and the free slots.
  const std::optional<StoreRange> range = RangeOf(transactionId);
  if (!range || index < range->first || index > range->last) return std::nullopt;
  const std::size_t offset = index - range->first;
  BlockData block{};
  // Held to the end of the method; BlockRead must not hold m_mutex around this call, because
  // std::mutex is not recursive.
  std::lock_guard lock(m_mutex);
  switch (transactionId) {
    case kAnalogStore: {
      // Four blocks per record: index 11005 is offset 4, which gives record 1, part 0.
      const std::size_t record = offset / 4;
      const std::size_t part = offset % 4;
      if (record >= m_analog.size()) {
        // Past the last record only part 0 carries the six-0xFF end marker; parts 1-3 stay zero.
        if (part == 0) std::fill(block.begin(), block.begin() + 6, 0xFF);
        break;
      }
      const AnalogLogEntry& e = m_analog[record];
      if (part == 0) {
        std::copy(e.time.begin(), e.time.end(), block.begin());
        PutValues(block, 10, e.values.data(), 95);
      } else {
        // Part 0 held values 0-94 after the time and 4 zero bytes; parts 1-3 hold values 95-194,
        // 195-294 and 295-394, which ends the 395-value array exactly.
        PutValues(block, 0, e.values.data() + 95 + 100 * (part - 1), 100);
      }
      break;
    }
    case kFaultStore: {
      // Two blocks per record. The range starts at odd 10001, so headers sit at odd indexes and
      // data blocks at even ones, as BlockRead assumes.
      const std::size_t record = offset / 2;
      const bool header = offset % 2 == 0;
      if (record >= m_faults.size()) {
        if (header) std::fill(block.begin(), block.begin() + 7, 0xFF);
        break;
      }
      const FaultWaveEntry& e = m_faults[record];
      if (header) {
        block[0] = e.code;
        std::copy(e.time.begin(), e.time.end(), block.begin() + 1);
        // The code, the time and a zero byte come first, then samples 0-95 fill bytes 8-199; the
        // data block holds samples 96-195.
        PutValues(block, 8, e.samples.data(), 96);
      } else {
        PutValues(block, 0, e.samples.data() + 96, 100);
      }
      break;
    }
    default: {
      const std::vector<EventSlot>& slots = transactionId == kAlarmStore ? m_alarms : m_operations;
      for (std::size_t k = 0; k < kSlotsPerBlock; ++k) {
        // Offset n holds slots 10n to 10n+9, with slot k at byte 20k; slots past the vector's end
        // stay zero.
        const std::size_t slot = offset * kSlotsPerBlock + k;
        if (slot < slots.size()) {
          std::copy(slots[slot].begin(), slots[slot].end(), block.begin() + 20 * k);
        }
      }
      break;
    }
  }
  return block;
}

Reply RecordStore::BlockRead(const Request& request) const {
  // Transport, decoding and range are checked in this order, so an RTU request always gets
  // exception 1.
  if (request.transport != Transport::Tcp)
    return Reply{ExceptionPdu(kFnRecordBlock, kExIllegalFunction)};
  if (!request.decoded.wellFormed) return Reply{ExceptionPdu(kFnRecordBlock, kExIllegalValue)};
  const std::optional<BlockData> block = Block(request.transactionId, request.decoded.start);
  if (!block) return Reply{ExceptionPdu(kFnRecordBlock, kExIllegalAddress)};
  Bytes pdu{kFnRecordBlock, static_cast<std::uint8_t>(block->size())};
  pdu.insert(pdu.end(), block->begin(), block->end());
  Reply reply{std::move(pdu)};
  // Even fault indexes are the data blocks. The id is read under a fresh lock because Block
  // released its own, and nullopt keeps the request's id.
  if (request.transactionId == kFaultStore && request.decoded.start % 2 == 0) {
    std::lock_guard lock(m_mutex);
    reply.transactionId = m_faultDataId;
  }
  return reply;
}

void RecordStore::AnswerFaultDataWith(std::optional<std::uint16_t> transactionId) {
  std::lock_guard lock(m_mutex);
  m_faultDataId = transactionId;
}

void RecordStore::ServeOn(Responder& responder) {
  // Both handlers capture this, so the store must outlive their use by the responder.
  responder.SetFunctionHandler(kFnRecordBlock, [this](const Request& request, RegisterStore&) {
    return BlockRead(request);
  });
  responder.SetFunctionHandler(
      kFnWriteSingle, [this](const Request& request, RegisterStore& store) {
        const DecodedRequest& d = request.decoded;
        Bytes stream;
        // Only the low byte of the written value picks the code: writing 0x0102 selects code 2.
        if (d.wellFormed && d.start == kRecordStreamRegister && !d.values.empty()) {
          stream = Stream(static_cast<std::uint8_t>(d.values[0] & 0xFF));
        }
        // Malformed writes, writes to other registers and codes without a stream fall back to the
        // register store's write-single handling.
        if (stream.empty()) return WriteSingleRegister(request, store);
        // Returns an empty PDU together with the stream bytes, so the client gets the stream in
        // place of an echo.
        return Reply{{}, std::move(stream)};
      });
}

}  // namespace sim
