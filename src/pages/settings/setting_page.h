#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "pages/direct_sequence.h"
#include "pages/focus_after_enter.h"
#include "pages/link_read_guard.h"
#include "pages/pending_command_slot.h"
#include "pages/live/analog_page.h"
#include "pages/tab_page.h"
#include "platform/thread/worker.h"
#include "res/setting_page_template.h"

namespace comm {
class ModbusMaster;
}

// The "PCS_Set " page (tab 3, template 130): device settings behind access codes, factory
// functions, calibration.
//
// Most of the page is hidden until an access code is typed (setting_access.cpp). Enter in one of
// its edits commits the typed value (setting_commits.cpp): most as a write queued in the page's
// pending-command slot, which the write worker performs and reports with a box (success
// included), so that the slot stays taken until the engineer closes it; the access code's
// unlock and the serial number are written at once. The refresh thread reads the settings back,
// one small read per pass in a cycle of ten steps (setting_refresh.cpp), leaving alone the
// control that the engineer is in.
//
// Its buttons and setting combos (setting_commands.cpp) queue one register each; the aging mode
// and the calibration mode (setting_modes.cpp) write their two registers at once; the
// test-parameter preset and the inverter initialisations hand their longer sequences to the
// sequence worker, so that the window goes on painting through their pauses; the calibration
// (setting_calibration.cpp) scales coefficients by a measured value, resets them, and runs the
// timer-driven inverter calibration.
class Setting : public TabPage {
 public:
  // The page's own timers: one moves the focus off an edit a moment after Enter; the other two
  // drive the inverter calibration, one step a tick, of the phase voltages and currents.
  static constexpr int kFocusAwayTimer = 1;
  static constexpr int kVoltageCalibrationTimer = 5;
  static constexpr int kCurrentCalibrationTimer = 6;
  static constexpr int kCalibrationPeriodMs = 1000;
  // A run makes at most this many corrections; the tick after them ends an unfinished run.
  static constexpr int kCalibrationSteps = 21;
  // How far (in percent) a run trusts a phase reading from its reference, and lets a
  // coefficient move from where the run found it.
  static constexpr int kRunBoundPercent = 20;
  // The page's copy of the coefficients: the eleven reference quantities, then the inverter's
  // voltage and current of phases A, B, C (registers 951 to 956, slot = register - 940).
  static constexpr int kCoefficientSlots = 17;
  static constexpr int kRefreshPeriodMs = 950;
  // Passes of the refresh after a full unlock until the counter ends (about 96 s).
  static constexpr int kUnlockPasses = 100;
  static constexpr int kRefreshSteps = 10;

  Setting();
  ~Setting() override;
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

  void Create(ui::Backend& backend, ui::Window& host);

  // Called at start with (false, true) and after every link change with (link up, link mode).
  // Enables or disables every control of the three groups (visibility is not touched).
  void EnableControls(bool enable, bool linkIsTcp);
  // Show or hide a group's controls; they never change what is enabled.
  void ShowSettingsGroup(bool show);
  void ShowCommandGroup(bool show);
  void ShowCalibrationGroup(bool show);
  // The write worker, the refresh thread, the calibration-initialisation thread and the
  // sequence worker; StopWorkers stops and joins them and ends a calibration run.
  void StartWorkers();
  void StopWorkers();

  // --- ui::Handler (UI thread)
  void OnCommand(int id, ui::Notify code, int item) override;
  // The key filter: Esc is swallowed; Enter commits the focused edit, moves the focus to the
  // label 1112 after the edit's pause and lets the key go on to the main dialog.
  bool OnKey(ui::Key key) override;
  void OnTimer(int id) override;

  // The typed access code: shows the groups of its level (UI thread).
  void CheckPassword();
  // Button 1111: shows the access-code entry in its place.
  void OnBnClickedPassword();

  // --- Calibration (UI thread unless said otherwise).
  void OnCbnSelchangeReferenceQuantity();
  // Queues 1000 for the chosen quantity's coefficient.
  void OnBnClickedResetCalibration();
  // Queues the chosen quantity's coefficient scaled by the actual over the shown value.
  void OnBnClickedConfirmCalibration();
  // Wakes the calibration-initialisation thread.
  void OnBnClickedInitCalibration();
  // Start a run of timer 5 (phase voltages against the rated voltage) or 6 (phase currents).
  void OnBnClickedCalibrateInverterVoltage();
  void OnBnClickedCalibrateInverterCurrent();
  // Write 1000 to the three inverter voltage (951-953) or current (954-956) coefficients, on
  // the sequence worker.
  void OnBnClickedInitInverterVoltage();
  void OnBnClickedInitInverterCurrent();
  // The calibration-initialisation thread's pass: waits for a press of 1217, then writes 1000
  // to all twenty coefficient registers while it holds the slot.
  void CalibrationInitThread(platform::Worker& self);
  // The page's copy of the coefficients no longer tells what the converter holds (a link has
  // been made, the calibration group shown, or a coefficient written without an answer): the
  // commands that compute a coefficient from it refuse until the refresh has read the
  // converter's coefficients back. Any thread.
  void ForgetCoefficientCopy();
  // One tick of a run.
  void CalibrateInverterVoltageStep(std::uint16_t reference);
  void CalibrateInverterCurrentStep(std::uint16_t reference);

  // --- One-off commands (UI thread): the two modes write at once, the preset on the sequence
  // worker.
  void OnBnClickedAgingMode();
  void OnBnClickedCalibrationMode();
  void OnBnClickedOneKeyTestParameters();

  // One pass of each thread.
  void WriteWorker(platform::Worker& self);
  void RefreshThread(platform::Worker& self);
  // One step of the refresh cycle.
  void RefreshFromDevice();

  // The refresh's pause between passes; tests shorten it to run the cycle quickly.
  void SetRefreshPeriod(std::chrono::milliseconds period) { m_refreshPeriodMs = period.count(); }
  // The period of the calibration timers, for tests likewise (UI thread).
  void SetCalibrationPeriod(std::chrono::milliseconds period) {
    m_calPeriodMs = static_cast<int>(period.count());
  }

  // The refresh may read; a command that writes directly clears it while it runs.
  std::atomic<std::uint8_t> m_refreshEnabled{1};
  // The page's copies of the main dialog's link flags, taken at every change of the link: the
  // COM port is a link as TCP is, and a full unlock runs its time over either.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  PendingCommandSlot m_slot;
  // Step of the refresh cycle, 0 to 9 (9 reads nothing); not reset between passes.
  std::atomic<int> m_refreshStep{0};
  // -1 while no full unlock runs; 0 after one, counted up by the refresh passes.
  std::atomic<int> m_unlockCounter{-1};
  // The page's copy of the link mode (1 Modbus TCP, the refresh may read).
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The first argument of the last EnableControls.
  std::atomic<std::uint8_t> m_enabled{0};
  // The information page's measurement image; nothing in this page reads it.
  Analog::RegisterImage* m_analogImage = nullptr;
  std::atomic<int> m_active{0};
  Analog* m_analogPage = nullptr;
  comm::ModbusMaster* m_modbus = nullptr;
  // The control with the keyboard focus, and its parent (a combo box whose edit has the focus),
  // published by the main dialog every 10 ms.
  std::atomic<int> m_focusedCtrlId{0};
  std::atomic<std::uint8_t> m_focusValid{0};
  std::atomic<int> m_focusedParentId{0};
  std::atomic<std::uint8_t> m_focusedParentValid{0};
  // Rated line voltage (0.1 V) from the voltage level, 0 until known; the phase current
  // (0.1 A) that the active-power setpoint means at it, 0 while it cannot be known. Written by
  // the refresh, read by the calibration; unknown again when the link ends.
  std::atomic<std::int16_t> m_ratedVoltage{0};
  std::atomic<std::int16_t> m_referenceCurrent{0};
  // The measurement register of the chosen calibration quantity, which the refresh's first
  // step shows in 1232; register 101 until a quantity is chosen. Set with the reading's
  // generation (under m_readingMutex).
  std::atomic<std::uint16_t> m_measureRegister{101};

  // --- Calibration. The UI thread and the calibration-initialisation thread share these.
  // How often one of the quantities 0-5 was chosen; from 3 on the run buttons are enabled.
  std::atomic<int> m_calSelectCount{0};
  // The chosen reference quantity, the index of combo 1228.
  std::atomic<int> m_calItem{0};
  // The coefficients as the converter holds them, as far as this page knows (1000 = a gain of
  // 1.0): read back from the converter by the refresh after every showing of the calibration
  // group, every link that comes up and every write of a coefficient that got no answer, and
  // moved by every write of a coefficient that the converter accepted, whoever made it. Nothing
  // is computed from it until that read-back has succeeded (ForgetCoefficientCopy).
  std::array<std::atomic<std::uint16_t>, kCoefficientSlots> m_calCoefficients;
  // The timer of the run in progress (5 or 6), 0 between runs.
  std::atomic<int> m_calRun{0};

 protected:
  // The page's copies of the flags and its controls follow the link. While no link can bring
  // the settings (no link up, or the COM port, over which the refresh reads nothing), every
  // control that the refresh fills shows nothing, the rated voltage and the reference current
  // are unknown again, and a read begun before is not shown: they come back only from a read
  // over a link that is up. What the engineer chose or typed for a command (the access code, the
  // battery parameter and the calibration quantity chosen, the measured value) stays.
  void OnLinkChanged(const LinkState& link) override;
  // A link that comes up may lead to a converter whose coefficients someone else changed.
  void OnLinkMade() override { ForgetCoefficientCopy(); }

 private:
  // What a refresh step shows once its read came in.
  struct StepRead;
  // The register that the refresh's first step reads for 1232, and the generation of the
  // reading it gives.
  struct CalibrationReading {
    std::uint16_t reg;
    unsigned generation;
  };

  // Writes one register; a write of a coefficient makes the shown reading stale and moves the
  // page's copy, or leaves it unknown, as its result says (NoteCoefficientWriteResult).
  PendingCommandSlot::Writer Writer();
  void QueueCommand(int reg, int value);
  // Enter in an edit: the commits, each with the pause before the focus moves on (ms).
  int CommitEnter(int editId);
  void CommitScaled(int editId, int reg, double scale, double nudge);
  void CommitBatteryParameter();
  void CommitSerialNumber();
  void UnlockProtectedParameters();
  void ReportWriteResult(int result);

  // Setting combos and one-register buttons: false when `id` is none of them.
  void OnCbnSelchangeSetting(int id);
  bool OnBnClickedCommand(int id);

  // Calibration.
  void SelectCalibrationItem(int k);
  // The reading shown in 1232: the refresh takes one for the chosen quantity's register and
  // shows it only while no choice and no coefficient write came after it began; a confirm uses
  // only such a reading.
  CalibrationReading CalibrationReadingToTake();
  void ShowCalibrationReading(unsigned generation, std::uint16_t value);
  void ForgetCalibrationReading();
  void NoteCoefficientWritten(std::uint16_t reg, std::uint16_t value);
  // What a write of coefficient register `reg` with `value` leaves of the copy, by the master's
  // `result`: taken (0), it moves the copy; refused (an exception), nothing; without an answer
  // (negative), the copy is unknown until it has been read back.
  void NoteCoefficientWriteResult(std::uint16_t reg, std::uint16_t value, int result);
  // A read-back has succeeded since the copy was last forgotten.
  bool CoefficientCopyKnown() const;
  // The copy waits for a read-back, and the calibration group that needs it is shown.
  bool CoefficientCopyDue() const;
  // One read of the twenty coefficient registers into the copy, while the refresh holds the
  // slot.
  void ReadBackCoefficients();
  // The quantity whose coefficient the reference calibration's buttons write: the item chosen
  // in 1228. None while the box holds typed text, which names no quantity.
  std::optional<std::size_t> ChosenQuantity() const;
  // Enables the two run buttons unless a run is in progress or the link is down.
  void EnableRunButtons();
  void StartCalibrationRun(int timer);
  void EndCalibrationRun(bool done);
  // Ends the run as failed after writing back the coefficients it wrote as it found them;
  // `claim` holds the slot, or is empty when the tick has none.
  void FailCalibrationRun(PendingCommandSlot::Claim claim);
  // The start of every tick of a run: ends a run that has made its steps; otherwise counts the
  // tick, claims the slot and reads the phases. An empty claim when the tick does nothing more.
  PendingCommandSlot::Claim BeginCalibrationTick();
  // Corrects the coefficient of `phase` (register firstRegister + phase), whose reading is
  // `measured`; a phase reading far from the reference, a correction beyond the run's bound or
  // beyond what its register can hold, or one whose write got no answer ends the run as failed.
  void CorrectPhase(PendingCommandSlot::Claim claim, std::uint16_t reference,
                    std::uint16_t measured, std::uint16_t firstRegister, int phase);
  // One correction of a run while `claim` holds the slot; false when the run cannot go on: the
  // corrected coefficient is beyond the run's bound or what its register can hold (nothing
  // written), or its write got no answer.
  bool WriteRegisterNow(PendingCommandSlot::Claim& claim, std::uint16_t reference,
                        std::uint16_t measured, std::uint16_t reg, std::uint16_t step);
  void InitCalibrationParameters(platform::Worker& self);
  void InitInverterCoefficients(std::uint16_t firstRegister, std::chrono::milliseconds pause);

  // The preset and the inverter initialisations: pause the refresh, claim the slot, and hand
  // `writes` to the sequence worker, which pauses `pause` after each and tells `doneText` or
  // `failedText`; the sequence buttons stay disabled meanwhile.
  void RunSequence(std::span<const RegisterWrite> writes, std::chrono::milliseconds pause,
                   std::string_view doneText, std::string_view failedText, bool reselectItem);
  // The sequence buttons back as the link has them.
  void EndSequence();
  // Enables `id` if the link is up (and it is no sequence button while a sequence runs).
  void EnableWithTheLink(int id);

  // One-off commands: pauses the refresh and claims the slot; tells the engineer and resumes
  // the refresh when it stays taken (an empty claim then).
  PendingCommandSlot::Claim ClaimForDirectCommand();

  // One pass of the unlock counter: after a hundred passes, or at a pass with no link up, it
  // ends and the page is repainted.
  void CountUnlockPass();
  // Every group hidden, the "Password" button in their place (UI thread).
  void HideGroups();
  void ProcessStep(int step, const StepRead& read);
  void ShowStep(int step, const StepRead& read);
  bool HasFocus(int id, bool isCombo) const;

  std::unique_ptr<platform::Worker> m_writeThread;
  std::unique_ptr<platform::Worker> m_refreshThread;
  std::unique_ptr<platform::Worker> m_calibrationThread;
  // After m_slot: a sequence left at the end gives its claim back before the slot goes.
  std::unique_ptr<DirectJobWorker> m_sequenceThread;
  std::atomic<long long> m_refreshPeriodMs{kRefreshPeriodMs};

  // The refresh shows a read, and the end of the link empties what it showed, one at a time.
  LinkReadGuard m_reads;

  // The link state of the controls, and a sequence that holds its buttons disabled meanwhile:
  // EnableControls and the end of a sequence run on different threads.
  std::mutex m_enableMutex;
  bool m_sequenceRunning = false;

  // The reading in 1232: raised by every choice of a quantity and every coefficient write; the
  // shown reading counts only while it is of the current generation.
  std::mutex m_readingMutex;
  unsigned m_readingGeneration = 0;
  bool m_readingShown = false;

  // The calibration-initialisation thread's work: an initialisation asked for by 1217.
  std::atomic<bool> m_initRequested{false};
  // The copy of the coefficients is known while the generation of its last good read-back is
  // the current one; forgetting the copy starts a new generation, so that a read-back under way
  // meanwhile does not count.
  std::atomic<unsigned> m_copyGeneration{1};
  std::atomic<unsigned> m_copyReadGeneration{0};
  std::atomic<bool> m_calibrationShown{false};

  // Refresh thread only: the registers of the last settings read (steps 4 to 8), first
  // register at index 0; a step overwrites as many as it read.
  std::array<std::uint16_t, 53> m_settingsBlock{};
  // Refresh thread only: the generation of the copy whose read-back was last tried.
  unsigned m_copyTriedGeneration = 0;

  // UI thread only.
  FocusAfterEnter m_focusAway{kFocusAwayTimer, res::setting_page::kPasswordLabel};
  int m_calPeriodMs = kCalibrationPeriodMs;
  // The run's reference (rated voltage or reference current), taken as it starts.
  std::uint16_t m_calReference = 0;
  // The step of each phase, A, B, C: grows by one on every consecutive tick that corrects the
  // phase.
  std::array<std::uint16_t, 3> m_calStep{};
  // The run's coefficient registers (A, B, C from this one), what they held as the run
  // started, and which of them the run has written.
  std::uint16_t m_runFirstRegister = 0;
  std::array<std::uint16_t, 3> m_runStart{};
  std::array<bool, 3> m_runWrote{};
  // Registers 101 to 106 as received (big-endian) by the last good phase read of a run.
  std::array<std::uint8_t, 12> m_phaseValues{};
};

// Ticks of the running inverter calibration, shared by the voltage and the current run; 0
// between runs. UI thread only.
extern std::int16_t g_calTicks;
