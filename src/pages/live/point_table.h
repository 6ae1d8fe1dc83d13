#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The tables that the two live pages take from the point-table file, and their loaders. Both
// pages read the file once at start-up, each from its beginning: the information page the
// analog points, the status and alarm page the state and alarm names.

// Where the pages find the file: the working folder.
inline constexpr char kPointTableFile[] = "./quorvant_30k.pdu";

// Point, state and alarm numbers index tables of this many entries (0 to 511).
inline constexpr int kPointTableEntries = 512;
// Longest names kept, in characters; a longer name is cut.
inline constexpr std::size_t kAnalogNameChars = 69;
inline constexpr std::size_t kStateNameChars = 63;

// One analog point: register 101 + number scaled by 1/scale. An entry that the file does not
// set keeps number, scale and signedFlag -1.
struct AnalogPoint {
  std::int16_t number = -1;
  std::string name;  // UTF-8
  std::int16_t scale = -1;
  std::int16_t signedFlag = -1;  // 0: unsigned 16-bit register, other values: signed

  bool operator==(const AnalogPoint&) const = default;
};

struct AnalogTable {
  std::int16_t pointCount = -1;  // the count of "[analog_num]", -1 when it was not read
  std::array<AnalogPoint, kPointTableEntries> points;  // indexed by point number

  bool operator==(const AnalogTable&) const = default;
};

// A state or alarm name. An entry that the file does not set keeps number 0 and no name.
struct StatusInfo {
  std::uint16_t number = 0;
  std::string name;  // UTF-8

  bool operator==(const StatusInfo&) const = default;
};

struct AlarmInfo {
  std::int32_t number = 0;
  std::string name;  // UTF-8

  bool operator==(const AlarmInfo&) const = default;
};

struct StatusAlarmTables {
  int statusNum = 0;                                      // the count of "[status_num]"
  std::array<StatusInfo, kPointTableEntries> statusInfo;  // indexed by state number
  int alarmNum = 0;                                       // the count of "[alarm_num]"
  std::array<AlarmInfo, kPointTableEntries> alarmInfo;    // indexed by alarm code

  bool operator==(const StatusAlarmTables&) const = default;
};

// Read "[analog_num]" and "[analog_info]" (in that order), or "[status_num]", "[status_info]",
// "[alarm_num]" and "[alarm_info]" (in that order). Empty when the file cannot be opened. A
// missing section or a line that cannot be read leaves the entries it would have set as they
// were. An entry whose number lies outside 0 to 511 is skipped (its line is used up all the
// same); a name longer than its room is cut to kAnalogNameChars or kStateNameChars characters.
std::optional<AnalogTable> LoadAnalogTable(const std::string& path);
std::optional<StatusAlarmTables> LoadStatusAlarmTables(const std::string& path);
