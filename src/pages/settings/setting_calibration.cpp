// The settings page's calibration: the reference calibration of one measured quantity, the
// resets of its coefficients, and the timer-driven calibration of the inverter's phase voltages
// and currents. The page keeps a copy of the coefficients, read back from the converter, moved
// by every write of one that the converter takes and unknown again after one that got no
// answer, and computes new ones from it only once it has been read back; no coefficient beyond
// its bound is ever computed and written.

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "comm/modbus_master.h"
#include "pages/settings/calibration_math.h"
#include "pages/direct_sequence.h"
#include "pages/page_refresh.h"
#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_page.h"
#include "pages/settings/setting_result_text.h"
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

// The inverter's coefficients of phase A; B and C follow. Their slot in the page's copy is the
// register - 940.
constexpr std::uint16_t kInverterVoltageCoefficient = 951;
constexpr std::uint16_t kInverterCurrentCoefficient = 954;
constexpr int kInverterSlotOffset = 940;
constexpr int kInverterCoefficients = 6;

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
// Text typed into 1228 names no quantity whose coefficient a button could write.
constexpr char kChooseQuantityText[] = "请先选择校准项！";
// Nothing is computed from a copy of the coefficients that was not read from the converter.
constexpr char kCoefficientsUnreadText[] = "校准系数未读取，无法校准！";

// The slot of the page's copy that holds the coefficient of register `reg`, if any: the eleven
// reference quantities first, then the inverter's six.
std::optional<std::size_t> CopySlotOf(std::uint16_t reg) {
  for (std::size_t k = 0; k < kReferenceQuantities.size(); ++k) {
    if (kReferenceQuantities[k].coefficient == reg) return k;
  }
  if (reg >= kInverterVoltageCoefficient &&
      reg < kInverterVoltageCoefficient + kInverterCoefficients) {
    return static_cast<std::size_t>(reg - kInverterSlotOffset);
  }
  return std::nullopt;
}

}  // namespace

// ------------------------------------------------------------------ the copy and the reading

void Setting::NoteCoefficientWritten(std::uint16_t reg, std::uint16_t value) {
  if (const std::optional<std::size_t> slot = CopySlotOf(reg))
    m_calCoefficients[*slot].store(value);
}

void Setting::NoteCoefficientWriteResult(std::uint16_t reg, std::uint16_t value, int result) {
  if (result == 0) {
    NoteCoefficientWritten(reg, value);
  } else if (result < 0) {
    // No answer: the converter may have carried the write out or not, so the copy no longer
    // tells what it holds until it has been read back. A refusal (an exception) changed
    // nothing.
    ForgetCoefficientCopy();
  }
}

Setting::CalibrationReading Setting::CalibrationReadingToTake() {
  std::lock_guard lock(m_readingMutex);
  return {m_measureRegister.load(), m_readingGeneration};
}

void Setting::ShowCalibrationReading(unsigned generation, std::uint16_t value) {
  std::lock_guard lock(m_readingMutex);
  // A choice or a coefficient write since the read began: the reading tells nothing any more.
  if (generation != m_readingGeneration || HasFocus(sp::kShown, false)) return;
  m_wnd->SetText(sp::kShown, FormatSigned(value));
  m_readingShown = true;
}

void Setting::ForgetCalibrationReading() {
  std::lock_guard lock(m_readingMutex);
  ++m_readingGeneration;
  m_readingShown = false;
  m_wnd->SetText(sp::kShown, "");
}

void Setting::ForgetCoefficientCopy() {
  m_copyGeneration.fetch_add(1);
}

bool Setting::CoefficientCopyKnown() const {
  return m_copyReadGeneration.load() == m_copyGeneration.load();
}

bool Setting::CoefficientCopyDue() const {
  return !CoefficientCopyKnown() && m_calibrationShown.load();
}

void Setting::ReadBackCoefficients() {
  // Taken before the read: a copy forgotten meanwhile asks for the next one.
  const unsigned generation = m_copyGeneration.load();
  std::array<std::uint8_t, 2 * calibration::kCoefficientRegisters> data{};
  const int result = m_modbus->ReadHoldingRegisters(
      calibration::kFirstCoefficientRegister, calibration::kCoefficientRegisters, data.data());
  CountRead(m_analogPage, result == 0);
  // Without an answer the copy stays unknown, and the next cycle asks again.
  if (result != 0) return;
  for (std::uint16_t k = 0; k < calibration::kCoefficientRegisters; ++k) {
    NoteCoefficientWritten(static_cast<std::uint16_t>(calibration::kFirstCoefficientRegister + k),
                           WordAt(data.data(), k));
  }
  m_copyReadGeneration.store(generation);
}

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
  {
    std::lock_guard lock(m_readingMutex);
    m_measureRegister.store(kReferenceQuantities[static_cast<std::size_t>(k)].measured);
  }
  // What 1232 showed was another quantity's, or read before an initialisation.
  ForgetCalibrationReading();
  if (k < kPhaseQuantities) ++m_calSelectCount;
  if (m_calSelectCount.load() >= kRunButtonsAfter) EnableRunButtons();
}

std::optional<std::size_t> Setting::ChosenQuantity() const {
  // The box's selection is the engineer's last choice (the program never sets it after start);
  // typed text leaves it without one.
  const int k = m_wnd->ComboGetSel(sp::kReference);
  if (k < 0 || k != m_calItem.load()) return std::nullopt;
  return static_cast<std::size_t>(k);
}

void Setting::OnBnClickedResetCalibration() {
  const std::optional<std::size_t> k = ChosenQuantity();
  if (!k) {
    m_wnd->MessageBox(kChooseQuantityText, res::kAppName);
    return;
  }
  // 1000 whatever the copy says. The copy moves when the converter has taken the write.
  m_slot.QueueWrite(kReferenceQuantities[*k].coefficient, kUnity, *m_wnd);
}

void Setting::OnBnClickedConfirmCalibration() {
  const std::optional<std::size_t> chosen = ChosenQuantity();
  if (!chosen) {
    m_wnd->MessageBox(kChooseQuantityText, res::kAppName);
    return;
  }
  if (!CoefficientCopyKnown()) {
    m_wnd->MessageBox(kCoefficientsUnreadText, res::kAppName);
    return;
  }
  PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  if (!claim) {
    m_wnd->MessageBox(kBusyText, res::kAppName);
    return;
  }
  const std::size_t k = *chosen;
  bool actualIsNumber = false;
  bool shownIsNumber = false;
  const int actual = m_wnd->GetInt(sp::kActual, &actualIsNumber);
  int shown = 0;
  {
    // Only a reading of the chosen quantity taken since its coefficient was last written.
    std::lock_guard lock(m_readingMutex);
    if (m_readingShown) shown = m_wnd->GetInt(sp::kShown, &shownIsNumber);
  }
  if (!actualIsNumber || !shownIsNumber) {
    // No number typed, or no reading yet: nothing to compute from.
    claim.Release();
    m_wnd->MessageBox(kSettingLimitText, res::kAppName);
    return;
  }
  const std::optional<std::uint16_t> coefficient =
      calibration::ReferenceCoefficient(actual, shown, m_calCoefficients[k].load());
  if (!coefficient || !calibration::WithinBound(*coefficient)) {
    // A measured value or a reading of 0, a copy of 0, or a gain no sensor has: the converter
    // would take it for a coefficient and misread the quantity from then on.
    claim.Release();
    m_wnd->MessageBox(kRunFailedText, res::kAppName);
    return;
  }
  // The copy moves when the converter has taken the write.
  m_slot.Queue(std::move(claim), kReferenceQuantities[k].coefficient, *coefficient);
}

// ------------------------------------------------------------------ initialisations

void Setting::OnBnClickedInitCalibration() {
  if (!m_calibrationThread) return;
  m_initRequested.store(true);
  m_calibrationThread->Wake();
}

void Setting::CalibrationInitThread(platform::Worker& self) {
  if (!m_initRequested.load() && !self.WaitWake()) return;
  if (!m_initRequested.exchange(false) || !self.Sleep(kInitSettle)) return;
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
  // The copy follows each write the converter takes.
  std::array<RegisterWrite, calibration::kCoefficientRegisters> writes{};
  for (std::size_t i = 0; i < writes.size(); ++i) {
    writes[i] = {static_cast<std::uint16_t>(calibration::kFirstCoefficientRegister + i), kUnity};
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
  EnableWithTheLink(sp::kInitCalibration);
  m_wnd->MessageBox(kInitDoneText, res::kAppName);
}

void Setting::OnBnClickedInitInverterVoltage() {
  InitInverterCoefficients(kInverterVoltageCoefficient, kInitVoltagePause);
}

void Setting::OnBnClickedInitInverterCurrent() {
  InitInverterCoefficients(kInverterCurrentCoefficient, kInitCurrentPause);
}

void Setting::InitInverterCoefficients(std::uint16_t firstRegister,
                                       std::chrono::milliseconds pause) {
  std::array<RegisterWrite, 3> writes{};
  for (std::size_t phase = 0; phase < writes.size(); ++phase) {
    writes[phase] = {static_cast<std::uint16_t>(firstRegister + phase), kUnity};
  }
  RunSequence(writes, pause, kInitDoneText, kInitFailedText, true);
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
  // The corrections, and what a failed run puts back, come from the copy.
  if (!CoefficientCopyKnown()) {
    m_wnd->MessageBox(kCoefficientsUnreadText, res::kAppName);
    return;
  }
  m_calReference = static_cast<std::uint16_t>(reference);
  // What a failed run puts back.
  m_runFirstRegister = voltage ? kInverterVoltageCoefficient : kInverterCurrentCoefficient;
  for (std::size_t k = 0; k < m_runStart.size(); ++k) {
    m_runStart[k] = m_calCoefficients[m_runFirstRegister + k - kInverterSlotOffset].load();
  }
  m_runWrote = {};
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

void Setting::FailCalibrationRun(PendingCommandSlot::Claim claim) {
  const bool wrote = std::find(m_runWrote.begin(), m_runWrote.end(), true) != m_runWrote.end();
  if (wrote && !claim) claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  const PendingCommandSlot::Writer write = Writer();
  for (std::size_t k = 0; k < m_runWrote.size(); ++k) {
    if (!m_runWrote[k]) continue;
    const auto reg = static_cast<std::uint16_t>(m_runFirstRegister + k);
    // A coefficient left where a failed run took it would falsify the phase from now on. With
    // the slot held elsewhere it is written anyway, leaving the slot's fields to their holder:
    // the master keeps the transactions apart.
    if (claim) {
      claim.Write(write, reg, m_runStart[k]);
    } else {
      write(reg, m_runStart[k]);
    }
  }
  m_runWrote = {};
  claim.Release();
  EndCalibrationRun(false);
}

PendingCommandSlot::Claim Setting::BeginCalibrationTick() {
  if (g_calTicks >= kCalibrationSteps) {
    FailCalibrationRun({});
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
    CorrectPhase(std::move(claim), reference, voltages[p], kInverterVoltageCoefficient, phase);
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
    CorrectPhase(std::move(claim), reference, currents[p], kInverterCurrentCoefficient, phase);
  }
}

void Setting::CorrectPhase(PendingCommandSlot::Claim claim, std::uint16_t reference,
                           std::uint16_t measured, std::uint16_t firstRegister, int phase) {
  // A phase that reads 0 (its output stopped) or this far from the reference is no phase to
  // calibrate against it: a correction would only drive its coefficient off.
  if (!calibration::WithinPercent(measured, reference, kRunBoundPercent)) {
    FailCalibrationRun(std::move(claim));
    return;
  }
  // The step grows while the same phase stays the worst, and starts again for the others.
  for (std::size_t k = 0; k < m_calStep.size(); ++k) {
    m_calStep[k] = static_cast<int>(k) == phase ? static_cast<std::uint16_t>(m_calStep[k] + 1) : 0;
  }
  const auto reg = static_cast<std::uint16_t>(firstRegister + phase);
  if (!WriteRegisterNow(claim, reference, measured, reg,
                        m_calStep[static_cast<std::size_t>(phase)])) {
    FailCalibrationRun(std::move(claim));
  }
}

bool Setting::WriteRegisterNow(PendingCommandSlot::Claim& claim, std::uint16_t reference,
                               std::uint16_t measured, std::uint16_t reg, std::uint16_t step) {
  const auto phase = static_cast<std::size_t>(reg - m_runFirstRegister);
  const std::optional<std::uint16_t> corrected = calibration::CorrectedCoefficient(
      reference, measured,
      m_calCoefficients[static_cast<std::size_t>(reg - kInverterSlotOffset)].load(), step);
  // No further from where the run found it than a reading may be from its reference, and no
  // gain that no inverter has.
  if (!corrected || !calibration::WithinPercent(*corrected, m_runStart[phase], kRunBoundPercent) ||
      !calibration::WithinBound(*corrected)) {
    return false;
  }
  m_runWrote[phase] = true;
  // A refusal is not judged: the copy stays, and the next tick's reading tells that nothing
  // changed. Without an answer the copy is unknown, and no further step can be computed from it.
  return claim.Write(Writer(), reg, *corrected) >= 0;
}
