#pragma once

// The converter's record stores as the simulator serves them: the block read on function 7 (one
// block of 100 registers by a block index, one store per transaction id) and the record stream
// that a write of a record code into register 2701 starts. Thread-safe.
//
// Stores, by transaction id, with their block indexes:
//   1  analog log     11001-16760  a record in four blocks: the time (6 bytes, the year as two
//                                  digits), 4 unused bytes and 95 values, then 3 x 100 values;
//                                  the first block after the last record starts with six 0xFF
//   2  fault waves    10001-10500  a record in two blocks: the code, the time, 1 unused byte and
//                                  96 samples, then 100 samples; after the last record the
//                                  header block starts with seven 0xFF
//   3  alarms         16801-16810  ten 20-byte slots a block
//   4  operations     16901-16910  ten 20-byte slots a block
// Values are signed 16-bit, high byte first. A request for another transaction id or an index
// outside the store's range is refused with exception 2, a count other than 100 with exception
// 3, a block read over RTU with exception 1.
//
// Record stream: a write of code 2 (status log) or 6 (setting log) into register 2701 is not
// echoed; the converter sends the code's stream instead (its 4-byte header and its records) and
// falls silent. A code without a stream, like a write to any other register, is served from
// the register store as usual (2701 is not in the default map: exception 2).
//
// Defaults (LoadDefaults): three analog records, two fault records, four alarms (one still
// active) with an empty slot among them, three operations, a status log of three changes and a
// setting log of 401 values.

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/modbus_codec.h"
#include "sim/responder.h"

namespace sim {

inline constexpr std::uint16_t kAnalogStore = 1;
inline constexpr std::uint16_t kFaultStore = 2;
inline constexpr std::uint16_t kAlarmStore = 3;
inline constexpr std::uint16_t kOperateStore = 4;
inline constexpr std::uint16_t kRecordStreamRegister = 2701;
inline constexpr std::uint8_t kStatusLogCode = 2;
inline constexpr std::uint8_t kSettingLogCode = 6;

// year (two digits), month, day, hour, minute, second
using RecordTime = std::array<std::uint8_t, 6>;
using BlockData = std::array<std::uint8_t, 200>;
using EventSlot = std::array<std::uint8_t, 20>;

struct AnalogLogEntry {
  RecordTime time{};
  std::array<std::int16_t, 395> values{};
};

struct FaultWaveEntry {
  std::uint8_t code = 0;
  RecordTime time{};
  std::array<std::int16_t, 196> samples{};
};

// Slots of the alarm and operation stores. An alarm still active has 0xEE in the year, day and
// minute bytes of its end time.
EventSlot AlarmSlot(std::uint8_t code, const RecordTime& start, const RecordTime& end);
EventSlot ActiveAlarmSlot(std::uint8_t code, const RecordTime& start);
EventSlot OperateSlot(std::uint8_t code, const RecordTime& time, std::int16_t previous,
                      std::int16_t next);
EventSlot EmptySlot();

// A status log stream: header (write index, record count, low byte first) and 14-byte records
// (code, year, month as u16; day, hour, minute, second; previous, new value as u16; all low
// byte first).
struct StatusChange {
  std::uint16_t code = 0;
  std::uint16_t year = 2024;
  std::uint16_t month = 1;
  std::uint8_t day = 1, hour = 0, minute = 0, second = 0;
  std::uint16_t previous = 0;
  std::uint16_t next = 0;
};
Bytes StatusLogStream(std::uint16_t addIndex, const std::vector<StatusChange>& changes);
// A setting log stream: a 4-byte header and the values, low byte first.
Bytes SettingLogStream(const std::vector<std::int16_t>& values);

class RecordStore {
 public:
  RecordStore();  // with the defaults

  void LoadDefaults();
  // Every store empty, no streams.
  void Clear();

  void SetAnalog(std::vector<AnalogLogEntry> records);
  void SetFaults(std::vector<FaultWaveEntry> records);
  void SetAlarms(std::vector<EventSlot> slots);
  void SetOperations(std::vector<EventSlot> slots);
  // The bytes sent after a write of `code` into register 2701 (empty: an ordinary write).
  void SetStream(std::uint8_t code, Bytes stream);
  // The fault log's data blocks (its even indexes) answered with this transaction id instead of
  // the request's, as some converters do; nothing: the request's.
  void AnswerFaultDataWith(std::optional<std::uint16_t> transactionId);

  // The 200 data bytes of block `index` of store `transactionId`; nullopt outside its range.
  std::optional<BlockData> Block(std::uint16_t transactionId, std::uint16_t index) const;
  Bytes Stream(std::uint8_t code) const;

  // Serves function 7 and the record stream (wrapping the built-in function 6) on `responder`.
  void ServeOn(Responder& responder);

 private:
  Reply BlockRead(const Request& request) const;
  void LoadDefaultsLocked();

  mutable std::mutex m_mutex;
  std::vector<AnalogLogEntry> m_analog;
  std::vector<FaultWaveEntry> m_faults;
  std::vector<EventSlot> m_alarms;
  std::vector<EventSlot> m_operations;
  std::map<std::uint8_t, Bytes> m_streams;
  std::optional<std::uint16_t> m_faultDataId;
};

}  // namespace sim
