#include "records/raw_record_convert.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/append_format.h"
#include "records/record_names.h"

namespace records {

namespace {

// The analog and fault records have no list of their own: they are bounded by what the
// converter's log holds, one record for each block of its range (analog 11001 to 16760, fault
// 10001 to 10500), so that a file that is far too long is neither read to its end nor turned
// into a CSV file many times its size.
constexpr RawKindInfo kRawKinds[] = {
    {RawKind::Analog, "analog_data.dat", "analog.csv", 208, 5760},
    {RawKind::HistoryAlarm, "History_Alarm.log", "alarm.csv", 18, 10130},
    {RawKind::Operate, "operaterecord.log", "operate.csv", 14, 10000},
    {RawKind::Status, "Status_Log.log", "Status.csv", 14, 10000},
    {RawKind::Fault, "FaultRecord.dat", "fault.csv", 5160, 500},
    {RawKind::Setting, "Setting.log", "Setting.csv", 2, 401},
};

// Analog records: the time, then 100 big-endian values; a full date on the first line of each
// group of 15.
constexpr int kAnalogValues = 100;
constexpr std::size_t kAnalogValuesAt = 8;
constexpr std::size_t kAnalogGroup = 15;
constexpr int kAmbientTemperature = 16;
constexpr int kTotalActivePower = 21;

// Fault blocks: 56 samples of 46 channels, sample-major, and the time bytes behind them.
constexpr int kFaultSamples = 56;
constexpr int kFaultChannels = 46;
constexpr int kFaultFirstMs = -45;
constexpr std::size_t kFaultMonth = 5152;
constexpr std::size_t kFaultYearLow = 5153;
constexpr std::size_t kFaultHour = 5154;
constexpr std::size_t kFaultDay = 5155;
constexpr std::size_t kFaultSecond = 5156;
constexpr std::size_t kFaultMinute = 5157;
constexpr int kFaultYearBase = 0x700;

constexpr std::uint16_t kLastAlarmName = 511;
constexpr std::uint16_t kLastStatusName = 269;
constexpr std::uint16_t kLastOperateName = 400;
constexpr int kDcSoftStartFailCode = 137;
constexpr char kDashes[] = "--------------------\n";

std::uint16_t Le16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

int SignedLe16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(Le16(at));
}

int SignedBe16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((at[0] << 8) | at[1]));
}

// year-month-day hour:minute:second;, then `tail`.
void AppendTime(std::string& out, const RecordTime& t, const char* tail) {
  AppendFormat(out, "%04d-%02d-%02d %02d:%02d:%02d;%s", t.year, t.month, t.day, t.hour, t.minute,
               t.second, tail);
}

class Conversion {
 public:
  Conversion(RawKind kind, RawSource& source, const TextSink& sink)
      : m_info(RawInfoOf(kind)), m_source(source), m_sink(sink), m_record(m_info.recordSize) {}

  // The next whole record, or false: at the end of the file (a record cut short there is
  // noted) or once `limit` records have been read (a record beyond the list's room is noted).
  bool Next(std::size_t limit) {
    if (limit != 0 && result.records >= limit) {
      std::array<std::uint8_t, 1> probe{};
      result.tooLong = limit == m_info.capacity && m_source.Read(probe) != 0;
      return false;
    }
    const std::size_t got = m_source.Read(m_record);
    if (got == m_record.size()) {
      ++result.records;
      return true;
    }
    result.partialBytes = got;
    result.readFailed = m_source.Failed();
    return false;
  }
  const std::uint8_t* Record() const { return m_record.data(); }

  // Hands `text` on and empties it; false once the sink has refused.
  bool Emit(std::string& text) {
    if (!result.writeFailed && !m_sink(text)) result.writeFailed = true;
    text.clear();
    return !result.writeFailed;
  }

  // "Record statistics: " and a line per header word.
  void Statistics(std::initializer_list<std::pair<const char*, long>> lines) {
    std::string text = "\nRecord statistics: \n";
    for (const auto& [label, value] : lines) AppendFormat(text, "%s%ld\n", label, value);
    Emit(text);
  }

  RawConvertResult result;

 private:
  const RawKindInfo& m_info;
  RawSource& m_source;
  const TextSink& m_sink;
  std::vector<std::uint8_t> m_record;
};

void ConvertAnalog(Conversion& c, ListHeader list, std::size_t capacity) {
  std::string text = "Time,";
  for (std::size_t row = 0; row < AnalogLogColumnNames.Size(); ++row) {
    text += AnalogLogColumnNames[row];
  }
  text += "\n";
  if (!c.Emit(text)) return;
  for (std::size_t k = 0; c.Next(capacity); ++k) {
    const std::uint8_t* r = c.Record();
    const RecordTime t = RecordTime::From(r);
    if (k % kAnalogGroup == 0) {
      AppendFormat(text, "%04d-%02d-%02d  %02d:%02d:%02d;,", t.year, t.month, t.day, t.hour,
                   t.minute, t.second);
    } else {
      AppendFormat(text, ">>* - * - * %02d:%02d:%02d;,", t.hour, t.minute, t.second);
    }
    for (int n = 0; n < kAnalogValues; ++n) {
      AppendFormat(text, "%d,", SignedBe16(r + kAnalogValuesAt + 2 * n));
    }
    text += "\n";
    if (SignedBe16(r + kAnalogValuesAt + 2 * kAmbientTemperature) < 40) ++c.result.ambientLow;
    const int power = std::abs(SignedBe16(r + kAnalogValuesAt + 2 * kTotalActivePower));
    if (power >= 9000) {
      ++c.result.agingPowerHigh;
    } else if (power >= 8000) {
      ++c.result.agingPowerMid;
    }
    if (!c.Emit(text)) return;
  }
  c.Statistics({{"Analog_Log.Analog_SIZE =  ", list.size},
                {"Analog_Log.Analog_addindex =  ", list.addIndex}});
}

void ConvertHistoryAlarm(Conversion& c, ListHeader list, std::size_t capacity) {
  std::string text = "Serial_Number, Alarm_Name, Index, Start_Time, End_Time\n";
  if (!c.Emit(text)) return;
  for (int k = 0; c.Next(capacity); ++k) {
    const std::uint8_t* r = c.Record();
    const std::uint16_t code = Le16(r);
    AppendFormat(text, "%d,", k);
    text += code > kLastAlarmName ? std::string_view("Illegal data,") : HistoryAlarmNames[code];
    AppendFormat(text, "%d,", static_cast<std::int16_t>(code));
    AppendTime(text, RecordTime::From(r + 2), ",");
    const RecordTime end = RecordTime::From(r + 10);
    if (end.month != 0 && end.day != 0) {
      AppendTime(text, end, "\n");
    } else {
      text += kDashes;
    }
    if (code == kDcSoftStartFailCode) ++c.result.dcSoftStartFailCount;
    if (!c.Emit(text)) return;
  }
  const long count = static_cast<long>(c.result.records);
  c.Statistics({{"history_alarm_list.History_Alarm_SIZE =  ", list.size},
                {"history_alarm_list.History_Alarm_addindex =  ", list.addIndex},
                {"Curremt_alarm_size =  ", std::labs(count + 1 - list.size)}});
}

// Operation and status records: code, time, previous and new value.
struct EventLayout {
  const char* header;
  std::string_view (*name)(std::uint16_t code);
  bool signedValues;  // operations: signed, in columns of five; status changes: unsigned
  const char* sizeLabel;
  const char* indexLabel;
};

constexpr EventLayout kOperateLayout{
    "Serial_Number, Operation_Name, Index, Original_Value-->Set_Value, Operate_time\n",
    [](std::uint16_t code) {
      return code >= 1 && code <= kLastOperateName ? OperateSettingNames[code]
                                                   : std::string_view("Illegal index,");
    },
    true, "operate_list.OperateRecord_SIZE =  ", "operate_list.Operate_addindex =  "};

constexpr EventLayout kStatusLayout{
    "Number,Status_Name,Index, Original_Value-->Change_Value, Change_time\n",
    [](std::uint16_t code) {
      return code <= kLastStatusName ? StatusNames[code] : std::string_view("Illegal data,");
    },
    false, "Status_list.Status_SIZE =  ", "Status_list.Status_addindex =  "};

void ConvertEvents(Conversion& c, ListHeader list, std::size_t limit, const EventLayout& layout) {
  std::string text = layout.header;
  if (!c.Emit(text)) return;
  for (int k = 0; c.Next(limit); ++k) {
    const std::uint8_t* r = c.Record();
    const std::uint16_t code = Le16(r);
    AppendFormat(text, "%d,", k);
    text += layout.name(code);
    AppendFormat(text, "%d,", static_cast<std::int16_t>(code));
    if (layout.signedValues) {
      AppendFormat(text, "%-5d-->%-5d,", SignedLe16(r + 10), SignedLe16(r + 12));
    } else {
      AppendFormat(text, "%-d-->%-d,", Le16(r + 10), Le16(r + 12));
    }
    AppendTime(text, RecordTime::From(r + 2), "\n");
    if (!c.Emit(text)) return;
  }
  c.Statistics({{layout.sizeLabel, list.size}, {layout.indexLabel, list.addIndex}});
}

void ConvertFault(Conversion& c, ListHeader list, std::size_t capacity) {
  std::string text = "Fault_Name,";
  for (int s = 0; s < kFaultSamples; ++s) AppendFormat(text, "%dms,", kFaultFirstMs + s);
  text += "\n";
  if (!c.Emit(text)) return;
  while (c.Next(capacity)) {
    const std::uint8_t* r = c.Record();
    AppendFormat(text, "%4d-%02d-%02d %02d:%02d:%02d;\n", kFaultYearBase | r[kFaultYearLow],
                 r[kFaultMonth], r[kFaultDay], r[kFaultHour], r[kFaultMinute], r[kFaultSecond]);
    for (int ch = 0; ch < kFaultChannels; ++ch) {
      text += FaultChannelNames[static_cast<std::size_t>(ch)];
      for (int s = 0; s < kFaultSamples; ++s) {
        AppendFormat(text, "%d,", SignedLe16(r + 2 * (kFaultChannels * s + ch)));
      }
      text += "\n";
    }
    if (!c.Emit(text)) return;
  }
  c.Statistics(
      {{"Fault_Log.Fault_SIZE =  ", list.size}, {"Fault_Log.Fault_addindex =  ", list.addIndex}});
}

void ConvertSetting(Conversion& c, std::size_t capacity) {
  // Settings beyond the file's end have no value in it: they are written as 0.
  std::vector<int> values(capacity, 0);
  while (c.Next(capacity)) values[c.result.records - 1] = SignedLe16(c.Record());
  std::string text = "Number, Setting_Name, Index, Setting_Value\n";
  if (!c.Emit(text)) return;
  for (std::size_t n = 0; n < capacity; ++n) {
    const int number = static_cast<int>(n);
    AppendFormat(text, "%d,", number);
    text += OperateSettingNames[n];
    AppendFormat(text, "%d,%-5d,\n", number, values[n]);
    if (!c.Emit(text)) return;
  }
}

}  // namespace

RecordTime RecordTime::From(const std::uint8_t* at) {
  RecordTime t;
  t.year = Le16(at);
  t.month = Le16(at + 2);
  t.day = at[4];
  t.hour = at[5];
  t.minute = at[6];
  t.second = at[7];
  return t;
}

const RawKindInfo& RawInfoOf(RawKind kind) {
  for (const RawKindInfo& info : kRawKinds) {
    if (info.kind == kind) return info;
  }
  return kRawKinds[0];
}

RawConvertResult ConvertRawRecords(RawKind kind, RawSource& source, ListHeader list,
                                   const TextSink& sink) {
  Conversion c(kind, source, sink);
  const std::size_t capacity = RawInfoOf(kind).capacity;
  switch (kind) {
    case RawKind::Analog:
      ConvertAnalog(c, list, capacity);
      break;
    case RawKind::HistoryAlarm:
      ConvertHistoryAlarm(c, list, capacity);
      break;
    case RawKind::Operate:
      ConvertEvents(c, list, capacity, kOperateLayout);
      break;
    case RawKind::Status:
      // The count that the last status download received, when there was one, bounds the
      // records converted; never more than the file holds.
      ConvertEvents(c, list, list.size != 0 && list.size < capacity ? list.size : capacity,
                    kStatusLayout);
      break;
    case RawKind::Fault:
      ConvertFault(c, list, capacity);
      break;
    case RawKind::Setting:
      ConvertSetting(c, capacity);
      break;
  }
  return c.result;
}

}  // namespace records
