/*
 * Runs the information page's poll and shows its values. In a PollPass, while the TCP link is up
 * and a page that needs data is shown, the poll thread reads the state and alarm registers for the
 * alarm page, then the measurement and identification blocks, pausing kReadGap between reads. Each
 * read first takes m_linkGeneration, and StoreRead drops the block if OnLinkChanged has raised it
 * since. Failed reads raise m_timeoutErrorCount and successes reset it. RefreshValues and
 * ClearMeasurements write the value cells under m_valuesMutex.
 */
#include "pages/live/analog_page.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "comm/modbus_master.h"
#include "pages/live/alarm_page.h"
#include "res/live_page_ids.h"
#include "res/page_templates.h"

namespace {

using res::analog_page::kList;
using namespace std::chrono_literals;

// The pause of a pass that reads nothing: no TCP link up, or neither page shown.
constexpr std::chrono::milliseconds kIdleSleep = 1000ms;
constexpr std::chrono::milliseconds kReadGap = 200ms;
// From this many counted failures on, the next failure clears the live images.
constexpr int kClearAfterFailures = 5;

// Registers as the master returns them: big-endian bytes, two per register.
template <std::size_t Registers>
using Block = std::array<std::uint8_t, 2 * Registers>;

template <std::size_t Bytes>
std::array<std::uint16_t, Bytes / 2> NativeWords(const std::array<std::uint8_t, Bytes>& block) {
  std::array<std::uint16_t, Bytes / 2> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Example: bytes 0x12, 0x34 give the word 0x1234.
    words[i] = static_cast<std::uint16_t>((block[2 * i] << 8) | block[2 * i + 1]);
  }
  return words;
}

template <std::size_t Bytes>
bool Read(comm::ModbusMaster* modbus, std::uint16_t start, std::array<std::uint8_t, Bytes>& block) {
  // Asks for Bytes / 2 registers, so Block<100> reads 100. Only a return of 0 counts as success,
  // and a null master is a failed read.
  return modbus != nullptr && modbus->ReadHoldingRegisters(start, Bytes / 2, block.data()) == 0;
}

}  // namespace

void Analog::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::AnalogPageTemplate(), backend, host);
}

int Analog::InitPage(Alarm* alarmPage, Setting* settingPage, comm::ModbusMaster* modbus) {
  ui::Window& wnd = Wnd();
  // Columns come in pairs: names at 0, 2 and 4, values at 1, 3 and 5, the columns ShowValues
  // writes as 2 * i + 1.
  for (int column = 0; column < 2 * kPointsPerRow; column += 2) {
    wnd.ListInsertColumn(kList, column, "Analog", 185, ui::Align::Center);
    wnd.ListInsertColumn(kList, column + 1, "Value", 70, ui::Align::Center);
  }
  m_modbus = modbus;
  const std::optional<AnalogTable> table = LoadAnalogTable(m_pointTableFile);
  // m_modbus is already kept, but no rows, pages or poll thread are.
  if (!table) return 0;
  m_pointCount = table->pointCount;
  m_points = table->points;
  m_rows = BuildAnalogRows(*table);
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const AnalogRow& row = m_rows[r];
    // Inserting the row puts the first point's name in column 0, and the other names go to columns
    // 2 * i.
    const int at = wnd.ListInsertRow(kList, static_cast<int>(r), m_points[row.points[0]].name);
    for (int i = 1; i < row.count; ++i) {
      wnd.ListSetCell(kList, at, 2 * i, m_points[row.points[i]].name);
    }
  }
  m_alarmPage = alarmPage;
  m_settingPage = settingPage;
  // Started last, once m_points and m_rows are set, since the poll reads them without a lock.
  m_pollThread = std::make_unique<platform::Worker>(
      "analog-poll", [this](platform::Worker& self) { PollPass(self); });
  return 1;
}

void Analog::StopWorkers() {
  if (m_pollThread) m_pollThread->Stop();
}

void Analog::RaiseTimeoutErrorCount() {
  if (m_linkUp.load() == 0) return;
  int seen = m_timeoutErrorCount.load();
  // A failed exchange reloads `seen`, so the loop retries with the current count, and a negative
  // count is never raised.
  while (seen >= 0 && !m_timeoutErrorCount.compare_exchange_weak(seen, seen + 1)) {
  }
}

void Analog::PollPass(platform::Worker& self) {
  Alarm* alarm = m_alarmPage;
  const bool alarmShown = alarm != nullptr && alarm->m_active.load() == 1;
  if (!TcpLinkUp() || (m_active.load() != 1 && !alarmShown)) {
    self.Sleep(kIdleSleep);
    return;
  }
  if (alarmShown) {
    ReadStatesAndAlarms(self, *alarm);
    // When only the status tab is shown, the pass ends after the state and alarm blocks.
    if (self.StopRequested() || m_active.load() != 1) return;
  }
  ReadMeasurements(alarm);
  if (!self.Sleep(kReadGap) || m_active.load() != 1) return;
  ReadDeviceId();
  if (!self.Sleep(kReadGap) || m_active.load() != 1) return;
  RefreshValues();
}

void Analog::ReadStatesAndAlarms(platform::Worker& self, Alarm& alarm) {
  Block<2> states{};
  // The generation is taken just before each read, so a link end during that read discards it.
  unsigned generation = alarm.LinkGeneration();
  if (Read(m_modbus, 32, states)) alarm.StoreStates(generation, NativeWords(states));
  if (!self.Sleep(kReadGap)) return;
  Block<12> alarms{};
  generation = alarm.LinkGeneration();
  if (Read(m_modbus, 36, alarms)) {
    alarm.StoreAlarms(generation, NativeWords(alarms));
    m_timeoutErrorCount.store(0);
  } else if (TcpLinkUp()) {
    // Checked before raising: after five failures the count is 5, so the sixth failure clears and
    // then makes it 6.
    if (m_timeoutErrorCount.load() >= kClearAfterFailures) alarm.ClearAlarmState();
    RaiseTimeoutErrorCount();
  }
  self.Sleep(kReadGap);
}

void Analog::ReadMeasurements(Alarm* alarm) {
  Block<100> block{};
  const unsigned generation = m_linkGeneration.load();
  // Kept as raw big-endian bytes, since m_registerImage is a byte image; RawPointValue decodes
  // each point.
  if (Read(m_modbus, 101, block)) {
    StoreRead(generation, m_registerImage, block);
    m_timeoutErrorCount.store(0);
    return;
  }
  // The link went down during the read: that is no failure of the converter's.
  if (!TcpLinkUp()) return;
  if (m_timeoutErrorCount.load() >= kClearAfterFailures) {
    if (alarm != nullptr) {
      alarm->m_statusImage.Clear();
      alarm->m_alarmImage.Clear();
    }
    ClearMeasurements();
  }
  RaiseTimeoutErrorCount();
}

void Analog::ReadDeviceId() {
  Block<16> block{};
  const unsigned generation = m_linkGeneration.load();
  if (Read(m_modbus, 1, block)) StoreRead(generation, m_deviceIdRegs, NativeWords(block));
}

template <typename Image, typename Values>
void Analog::StoreRead(unsigned generation, Image& image, const Values& values) {
  std::lock_guard lock(m_valuesMutex);
  // OnLinkChanged raises the generation under the same mutex, so a store never lands between that
  // raise and the clear.
  if (generation == m_linkGeneration.load()) image.Store(0, values);
}

void Analog::ClearMeasurements() {
  std::lock_guard lock(m_valuesMutex);
  m_registerImage.Clear();
  // With holdsData false, every value cell is written empty.
  ShowValues({}, false);
}

void Analog::OnLinkChanged(const LinkState& link) {
  m_linkIsTcp.store(link.tcp ? 1 : 0);
  m_linkUp.store(link.up ? 1 : 0);
  // Only an ended link bumps the generation and empties the images.
  if (!link.Ended()) return;
  {
    std::lock_guard lock(m_valuesMutex);
    m_linkGeneration.fetch_add(1);
    m_deviceIdRegs.Clear();
  }
  ClearMeasurements();
}

void Analog::RefreshValues() {
  std::lock_guard lock(m_valuesMutex);
  bool holdsData = false;
  // The image and its flag are taken together, so a cleared image shows as empty cells, not zeros.
  const RegisterImage::Array image = m_registerImage.Snapshot(&holdsData);
  ShowValues(image, holdsData);
}

void Analog::ShowValues(const RegisterImage::Array& image, bool holdsData) {
  ui::Window& wnd = Wnd();
  for (std::size_t r = 0; r < m_rows.size(); ++r) {
    const AnalogRow& row = m_rows[r];
    for (int i = 0; i < row.count; ++i) {
      const AnalogPoint& point = m_points[row.points[i]];
      // A cell whose text is unchanged is left alone, so a steady converter costs no redraw.
      wnd.ListSetCell(kList, static_cast<int>(r), 2 * i + 1,
                      holdsData ? FormatAnalogValue(RawPointValue(image, point.number), point.scale,
                                                    point.signedFlag)
                                : std::string());
    }
  }
}
