/*
 * Keeps a table of kRegisters 16-bit holding registers, each with a defined bit. Read and Write
 * succeed only when every register in the range is defined, and Write changes nothing unless the
 * whole range passes. LoadDefaultsLocked defines the fixed ranges, then lays the default values
 * and packed texts over them. Reads pass registers that have a calibrated measurement through
 * CalibratedValue, while writes and setters store raw values. One mutex guards both arrays; each
 * public method locks it, and every Locked helper expects it held.
 */
#include "sim/register_store.h"

#include <algorithm>
#include <utility>

#include "sim/calibration_model.h"

namespace sim {

namespace {

// Registers defined with value 0 unless a value below overrides it.
constexpr std::pair<int, int> kDefinedRanges[] = {
    {1, 24},    {32, 33},   {36, 47},   {101, 200},   {300, 333},   {544, 551},   {650, 657},
    {700, 706}, {748, 815}, {948, 967}, {1017, 1022}, {2421, 2421}, {4001, 4008},
};

// Applied after the ranges; SetLocked also marks a register defined, so a value listed here would
// be readable even outside kDefinedRanges.
constexpr std::pair<int, int> kDefaultValues[] = {
    // running, grid-tied, under remote control; the BMS link is up
    {32, 0x0806},
    {33, 0x0001},
    // measurements, as the shipped point table names and scales them
    {101, 4002},
    {102, 3998},
    {103, 4001},
    {104, 12},
    {105, 11},
    {106, 12},
    {107, 5000},
    {108, 8},
    {109, 1},
    {110, 8},
    {111, 990},
    {112, 4003},
    {113, 3999},
    {114, 4000},
    {115, 12},
    {116, 11},
    {117, 12},
    {118, 5000},
    {119, 7600},
    {120, 7200},
    {121, 12},
    {122, 9},
    {123, 655},
    {124, 982},
    {125, 3352},
    {126, 3338},
    {127, 1000},
    {128, 1000},
    {129, 452},
    {130, 418},
    {131, 256},
    {132, 2000},
    {133, 3800},
    {134, 3800},
    {142, 7200},
    {143, 15},
    {155, 12},
    {156, 11},
    {157, 12},
    {161, 14},
    // communication settings
    {300, 192},
    {301, 168},
    {302, 1},
    {303, 100},
    {304, 255},
    {305, 255},
    {306, 255},
    {307, 0},
    {308, 192},
    {309, 168},
    {310, 1},
    {311, 1},
    {312, 0x0011},
    {313, 0x2233},
    {314, 0x4455},
    {316, 1},
    {320, 0},
    {325, 1},
    {327, 60},
    {329, 60},
    {332, 1},
    // identification
    {700, 24},
    {701, 60017},
    {706, 65},
    // device settings and battery parameters
    {748, 1},
    {790, 1},
    {791, 1},
    {808, 7500},
    {809, 7600},
    {810, 50},
    {811, 900},
    {812, 900},
    {813, 6000},
    {814, 8000},
    {815, 100},
    // real-time clock as read back
    {1017, 24},
    {1018, 6},
    {1019, 15},
    {1020, 12},
    {1021, 30},
    {1022, 45},
};

}  // namespace

// Register numbers index m_values directly. Set(reg) and the Locked setters expect reg <
// kRegisters, while the span and text setters stop at the end.
RegisterStore::RegisterStore() : m_values(kRegisters, 0) {
  LoadDefaultsLocked();
}

void RegisterStore::LoadDefaults() {
  std::lock_guard lock(m_mutex);
  LoadDefaultsLocked();
}

void RegisterStore::LoadDefaultsLocked() {
  m_defined.reset();
  // Reset first so that definitions and values set by tests vanish on a reload.
  std::fill(m_values.begin(), m_values.end(), 0);
  for (auto [first, last] : kDefinedRanges) {
    for (int reg = first; reg <= last; ++reg) m_defined.set(static_cast<std::size_t>(reg));
  }
  for (auto [reg, value] : kDefaultValues) {
    SetLocked(static_cast<std::uint16_t>(reg), static_cast<std::uint16_t>(value));
  }
  // Sets 1000 in each, the same value ValueLocked uses for a coefficient register that is 0 or
  // undefined.
  for (int reg = 948; reg <= 967; ++reg) SetLocked(static_cast<std::uint16_t>(reg), 1000);
  // Two characters per register, high byte first, zero-padded: 11 characters fill 6 registers, and
  // the other 10 of the 16 stay zero.
  SetTextLocked(1, 16, "PCS-30K-3PH");
  // 16 characters fill all 8 registers exactly, with no terminating zero.
  SetTextLocked(17, 8, "QDX0032024SIM001");
  SetTextLocked(544, 8, "ARM1.02-DSP1.05");
}

// Everything is undefined afterwards, so each read and write fails until Set or LoadDefaults runs.
void RegisterStore::Clear() {
  std::lock_guard lock(m_mutex);
  m_defined.reset();
  std::fill(m_values.begin(), m_values.end(), 0);
}

void RegisterStore::SetLocked(std::uint16_t reg, std::uint16_t value) {
  m_values[reg] = value;
  m_defined.set(reg);
}

void RegisterStore::Set(std::uint16_t reg, std::uint16_t value) {
  std::lock_guard lock(m_mutex);
  SetLocked(reg, value);
}

void RegisterStore::Set(std::uint16_t first, std::span<const std::uint16_t> values) {
  std::lock_guard lock(m_mutex);
  std::size_t reg = first;
  for (std::uint16_t v : values) {
    // reg is a size_t, so it reaches kRegisters without wrapping; values past the end are dropped.
    if (reg >= kRegisters) break;
    SetLocked(static_cast<std::uint16_t>(reg++), v);
  }
}

void RegisterStore::SetTextLocked(std::uint16_t first, std::uint16_t count, std::string_view text) {
  for (std::size_t i = 0; i < count && first + i < kRegisters; ++i) {
    const auto byteAt = [&](std::size_t at) -> std::uint16_t {
      // The uint8 cast keeps bytes above 0x7F from sign-extending; positions past the text read as
      // zero, and characters beyond 2 x count are never read.
      return at < text.size() ? static_cast<std::uint8_t>(text[at]) : 0;
    };
    SetLocked(static_cast<std::uint16_t>(first + i),
              static_cast<std::uint16_t>((byteAt(2 * i) << 8) | byteAt(2 * i + 1)));
  }
}

void RegisterStore::SetText(std::uint16_t first, std::uint16_t count, std::string_view text) {
  std::lock_guard lock(m_mutex);
  SetTextLocked(first, count, text);
}

void RegisterStore::Undefine(std::uint16_t reg) {
  Undefine(reg, 1);
}

void RegisterStore::Undefine(std::uint16_t first, std::uint16_t count) {
  std::lock_guard lock(m_mutex);
  // The bound is computed in size_t, so first 65535 with count 2 gives 65537 rather than wrapping;
  // the value is zeroed too.
  for (std::size_t reg = first; reg < std::size_t{first} + count && reg < kRegisters; ++reg) {
    m_defined.reset(reg);
    m_values[reg] = 0;
  }
}

bool RegisterStore::IsDefined(std::uint16_t reg) const {
  std::lock_guard lock(m_mutex);
  return m_defined.test(reg);
}

std::optional<std::uint16_t> RegisterStore::Get(std::uint16_t reg) const {
  std::lock_guard lock(m_mutex);
  if (!m_defined.test(reg)) return std::nullopt;
  // Returns the calibrated value, not the raw one stored.
  return ValueLocked(reg);
}

std::uint16_t RegisterStore::ValueLocked(std::uint16_t reg) const {
  const std::optional<CalibratedMeasurement> m = CalibratedMeasurementOf(reg);
  if (!m) return m_values[reg];
  const auto coefficient = [this](std::uint16_t c) -> std::uint16_t {
    // A coefficient register number of 0, or one that is undefined, counts as 1000.
    return c != 0 && m_defined.test(c) ? m_values[c] : 1000;
  };
  return CalibratedValue(m_values[reg], coefficient(m->sensor), coefficient(m->inverter));
}

bool RegisterStore::RangeDefinedLocked(std::size_t start, std::size_t count) const {
  // The size_t sum avoids a 16-bit wrap. A count of 0 passes for any start within the table, so
  // Read returns an empty vector and an empty Write returns true.
  if (start + count > kRegisters) return false;
  for (std::size_t reg = start; reg < start + count; ++reg) {
    if (!m_defined.test(reg)) return false;
  }
  return true;
}

std::optional<std::vector<std::uint16_t>> RegisterStore::Read(std::uint16_t start,
                                                              std::uint16_t count) const {
  std::lock_guard lock(m_mutex);
  if (!RangeDefinedLocked(start, count)) return std::nullopt;
  std::vector<std::uint16_t> values;
  values.reserve(count);
  for (std::size_t reg = start; reg < std::size_t{start} + count; ++reg) {
    values.push_back(ValueLocked(static_cast<std::uint16_t>(reg)));
  }
  return values;
}

bool RegisterStore::Write(std::uint16_t start, std::span<const std::uint16_t> values) {
  std::lock_guard lock(m_mutex);
  if (!RangeDefinedLocked(start, values.size())) return false;
  // Stores raw values with no calibration undone, and leaves the defined bits unchanged.
  std::copy(values.begin(), values.end(), m_values.begin() + start);
  return true;
}

}  // namespace sim
