// The settings page's calibration: the reference calibration of one measured quantity, the
// resets of its coefficients, and the timer-driven calibration of the inverter's phase voltages
// and currents. The page keeps its own copy of every coefficient it writes and computes new
// ones from it.

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "comm/modbus_master.h"
#include "pages/control/calibration_math.h"
#include "pages/control/direct_sequence.h"
#include "pages/control/page_refresh.h"
#include "pages/control/setting_page.h"
#include "pages/control/setting_result_text.h"
#include "res/app_strings.h"
#include "res/setting_page_template.h"

namespace sp = res::setting_page;
using calibration::kUnity;

std::int16_t g_calTicks = 0;

namespace {

using namespace std::chrono_literals;

// The items of combo 1228 in order: the register that shows the quantity and the register of
// its coefficient.
struct ReferenceQuantity {
  std::uint16_t measured;
  std::uint16_t coefficient;
};
constexpr std::array<ReferenceQuantity, 11> kReferenceQuantities = {{
    {101, 948},  // grid voltage A
    {102, 949},
    {103, 950},
    {104, 960},  // output current A
    {105, 961},
    {106, 962},
    {133, 963},  // positive bus voltage
    {134, 964},  // negative bus voltage
    {142, 965},  // DC voltage
    {143, 966},  // DC current
    {161, 967},  // DC inductor current
}};
// Choosing one of these (the phase voltages and currents) counts toward the run buttons.
constexpr int kPhaseQuantities = 6;
constexpr int kRunButtonsAfter = 3;

// Every coefficient register, which the initialisation resets.
constexpr std::uint16_t kFirstCoefficient = 948;
constexpr std::size_t kCoefficients = 20;
// The inverter's coefficients of phase A; B and C follow. Their slot in the page's copy is the
// register - 940.
constexpr std::uint16_t kInverterVoltageCoefficient = 951;
constexpr std::uint16_t kInverterCurrentCoefficient = 954;
constexpr int kInverterSlotOffset = 940;

// Registers 101-103 phase voltages, 104-106 phase currents (0.1 V, 0.1 A) ...
constexpr std::uint16_t kPhaseBlock = 101;
constexpr std::uint16_t kPhaseRegisters = 6;
// ... and the currents that the current run compares them with.
constexpr std::uint16_t kComparedCurrents = 155;
// Close enough: 1.5 V, 0.2 A.
constexpr std::uint16_t kVoltageTolerance = 15;
constexpr std::uint16_t kCurrentTolerance = 2;

// The thread lets a press settle before it starts; the pauses after each write.
constexpr auto kInitSettle = 100ms;
constexpr auto kInitPause = 100ms;
constexpr auto kInitVoltagePause = 500ms;
constexpr auto kInitCurrentPause = 800ms;

constexpr char kInitParametersFailedText[] = "校准参数初始化失败！";
constexpr char kInitFailedText[] = "初始化失败!";
constexpr char kInitDoneText[] = "初始化完成!";
constexpr char kRunDoneText[] = "校准完成!";
constexpr char kRunFailedText[] = "校准失败!";
// A run needs a reference to compare with; a page that has not read it yet has none.
constexpr char kNoRatedVoltageText[] = "额定电压未知，无法校准！";
constexpr char kNoReferenceCurrentText[] = "参考电流无效，无法校准！";

}  // namespace

// ------------------------------------------------------------------ reference calibration

void Setting::OnCbnSelchangeReferenceQuantity() {
  m_wnd->Enable(sp::kActual, true);
  const int k = m_wnd->ComboGetSel(sp::kReference);
  // Text typed into the box's edit part names no quantity: the choice stays as it was.
  if (k < 0 || k >= static_cast<int>(kReferenceQuantities.size())) return;
  SelectCalibrationItem(k);
}

void Setting::SelectCalibrationItem(int k) {
  m_calItem.store(k);
  m_measureRegister.store(kReferenceQuantities[static_cast<std::size_t>(k)].measured);
  if (k < kPhaseQuantities) ++m_calSelectCount;
  if (m_calSelectCount.load() >= kRunButtonsAfter) EnableRunButtons();
}

void Setting::OnBnClickedResetCalibration() {
  const int k = m_calItem.load();
  if (!m_slot.QueueWrite(kReferenceQuantities[static_cast<std::size_t>(k)].coefficient, kUnity,
                         *m_wnd)) {
    return;
  }
  m_calCoefficients[static_cast<std::size_t>(k)].store(kUnity);
}

void Setting::OnBnClickedConfirmCalibration() {
  PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  if (!claim) {
    m_wnd->MessageBox(kBusyText, res::kAppName);
    return;
  }
  const auto k = static_cast<std::size_t>(m_calItem.load());
  bool actualIsNumber = false;
  bool shownIsNumber = false;
  const int actual = m_wnd->GetInt(sp::kActual, &actualIsNumber);
  const int shown = m_wnd->GetInt(sp::kShown, &shownIsNumber);
  const std::optional<std::uint16_t> coefficient =
      actualIsNumber && shownIsNumber
          ? calibration::ReferenceCoefficient(actual, shown, m_calCoefficients[k].load())
          : std::nullopt;
  if (!coefficient) {
    // No number, nothing shown yet (0), or a gain its register cannot hold: nothing is written
    // that the converter would take for a coefficient.
    claim.Release();
    m_wnd->MessageBox(kSettingLimitText, res::kAppName);
    return;
  }
  m_calCoefficients[k].store(*coefficient);
  m_slot.Queue(std::move(claim), kReferenceQuantities[k].coefficient, *coefficient);
}

// ------------------------------------------------------------------ initialisations

void Setting::OnBnClickedInitCalibration() {
  if (m_calibrationThread) m_calibrationThread->Wake();
}

void Setting::CalibrationInitThread(platform::Worker& self) {
  if (!self.WaitWake() || !self.Sleep(kInitSettle)) return;
  InitCalibrationParameters(self);
}

void Setting::InitCalibrationParameters(platform::Worker& self) {
  // The slot is held for all twenty writes: the refresh and the page's commands wait meanwhile.
  PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  if (!claim) {
    m_wnd->MessageBox(kBusyText, res::kAppName);
    return;
  }
  m_wnd->Enable(sp::kInitCalibration, false);
  for (std::atomic<std::uint16_t>& c : m_calCoefficients) c.store(kUnity);
  std::array<RegisterWrite, kCoefficients> writes{};
  for (std::size_t i = 0; i < kCoefficients; ++i) {
    writes[i] = {static_cast<std::uint16_t>(kFirstCoefficient + i), kUnity};
  }
  const bool done =
      WriteInTurn(claim, Writer(), writes, kInitPause,
                  [&self](std::chrono::milliseconds pause) { return self.Sleep(pause); });
  if (self.StopRequested()) return;
  if (!done) {
    // 1217 stays disabled until the page's controls are next enabled.
    m_wnd->MessageBox(kInitParametersFailedText, res::kAppName);
    return;
  }
  claim.Release();
  SelectCalibrationItem(m_calItem.load());
  m_wnd->Enable(sp::kInitCalibration, m_enabled.load() != 0);
  m_wnd->MessageBox(kInitDoneText, res::kAppName);
}

void Setting::OnBnClickedInitInverterVoltage() {
  InitInverterCoefficients(kInverterVoltageCoefficient, sp::kInitVoltage, kInitVoltagePause);
}

void Setting::OnBnClickedInitInverterCurrent() {
  InitInverterCoefficients(kInverterCurrentCoefficient, sp::kInitCurrent, kInitCurrentPause);
}

void Setting::InitInverterCoefficients(std::uint16_t firstRegister, int button,
                                       std::chrono::milliseconds pause) {
  PendingCommandSlot::Claim claim = ClaimForDirectCommand();
  if (!claim) return;
  m_wnd->Enable(button, false);
  std::array<RegisterWrite, 3> writes{};
  for (std::size_t phase = 0; phase < writes.size(); ++phase) {
    const auto reg = static_cast<std::uint16_t>(firstRegister + phase);
    m_calCoefficients[static_cast<std::size_t>(reg - kInverterSlotOffset)].store(kUnity);
    writes[phase] = {reg, kUnity};
  }
  const bool done = WriteInTurn(claim, Writer(), writes, pause);
  claim.Release();
  SelectCalibrationItem(m_calItem.load());
  m_wnd->Enable(button, m_enabled.load() != 0);
  m_refreshEnabled.store(1);
  m_wnd->MessageBox(done ? kInitDoneText : kInitFailedText, res::kAppName);
}

// ------------------------------------------------------------------ inverter calibration runs

void Setting::OnBnClickedCalibrateInverterVoltage() {
  StartCalibrationRun(kVoltageCalibrationTimer);
}

void Setting::OnBnClickedCalibrateInverterCurrent() {
  StartCalibrationRun(kCurrentCalibrationTimer);
}

void Setting::EnableRunButtons() {
  if (m_enabled.load() == 0 || m_calRun.load() != 0) return;
  m_wnd->Enable(sp::kCalibrateVoltage, true);
  m_wnd->Enable(sp::kCalibrateCurrent, true);
}

void Setting::StartCalibrationRun(int timer) {
  // One run at a time, whatever the buttons say.
  if (m_calRun.load() != 0) return;
  const bool voltage = timer == kVoltageCalibrationTimer;
  const int reference = voltage ? m_ratedVoltage.load() : m_referenceCurrent.load();
  if (reference <= 0) {
    // Unknown until the refresh has read it; a current against a negative one means nothing.
    m_wnd->MessageBox(voltage ? kNoRatedVoltageText : kNoReferenceCurrentText, res::kAppName);
    return;
  }
  m_calReference = static_cast<std::uint16_t>(reference);
  g_calTicks = 0;
  m_refreshEnabled.store(0);
  m_calRun.store(timer);
  m_wnd->SetTimer(timer, m_calPeriodMs);
  m_wnd->Enable(sp::kCalibrateVoltage, false);
  m_wnd->Enable(sp::kCalibrateCurrent, false);
}

void Setting::EndCalibrationRun(bool done) {
  m_wnd->KillTimer(kVoltageCalibrationTimer);
  m_wnd->KillTimer(kCurrentCalibrationTimer);
  m_calRun.store(0);
  g_calTicks = 0;
  // A failed run keeps its steps: run again, the corrections go on growing from there.
  if (done) m_calStep = {};
  EnableRunButtons();
  m_refreshEnabled.store(1);
  m_wnd->MessageBox(done ? kRunDoneText : kRunFailedText, res::kAppName);
}

PendingCommandSlot::Claim Setting::BeginCalibrationTick() {
  if (g_calTicks >= kCalibrationSteps) {
    EndCalibrationRun(false);
    return {};
  }
  ++g_calTicks;
  // A tick that finds the slot taken, or reads no phases, neither corrects nor judges: old
  // readings would correct what has been corrected already.
  PendingCommandSlot::Claim claim = m_slot.TryClaim(PendingCommandSlot::kDirect);
  std::array<std::uint8_t, 2 * kPhaseRegisters> data{};
  if (!claim || m_modbus == nullptr ||
      m_modbus->ReadHoldingRegisters(kPhaseBlock, kPhaseRegisters, data.data()) != 0) {
    return {};
  }
  m_phaseValues = data;
  return claim;
}

void Setting::CalibrateInverterVoltageStep(std::uint16_t reference) {
  PendingCommandSlot::Claim claim = BeginCalibrationTick();
  if (!claim) return;
  std::array<std::uint16_t, 3> voltages{};
  std::array<std::uint16_t, 3> deviations{};
  for (std::size_t k = 0; k < 3; ++k) {
    voltages[k] = WordAt(m_phaseValues.data(), k);
    deviations[k] = calibration::Deviation(voltages[k], reference);
  }
  const int phase = calibration::WorstPhase(deviations);
  const auto p = static_cast<std::size_t>(phase);
  if (deviations[p] > kVoltageTolerance) {
    CorrectPhase(claim, reference, voltages[p], kInverterVoltageCoefficient, phase);
    return;
  }
  claim.Release();
  EndCalibrationRun(true);
}

void Setting::CalibrateInverterCurrentStep(std::uint16_t reference) {
  PendingCommandSlot::Claim claim = BeginCalibrationTick();
  std::array<std::uint8_t, 6> compared{};
  if (!claim || m_modbus->ReadHoldingRegisters(kComparedCurrents, 3, compared.data()) != 0) {
    return;
  }
  std::array<std::uint16_t, 3> currents{};
  std::array<std::uint16_t, 3> deviations{};
  for (std::size_t k = 0; k < 3; ++k) {
    currents[k] = WordAt(m_phaseValues.data(), 3 + k);
    deviations[k] =
        calibration::Deviation(currents[k], static_cast<std::int16_t>(WordAt(compared.data(), k)));
  }
  // Phase A decides: close to its compared current and to the reference, the run is done.
  if (std::max(deviations[0], calibration::Deviation(currents[0], reference)) <=
      kCurrentTolerance) {
    claim.Release();
    EndCalibrationRun(true);
    return;
  }
  const int phase = calibration::WorstPhase(deviations);
  const auto p = static_cast<std::size_t>(phase);
  if (deviations[p] > kCurrentTolerance) {
    CorrectPhase(claim, reference, currents[p], kInverterCurrentCoefficient, phase);
  }
}

void Setting::CorrectPhase(PendingCommandSlot::Claim& claim, std::uint16_t reference,
                           std::uint16_t measured, std::uint16_t firstRegister, int phase) {
  // The step grows while the same phase stays the worst, and starts again for the others.
  for (std::size_t k = 0; k < m_calStep.size(); ++k) {
    m_calStep[k] = static_cast<int>(k) == phase ? static_cast<std::uint16_t>(m_calStep[k] + 1) : 0;
  }
  const auto reg = static_cast<std::uint16_t>(firstRegister + phase);
  if (!WriteRegisterNow(claim, reference, measured, reg,
                        m_calStep[static_cast<std::size_t>(phase)])) {
    // Readings that far from the reference are no calibration's to correct.
    claim.Release();
    EndCalibrationRun(false);
  }
}

bool Setting::WriteRegisterNow(PendingCommandSlot::Claim& claim, std::uint16_t reference,
                               std::uint16_t measured, std::uint16_t reg, std::uint16_t step) {
  std::atomic<std::uint16_t>& copy =
      m_calCoefficients[static_cast<std::size_t>(reg - kInverterSlotOffset)];
  const std::optional<std::uint16_t> corrected =
      calibration::CorrectedCoefficient(reference, measured, copy.load(), step);
  if (!corrected) return false;
  copy.store(*corrected);
  // The answer is not judged: the next tick's reading tells whether the correction took.
  claim.Write(Writer(), reg, *corrected);
  return true;
}
