#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "pages/control/focus_after_enter.h"
#include "pages/control/pending_command_slot.h"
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
class Setting : public TabPage {
 public:
  // The page's own timer: moves the focus off an edit a moment after Enter.
  static constexpr int kFocusAwayTimer = 1;
  static constexpr int kRefreshPeriodMs = 950;
  // Passes of the refresh after a full unlock until the counter ends (about 96 s).
  static constexpr int kUnlockPasses = 100;
  static constexpr int kRefreshSteps = 10;

  Setting() = default;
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
  // The write worker and the refresh thread; StopWorkers stops and joins both.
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

  // One pass of each thread.
  void WriteWorker(platform::Worker& self);
  void RefreshThread(platform::Worker& self);
  // One step of the refresh cycle.
  void RefreshFromDevice();

  // The refresh's pause between passes; tests shorten it to run the cycle quickly.
  void SetRefreshPeriod(std::chrono::milliseconds period) { m_refreshPeriodMs = period.count(); }

  // The refresh may read; a command that writes directly clears it while it runs.
  std::atomic<std::uint8_t> m_refreshEnabled{1};
  // The page's copies of the main dialog's link flags (copied after each TCP connect or
  // disconnect).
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
  // the refresh, read by the calibration.
  std::atomic<std::int16_t> m_ratedVoltage{0};
  std::atomic<std::int16_t> m_referenceCurrent{0};
  // The measurement register of the chosen calibration quantity, which the refresh's first
  // step shows in 1232; register 101 until a quantity is chosen.
  std::atomic<std::uint16_t> m_measureRegister{101};

 private:
  // What a refresh step shows once its read came in.
  struct StepRead;

  PendingCommandSlot::Writer Writer();
  void QueueCommand(int reg, int value);
  // Enter in an edit: the commits, each with the pause before the focus moves on (ms).
  int CommitEnter(int editId);
  void CommitScaled(int editId, int reg, double scale, double nudge);
  void CommitBatteryParameter();
  void CommitSerialNumber();
  void UnlockProtectedParameters();
  void ReportWriteResult(int result);

  void CountUnlockPass();
  void ProcessStep(int step, const StepRead& read);
  void ShowStep(int step, const StepRead& read);
  bool HasFocus(int id, bool isCombo) const;

  std::unique_ptr<platform::Worker> m_writeThread;
  std::unique_ptr<platform::Worker> m_refreshThread;
  std::atomic<long long> m_refreshPeriodMs{kRefreshPeriodMs};

  // Refresh thread only: the registers of the last settings read (steps 4 to 8), first
  // register at index 0; a step overwrites as many as it read.
  std::array<std::uint16_t, 53> m_settingsBlock{};

  // UI thread only.
  FocusAfterEnter m_focusAway{kFocusAwayTimer, res::setting_page::kPasswordLabel};
};
