#include "pages/live/alarm_page.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/text/local_time.h"
#include "res/live_page_ids.h"
#include "res/page_templates.h"

namespace {

using res::alarm_page::kList;

constexpr std::chrono::milliseconds kRefreshPeriod{1200};
// Words of the status image that are scanned for set states.
constexpr std::size_t kStatusWords = 92;
// Words of the status image whose change makes a refresh redraw the states.
constexpr std::size_t kStatusComparedWords = 2;
// Words of the alarm image that are compared, and those whose edges are followed.
constexpr std::size_t kAlarmComparedWords = 12;
constexpr std::size_t kAlarmEdgeWords = 24;

constexpr int kNumberColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kTimeColumn = 2;
constexpr int kStatusColumn = 3;

bool BitSet(std::uint16_t word, int bit) {
  return ((word >> bit) & 1u) != 0;
}

}  // namespace

void Alarm::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::AlarmPageTemplate(), backend, host);
}

void Alarm::Init() {
  ui::Window& wnd = Wnd();
  wnd.ListInsertColumn(kList, kNumberColumn, "Alarm_Number", 90, ui::Align::Center);
  wnd.ListInsertColumn(kList, kNameColumn, "Alarm_Name", 210, ui::Align::Center);
  wnd.ListInsertColumn(kList, kTimeColumn, "Alarm_Time", 220, ui::Align::Center);
  wnd.ListInsertColumn(kList, kStatusColumn, "Status", 200, ui::Align::Center);
  // The names are in place before the refresh can look at them. Without a point table they
  // stay empty; the poll then never runs and the list stays empty too.
  if (std::optional<StatusAlarmTables> tables = LoadStatusAlarmTables(m_pointTableFile)) {
    std::lock_guard lock(m_refreshMutex);
    m_tables = std::move(*tables);
  }
  m_refreshThread =
      std::make_unique<platform::Worker>("alarm-refresh", [this](platform::Worker& self) {
        if (m_active.load() == 1) RefreshList();
        self.Sleep(kRefreshPeriod);
      });
}

void Alarm::StopWorkers() {
  if (m_refreshThread) m_refreshThread->Stop();
}

void Alarm::RefreshList() {
  std::lock_guard lock(m_refreshMutex);
  // A flag is taken before its image: a store that comes after the snapshot raises it again
  // and is taken by the next refresh.
  if (m_bStatusChanged.exchange(0) != 0) RefreshStates();
  if (m_bAlarmChanged.exchange(0) != 0) RefreshAlarms();
}

void Alarm::ClearAlarmState() {
  std::lock_guard lock(m_refreshMutex);
  m_statusImage.Clear();
  m_alarmImage.Clear();
  m_alarmPrev.Clear();
  m_activeAlarms.fill(ActiveAlarm{});
  m_alarmRowsStale = true;
}

void Alarm::StoreStates(unsigned generation, const std::array<std::uint16_t, 2>& words) {
  std::lock_guard lock(m_refreshMutex);
  if (generation != m_linkGeneration.load()) return;
  m_statusImage.Store(0, words);
  m_bStatusChanged.store(1);
}

void Alarm::StoreAlarms(unsigned generation, const std::array<std::uint16_t, 12>& words) {
  std::lock_guard lock(m_refreshMutex);
  if (generation != m_linkGeneration.load()) return;
  m_alarmImage.Store(0, words);
  m_bAlarmChanged.store(1);
}

void Alarm::OnLinkChanged(const LinkState& link) {
  if (link.Ended()) ForgetLiveData();
}

void Alarm::ForgetLiveData() {
  std::lock_guard lock(m_refreshMutex);
  m_linkGeneration.fetch_add(1);
  m_statusImage.Clear();
  m_alarmImage.Clear();
  // The times are remembered, not the rows.
  WordImage::Array listed{};
  for (const ActiveAlarm& slot : m_activeAlarms) {
    if (slot.active) listed[slot.code / 16] |= static_cast<std::uint16_t>(1u << (slot.code % 16));
  }
  m_alarmPrev.Clear();
  m_alarmPrev.Store(0, listed);
  // A change read before the link went is not shown over the cleared images.
  m_bStatusChanged.store(0);
  m_bAlarmChanged.store(0);
  ui::Window& wnd = Wnd();
  for (int k = 0; k < m_statusRowCount; ++k) wnd.ListSetCell(kList, k, kStatusColumn, "");
  m_statusRowCount = 0;
  // The empty column shows a converter without states: the next image that has one redraws it.
  m_statusShown = {};
  for (int r = 0; r < m_alarmRowCount; ++r) {
    for (const int column : {kNumberColumn, kNameColumn, kTimeColumn}) {
      wnd.ListSetCell(kList, r, column, "");
    }
  }
  m_alarmRowCount = 0;
  m_alarmRowsStale = true;
}

const std::string& Alarm::StateName(int number) const {
  static const std::string kNone;
  if (number < 0 || number >= kPointTableEntries) return kNone;
  return m_tables.statusInfo[static_cast<std::size_t>(number)].name;
}

void Alarm::EnsureRows(int rows) {
  while (m_rowCount < rows) {
    Wnd().ListInsertRow(kList, m_rowCount, "");
    ++m_rowCount;
  }
}

void Alarm::RefreshStates() {
  const WordImage::Array image = m_statusImage.Snapshot();
  if (std::equal(image.begin(), image.begin() + kStatusComparedWords, m_statusShown.begin())) {
    return;
  }
  std::vector<const std::string*> names;
  for (std::size_t w = 0; w < kStatusWords; ++w) {
    for (int b = 0; b < 16 && image[w] != 0; ++b) {
      if (BitSet(image[w], b)) names.push_back(&StateName(static_cast<int>(16 * w) + b));
    }
  }
  const int count = static_cast<int>(names.size());
  EnsureRows(count);
  // Each cell is written once: the new name, or blank where a state was listed before.
  for (int k = 0; k < std::max(count, m_statusRowCount); ++k) {
    Wnd().ListSetCell(kList, k, kStatusColumn, k < count ? *names[k] : std::string());
  }
  m_statusRowCount = count;
  m_statusShown = image;
}

void Alarm::RefreshAlarms() {
  // One snapshot is both what is processed and what is kept as the previous state, so a store
  // that lands meanwhile is compared with it at the next refresh and no edge is lost.
  const WordImage::Array image = m_alarmImage.Snapshot();
  const WordImage::Array prev = m_alarmPrev.Snapshot();
  if (!m_alarmRowsStale &&
      std::equal(image.begin(), image.begin() + kAlarmComparedWords, prev.begin())) {
    return;
  }
  m_alarmRowsStale = false;
  const std::string now = platform::text::FormatLocalTime(std::chrono::system_clock::now());
  for (std::size_t w = 0; w < kAlarmEdgeWords; ++w) {
    const std::uint16_t changed = image[w] ^ prev[w];
    for (int b = 0; b < 16 && changed != 0; ++b) {
      if (!BitSet(changed, b)) continue;
      const auto code = static_cast<std::uint16_t>(16 * w + static_cast<std::size_t>(b));
      if (BitSet(image[w], b)) {
        Rise(code, now);
      } else {
        Fall(code);
      }
    }
  }
  ShowAlarmRows();
  m_alarmPrev.Store(0, std::span<const std::uint16_t>(image.data(), kAlarmEdgeWords));
}

void Alarm::Rise(std::uint16_t code, const std::string& now) {
  // An alarm that is already listed keeps its row and is only seen again.
  bool listed = false;
  for (ActiveAlarm& slot : m_activeAlarms) {
    if (slot.active && slot.code == code) {
      slot.time = now;
      listed = true;
    }
  }
  if (listed) return;
  // A slot that last held this very alarm is passed over (code 0 is every fresh slot's code).
  const auto free = std::find_if(m_activeAlarms.begin(), m_activeAlarms.end(), [&](const auto& s) {
    return !s.active && (code == 0 || s.code != code);
  });
  if (free == m_activeAlarms.end()) return;
  // An alarm code that the point table does not name is not listed; code 0 always is.
  if (code >= kPointTableEntries || m_tables.alarmInfo[code].number != code) return;
  *free = ActiveAlarm{true, code, std::to_string(code) + ":" + m_tables.alarmInfo[code].name, now};
}

void Alarm::Fall(std::uint16_t code) {
  const auto slot = std::find_if(m_activeAlarms.begin(), m_activeAlarms.end(),
                                 [&](const auto& s) { return s.active && s.code == code; });
  if (slot != m_activeAlarms.end()) slot->active = false;
}

void Alarm::ShowAlarmRows() {
  std::vector<const ActiveAlarm*> shown;
  for (const ActiveAlarm& slot : m_activeAlarms) {
    if (slot.active) shown.push_back(&slot);
  }
  const int count = static_cast<int>(shown.size());
  EnsureRows(count);
  ui::Window& wnd = Wnd();
  for (int r = 0; r < std::max(count, m_alarmRowCount); ++r) {
    const bool listed = r < count;
    wnd.ListSetCell(kList, r, kNumberColumn, listed ? std::to_string(r) : std::string());
    wnd.ListSetCell(kList, r, kNameColumn, listed ? shown[r]->name : std::string());
    wnd.ListSetCell(kList, r, kTimeColumn, listed ? shown[r]->time : std::string());
  }
  m_alarmRowCount = count;
}
