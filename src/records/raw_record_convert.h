#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "records/raw_record_source.h"

// The raw record files and their conversion into CSV text. A raw file is a run of fixed-size
// records with no file header, multi-byte fields little-endian unless a layout says otherwise.
// The conversion reads record by record and hands each line to a sink as it is made, so a long
// file is never held in memory; the record counts come from the file alone and are bounded by
// what the record page's lists, or the converter's log, hold.

namespace records {

// The 8-byte time stamp of the raw record files.
struct RecordTime {
  static constexpr std::size_t kSize = 8;
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;

  static RecordTime From(const std::uint8_t* at);
};

enum class RawKind : std::uint8_t { Analog, HistoryAlarm, Operate, Status, Fault, Setting };

struct RawKindInfo {
  RawKind kind;
  const char* rawFile;
  const char* csvFile;
  std::size_t recordSize;
  // Records converted at most: what the page's list holds, or for analog and fault records what
  // the converter's log holds. Reading stops there.
  std::size_t capacity;
};
const RawKindInfo& RawInfoOf(RawKind kind);

// The header words of a record list, as the statistics block prints them. For the status log,
// a count other than 0 (the last status download's) also bounds the records converted.
struct ListHeader {
  std::uint16_t addIndex = 0;
  std::uint16_t size = 0;
};

struct RawConvertResult {
  std::size_t records = 0;       // whole records read
  std::size_t partialBytes = 0;  // bytes of a record cut short at the file's end: not converted
  bool tooLong = false;          // more records than the list holds: the rest not converted
  bool readFailed = false;       // the file could not be read to its end
  bool writeFailed = false;      // the sink refused a line: the conversion stopped there
  // The analog conversion's aging counts and the alarm conversion's DC soft-start count.
  int agingPowerHigh = 0;
  int agingPowerMid = 0;
  int ambientLow = 0;
  int dcSoftStartFailCount = 0;

  bool Incomplete() const { return partialBytes != 0 || readFailed; }
};

// Takes each piece of CSV text (UTF-8, "\n" line ends); false stops the conversion.
using TextSink = std::function<bool(std::string_view)>;

// Writes the kind's header line, a line per record and (except for settings) the statistics
// block into `sink`.
RawConvertResult ConvertRawRecords(RawKind kind, RawSource& source, ListHeader list,
                                   const TextSink& sink);

}  // namespace records
