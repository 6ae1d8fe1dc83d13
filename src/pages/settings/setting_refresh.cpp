// The settings page's refresh: one small read per pass in a cycle of ten steps, shown without
// touching the control that the engineer is in.

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "comm/modbus_master.h"
#include "pages/link_read_guard.h"
#include "pages/page_refresh.h"
#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_page.h"
#include "pages/settings/setting_values.h"
#include "res/setting_page_template.h"

namespace sp = res::setting_page;
namespace sc = setting_controls;

namespace {

constexpr int kLastStep = Setting::kRefreshSteps - 1;  // reads no setting
constexpr std::uint16_t kMostRegisters = 53;
constexpr int kBatteryParameters = 7;

struct Registers {
  std::uint16_t start;
  std::uint16_t count;
};

// What each step reads; the first step reads the chosen calibration quantity.
Registers StepRegisters(int step, std::uint16_t measureRegister) {
  switch (step) {
    case 0:
      return {measureRegister, 1};
    case 1:
      return {748, 1};  // voltage level
    case 2:
    case 6:
      return {135, 1};  // active-power setpoint
    case 3:
      return {101, 6};  // phase voltages and currents
    case 4:
      return {325, 7};
    case 5:
      return {748, kMostRegisters};  // 748 to 800
    case 7:
      return {808, kBatteryParameters};
    default:
      return {700, 2};  // serial number
  }
}

int NextStep(int step) {
  return step >= kLastStep ? 0 : step + 1;
}

}  // namespace

struct Setting::StepRead {
  Registers registers{};
  std::array<std::uint16_t, kMostRegisters> words{};
  // Of the calibration reading that the first step takes.
  unsigned readingGeneration = 0;

  // The value of register `reg` in this read.
  std::uint16_t At(int reg) const { return words[static_cast<std::size_t>(reg - registers.start)]; }
  bool Holds(int reg) const {
    return reg >= registers.start && reg < registers.start + registers.count;
  }
};

void Setting::RefreshThread(platform::Worker& self) {
  if (m_linkIsTcp.load() != 0 && m_slot.IsIdle() && m_active.load() == 1 &&
      m_refreshEnabled.load() == 1) {
    RefreshFromDevice();
  }
  CountUnlockPass();
  self.Sleep(std::chrono::milliseconds(m_refreshPeriodMs.load()));
}

void Setting::CountUnlockPass() {
  int count = m_unlockCounter.load();
  if (count <= -1) return;
  const bool linkDown = m_tcpConnected.load() == 0 && m_comOpen.load() == 0;
  const bool ends = count + 1 > kUnlockPasses || linkDown;
  // A code typed meanwhile on the UI thread decides: its value is not overwritten.
  if (!m_unlockCounter.compare_exchange_strong(count, ends ? -1 : count + 1) || !ends) return;
  // The converter ends the unlock of its protected parameters by itself, and tells so by
  // refusing a protected write (the password time-out). Nothing is hidden or locked here: the
  // groups stay as they are (the link's end hides them), and the page is painted anew, whole.
  m_wnd->Repaint();
}

void Setting::RefreshFromDevice() {
  if ((m_tcpConnected.load() == 0 && m_comOpen.load() == 0) || m_active.load() == 0) return;
  const int step = m_refreshStep.load();
  // A read over a link that ends before it is shown shows nothing.
  const unsigned generation = m_reads.Generation();
  StepRead read;
  {
    const PendingCommandSlot::Claim claim = m_slot.TryClaim(PendingCommandSlot::kRefreshing);
    if (!claim || m_refreshEnabled.load() != 1 || m_modbus == nullptr) {
      m_refreshStep.store(NextStep(step));
      return;
    }
    // The calibration waits for the converter's coefficients: they are read at the first pass
    // after the copy was forgotten, then once a cycle until a read-back succeeds (a converter
    // that refuses or drops the read costs the other steps one failed read a cycle, not one a
    // pass).
    const unsigned copy = m_copyGeneration.load();
    if (CoefficientCopyDue() && (step == kLastStep || m_copyTriedGeneration != copy)) {
      m_copyTriedGeneration = copy;
      ReadBackCoefficients();
    }
    if (step == kLastStep) {
      m_refreshStep.store(NextStep(step));
      return;
    }
    const CalibrationReading reading = CalibrationReadingToTake();
    read.registers = StepRegisters(step, reading.reg);
    read.readingGeneration = reading.generation;
    std::array<std::uint8_t, 2 * kMostRegisters> data{};
    const int result =
        m_modbus->ReadHoldingRegisters(read.registers.start, read.registers.count, data.data());
    CountRead(m_analogPage, result == 0);
    if (result != 0) {
      m_refreshStep.store(NextStep(step));
      return;
    }
    for (std::size_t k = 0; k < read.registers.count; ++k) read.words[k] = WordAt(data.data(), k);
    const bool current = m_reads.Show(generation, [&] { ProcessStep(step, read); });
    if (!current) {
      m_refreshStep.store(NextStep(step));
      return;
    }
  }
  if (m_focusValid.load() != 0 || m_focusedParentValid.load() != 0) {
    m_reads.Show(generation, [&] { ShowStep(step, read); });
  }
  m_refreshStep.store(NextStep(step));
}

void Setting::OnLinkChanged(const LinkState& link) {
  m_tcpConnected.store(link.tcpConnected ? 1 : 0);
  m_comOpen.store(link.comOpen ? 1 : 0);
  EnableControls(link.up, link.tcp);
  // No link is up any more (a remake under way is none's end): the next one may reach another
  // converter, so the page is locked again as at start. The unlock counter ends at its next
  // pass.
  if (!link.up && !link.remaking) HideGroups();
  if (!link.Ended()) return;
  m_reads.End([&] {
    m_ratedVoltage.store(0);
    m_referenceCurrent.store(0);
    for (const sc::SettingControl& s : sc::kSettingCtrlIds) {
      EmptyReadControl(*m_wnd, s.id, s.isCombo);
    }
    for (const int id : {sp::kRatedVoltage, sp::kReferenceCurrent, sp::kActivePower,
                         sp::kBatteryValue, sp::kSerial}) {
      m_wnd->SetText(id, "");
    }
    for (int k = 0; k < 3; ++k) {
      m_wnd->SetText(sp::kVoltageA + k, "");
      m_wnd->SetText(sp::kCurrentA + k, "");
    }
    // The reading of the calibration quantity goes too, and a confirm has none to compute from.
    ForgetCalibrationReading();
  });
}

void Setting::ProcessStep(int step, const StepRead& read) {
  switch (step) {
    case 1:
      // A level without an item keeps the voltage known before.
      if (const std::optional<std::int16_t> u = RatedVoltageOfLevel(read.At(748))) {
        m_ratedVoltage.store(*u);
      }
      break;
    case 2:
      m_referenceCurrent.store(
          ReferenceCurrentOf(static_cast<std::int16_t>(read.At(135)), m_ratedVoltage.load())
              .value_or(0));
      break;
    case 3:
      // Shown at once, whether or not the focus is known: nobody types into these.
      for (int k = 0; k < 3; ++k) {
        m_wnd->SetText(sp::kVoltageA + k, FormatSigned(read.At(101 + k)));
        m_wnd->SetText(sp::kCurrentA + k, FormatSigned(read.At(104 + k)));
      }
      break;
    default:
      if (step >= 4) {
        std::copy_n(read.words.begin(), read.registers.count, m_settingsBlock.begin());
      }
      break;
  }
}

bool Setting::HasFocus(int id, bool isCombo) const {
  // The edit part of a combo box holds the focus for it: the combo is the focus's parent.
  return isCombo ? m_focusedParentId.load() == id : m_focusedCtrlId.load() == id;
}

void Setting::ShowStep(int step, const StepRead& read) {
  // Each control is left alone while it holds the focus.
  auto showText = [&](int id, const std::string& text) {
    if (!HasFocus(id, false)) m_wnd->SetText(id, text);
  };
  switch (step) {
    case 0:
      ShowCalibrationReading(read.readingGeneration, read.words[0]);
      break;
    case 1:
      showText(sp::kRatedVoltage, std::to_string(m_ratedVoltage.load()));
      break;
    case 2: {
      // Empty while the current cannot be known (the rated voltage not yet read).
      const std::optional<std::int16_t> current =
          ReferenceCurrentOf(static_cast<std::int16_t>(read.At(135)), m_ratedVoltage.load());
      m_wnd->SetText(sp::kReferenceCurrent, current ? std::to_string(*current) : std::string());
      break;
    }
    case 4:
    case 5:
      for (const sc::SettingControl& s : sc::kSettingCtrlIds) {
        if (!read.Holds(s.reg) || HasFocus(s.id, s.isCombo)) continue;
        if (s.isCombo) {
          // A value without an item leaves the box without a selection.
          m_wnd->ComboSetSel(s.id, static_cast<std::int16_t>(read.At(s.reg)));
        } else {
          m_wnd->SetText(s.id, FormatSigned(read.At(s.reg)));
        }
      }
      break;
    case 6:
      showText(sp::kActivePower, FormatTenths(read.At(135)));
      break;
    case 7: {
      // Without a chosen parameter no register is shown: a neighbour's value would mislead.
      const int k = m_wnd->ComboGetSel(sp::kBatteryParam);
      const bool chosen = k >= 0 && k < kBatteryParameters;
      showText(sp::kBatteryValue, chosen ? FormatTenths(read.words[k]) : std::string());
      break;
    }
    case 8:
      showText(sp::kSerial, SerialNumberText(read.At(700), read.At(701)));
      break;
    default:
      break;
  }
}
