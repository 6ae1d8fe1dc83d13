#include "pages/regulation/regulation_page.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "comm/modbus_master.h"
#include "pages/focus_after_enter.h"
#include "pages/link_read_guard.h"
#include "pages/page_refresh.h"
#include "pages/typed_number.h"
#include "pages/write_result_text.h"
#include "res/app_strings.h"
#include "res/page_templates.h"
#include "res/regulation_page_template.h"

namespace rp = res::regulation_page;

namespace {

// A control and the register it writes.
struct ControlRegister {
  int id;
  int reg;
};
// Each button writes 1 to its command register.
constexpr std::array<ControlRegister, 5> kRunCommands = {{
    {rp::kStart, 650},
    {rp::kStop, 651},
    {rp::kGridTied, 653},
    {rp::kOffGrid, 654},
    {rp::kClearFault, 652},
}};
// Each combo writes its selected item's index.
constexpr std::array<ControlRegister, 2> kModeCombos = {{
    {rp::kActiveMode, 794},
    {rp::kReactiveMode, 792},
}};

// The register that `id` writes in `table`, or nullptr.
template <std::size_t N>
const ControlRegister* FindControl(const std::array<ControlRegister, N>& table, int id) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [id](const ControlRegister& c) { return c.id == id; });
  return it == table.end() ? nullptr : &*it;
}

struct Setpoint {
  int id;
  int reg;
  double scale;
};
// Enter in an edit writes the typed number times the scale. 1093 is never shown.
constexpr std::array<Setpoint, 3> kSetpoints = {{
    {rp::kActivePower, 135, 10.0},
    {rp::kReactivePower, 136, 10.0},
    {rp::kPowerFactor, 1026, 100.0},
}};

// Enabled and disabled with the link, in this order.
constexpr std::array<int, 9> kLinkControls = {
    rp::kStart,       rp::kStop,          rp::kGridTied,   rp::kOffGrid,     rp::kClearFault,
    rp::kActivePower, rp::kReactivePower, rp::kActiveMode, rp::kReactiveMode};

// What the refresh shows, in display order: registers 792, 794, 135, 136.
struct Shown {
  int id;
  bool isCombo;
};
constexpr std::array<Shown, 4> kShownControls = {{
    {rp::kReactiveMode, true},
    {rp::kActiveMode, true},
    {rp::kActivePower, false},
    {rp::kReactivePower, false},
}};

// Every seventh display shows every value again.
constexpr int kDisplaysBeforeReset = 5;

}  // namespace

Regulation::~Regulation() {
  StopWorkers();
}

void Regulation::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::RegulationPageTemplate(), backend, host);
}

void Regulation::EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp);
  for (const int id : kLinkControls) m_wnd->Enable(id, enable != 0);
  m_enabled.store(enable);
}

void Regulation::StartWorkers() {
  if (!m_writeThread) {
    m_writeThread = std::make_unique<platform::Worker>(
        "regulation-write", [this](platform::Worker& self) { WriteWorker(self); });
  }
  m_slot.ServeWith(m_writeThread.get());
  if (!m_refreshThread) {
    m_refreshThread = std::make_unique<platform::Worker>(
        "regulation-read", [this](platform::Worker& self) { RefreshThread(self); });
  }
}

void Regulation::StopWorkers() {
  m_slot.ServeWith(nullptr);
  m_writeThread.reset();
  m_refreshThread.reset();
}

// ------------------------------------------------------------------------ the engineer

void Regulation::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (code == ui::Notify::Clicked) {
    if (const ControlRegister* run = FindControl(kRunCommands, id)) QueueCommand(run->reg, 1);
  } else if (code == ui::Notify::SelChange) {
    const ControlRegister* combo = FindControl(kModeCombos, id);
    if (combo == nullptr) return;
    // A box without a selection has no mode to send.
    const int index = m_wnd->ComboGetSel(id);
    if (index >= 0) QueueCommand(combo->reg, index);
  }
}

void Regulation::QueueCommand(int reg, int value) {
  m_slot.QueueWrite(reg, value, *m_wnd);
}

bool Regulation::OnKey(ui::Key key) {
  if (key == ui::Key::Escape) return true;
  const int id = FocusAfterEnter::FocusedControl(*m_wnd);
  const bool isSetpoint = std::any_of(kSetpoints.begin(), kSetpoints.end(),
                                      [id](const Setpoint& s) { return s.id == id; });
  if (isSetpoint) CommitSetpoint(id);
  // The edit keeps the focus for a moment after the commit, as the engineer is used to.
  m_focusAway.Entered(*m_wnd, id, isSetpoint ? FocusAfterEnter::kPauseMs : 0);
  // The main dialog hears the key next (and swallows it).
  return false;
}

void Regulation::OnTimer(int id) {
  m_focusAway.OnTimer(*m_wnd, id);
}

void Regulation::CommitSetpoint(int editId) {
  const auto setpoint = std::find_if(kSetpoints.begin(), kSetpoints.end(),
                                     [editId](const Setpoint& s) { return s.id == editId; });
  const std::string text = m_wnd->GetText(editId);
  // An empty edit sets nothing.
  if (IsBlankEntry(text)) return;
  // A typo is refused rather than sent as 0 or as the number it starts with; a value that does
  // not fit, sent as its low 16 bits, would reach the converter as another number altogether.
  const std::optional<int> value = TypedRegisterValue(text, setpoint->scale);
  if (!value) {
    m_wnd->MessageBox(kExceedsLimitText, res::kAppName);
    return;
  }
  QueueCommand(setpoint->reg, *value);
}

// ------------------------------------------------------------------------ the write worker

void Regulation::WriteWorker(platform::Worker& self) {
  m_slot.ServeQueuedWrite(
      [this](std::uint16_t reg, std::uint16_t value) {
        return m_modbus != nullptr ? m_modbus->WriteSingleRegister(reg, value) : -2;
      },
      [this](int result) { ReportWriteResult(result); });
  m_slot.WaitForQueuedWrite(self);
}

void Regulation::ReportWriteResult(int result) {
  const std::string_view text = WriteResultText(result);
  if (!text.empty()) m_wnd->MessageBox(text, res::kAppName);
}

// ------------------------------------------------------------------------ the refresh

void Regulation::RefreshThread(platform::Worker& self) {
  if (m_linkIsTcp.load() != 0 && m_slot.IsIdle() && m_active.load() == 1) RefreshFromDevice();
  self.Sleep(std::chrono::milliseconds(kRefreshPeriodMs));
}

void Regulation::RefreshFromDevice() {
  if (!m_slot.IsIdle() || m_enabled.load() == 0 || m_modbus == nullptr) return;
  const unsigned generation = m_reads.Generation();
  if (generation != m_valuesGeneration) {
    // The link has ended since the last read: the controls were emptied, and the values read
    // before are neither shown again nor taken as shown, so that the first reads over the new
    // link show every value, unchanged or not.
    m_valueRead = {};
    m_shownValues.fill(kShowNext);
    m_valuesGeneration = generation;
  }
  const std::size_t first = m_refreshPhase == 0 ? 0 : 2;
  std::array<std::uint8_t, 6> data{};
  // 792 reactive mode, 793 (not used), 794 active mode; or 135 and 136.
  const int result = m_refreshPhase == 0 ? m_modbus->ReadHoldingRegisters(792, 3, data.data())
                                         : m_modbus->ReadHoldingRegisters(135, 2, data.data());
  CountRead(m_analogPage, result == 0);
  m_refreshPhase = static_cast<std::int8_t>(m_refreshPhase + 1 > 1 ? 0 : m_refreshPhase + 1);
  if (result != 0) return;
  m_reads.Show(generation, [&] {
    m_readValues[first] = WordAt(data.data(), 0);
    m_readValues[first + 1] = WordAt(data.data(), first == 0 ? 2 : 1);
    m_valueRead[first] = m_valueRead[first + 1] = true;
    if (m_focusValid.load() == 0) return;
    m_focusValid.store(0);
    Display();
  });
}

void Regulation::OnLinkChanged(const LinkState& link) {
  EnableControls(link.up ? 1 : 0, link.tcp ? 1 : 0);
  if (!link.Ended()) return;
  m_reads.End([&] {
    for (const Shown& control : kShownControls) {
      EmptyReadControl(*m_wnd, control.id, control.isCombo);
    }
  });
}

void Regulation::Display() {
  const int focused = m_focusedCtrlId.load();
  for (std::size_t k = 0; k < kShown; ++k) {
    const std::uint16_t value = m_readValues[k];
    if (!m_valueRead[k] || value == m_shownValues[k]) continue;
    // A value that arrives while the engineer is in its control is taken as shown: it comes
    // up again with the next reset of the cache.
    m_shownValues[k] = value;
    const Shown& control = kShownControls[k];
    if (focused == control.id) continue;
    if (control.isCombo) {
      m_wnd->ComboSetSel(control.id, static_cast<std::int16_t>(value));
    } else {
      m_wnd->SetText(control.id, FormatTenths(value));
    }
  }
  const std::int16_t n = m_displayCount;
  m_displayCount = static_cast<std::int16_t>(n + 1);
  if (n > kDisplaysBeforeReset) {
    m_displayCount = 0;
    m_shownValues.fill(kShowNext);
  }
}
