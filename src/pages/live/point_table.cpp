#include "pages/live/point_table.h"

#include <cstdint>
#include <utility>

#include "pages/live/point_table_reader.h"

namespace {

bool InTable(std::int16_t number) {
  return number >= 0 && number < kPointTableEntries;
}

// Reads `count` entry lines of "%d%s" into the name table. The file has no further line once
// a read fails, so the reading stops there: every later read would fail the same way.
template <typename Entry, std::size_t N>
void ReadNames(Cfile* file, int count, std::array<Entry, N>* table) {
  for (int i = 0; i < count; ++i) {
    std::int16_t number = 0;
    std::string name;
    if (file->read("%d%s", &number, Cfile::Text{&name, kStateNameChars}) == 0) break;
    if (!InTable(number)) continue;
    Entry& entry = (*table)[static_cast<std::size_t>(number)];
    entry.number = static_cast<decltype(entry.number)>(number);
    entry.name = std::move(name);
  }
}

// The count line of a count section; `fallback` when it cannot be read.
int ReadCount(Cfile* file, const char* section, int fallback) {
  std::int16_t count = static_cast<std::int16_t>(fallback);
  file->find(section);
  file->read("%d", &count);
  return count;
}

}  // namespace

std::optional<AnalogTable> LoadAnalogTable(const std::string& path) {
  Cfile file;
  if (!file.open(path.c_str())) return std::nullopt;
  AnalogTable table;
  table.pointCount = static_cast<std::int16_t>(ReadCount(&file, "[analog_num]", -1));
  file.find("[analog_info]");
  for (int i = 0; i < table.pointCount; ++i) {
    AnalogPoint point;
    point.number = 0;
    if (file.read("%d%s%d%d", &point.number, Cfile::Text{&point.name, kAnalogNameChars},
                  &point.scale, &point.signedFlag) == 0) {
      break;
    }
    if (!InTable(point.number)) continue;
    table.points[static_cast<std::size_t>(point.number)] = std::move(point);
  }
  file.close();
  return table;
}

std::optional<StatusAlarmTables> LoadStatusAlarmTables(const std::string& path) {
  Cfile file;
  if (!file.open(path.c_str())) return std::nullopt;
  StatusAlarmTables tables;
  tables.statusNum = ReadCount(&file, "[status_num]", 0);
  file.find("[status_info]");
  ReadNames(&file, tables.statusNum, &tables.statusInfo);
  tables.alarmNum = ReadCount(&file, "[alarm_num]", 0);
  file.find("[alarm_info]");
  ReadNames(&file, tables.alarmNum, &tables.alarmInfo);
  file.close();
  return tables;
}
