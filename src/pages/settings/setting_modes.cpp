// The settings page's one-off commands that write a short sequence: the aging mode, the
// calibration mode and the test-parameter preset, and the sequence worker that the preset and
// the inverter initialisations hand their writes and pauses to. Each pauses the page's refresh
// and holds the slot for its whole sequence, so that nothing of the page comes between its
// writes.

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/settings/access_code.h"
#include "pages/direct_sequence.h"
#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_page.h"
#include "res/app_strings.h"

namespace {

using namespace std::chrono_literals;

// The converter's mode command register.
constexpr std::uint16_t kModeRegister = 149;
constexpr RegisterWrite kAgingMode[] = {{kModeRegister, 95}, {kModeRegister, 17}};
// The calibration mode is opened with the first half of the full access code.
constexpr RegisterWrite kCalibrationMode[] = {{kModeRegister, kUnlockValueHigh},
                                              {kModeRegister, 2011}};
// Interface "网口", BMS protocol "沃太", no EMS or BMS time-out, the battery parameters (0.1
// units), then two registers the page does not show.
constexpr RegisterWrite kTestParameters[] = {
    {325, 1},   {330, 1},   {327, 0},    {329, 0},    {808, 7500}, {809, 7500}, {810, 0},
    {811, 900}, {812, 900}, {813, 2000}, {814, 7500}, {786, 35},   {793, 0},
};
constexpr auto kTestParameterPause = 100ms;

constexpr char kWriteFailedText[] = "参数下设失败!";
constexpr char kAgingDoneText[] = "已进入老化模式";
constexpr char kCalibrationModeDoneText[] = "已进入校准模式";
constexpr char kTestParametersDoneText[] = "设置完成!";

}  // namespace

PendingCommandSlot::Claim Setting::ClaimForDirectCommand() {
  m_refreshEnabled.store(0);
  PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  if (!claim) {
    // Writing anyway would overwrite a command queued by someone else.
    m_refreshEnabled.store(1);
    m_wnd->MessageBox(kBusyText, res::kAppName);
  }
  return claim;
}

namespace {

// Writes `writes` in turn for one of the commands and tells the engineer how it went; nothing
// when the slot stayed taken (the engineer has been told that instead).
void RunOneOff(Setting& page, PendingCommandSlot::Claim claim,
               const PendingCommandSlot::Writer& write, std::span<const RegisterWrite> writes,
               std::string_view doneText) {
  if (!claim) return;
  const bool done = WriteInTurn(claim, write, writes, 0ms);
  claim.Release();
  page.m_refreshEnabled.store(1);
  page.Wnd().MessageBox(done ? doneText : kWriteFailedText, res::kAppName);
}

}  // namespace

void Setting::OnBnClickedAgingMode() {
  RunOneOff(*this, ClaimForDirectCommand(), Writer(), kAgingMode, kAgingDoneText);
}

void Setting::OnBnClickedCalibrationMode() {
  RunOneOff(*this, ClaimForDirectCommand(), Writer(), kCalibrationMode, kCalibrationModeDoneText);
}

void Setting::OnBnClickedOneKeyTestParameters() {
  RunSequence(kTestParameters, kTestParameterPause, kTestParametersDoneText, kWriteFailedText,
              false);
}

void Setting::RunSequence(std::span<const RegisterWrite> writes, std::chrono::milliseconds pause,
                          std::string_view doneText, std::string_view failedText,
                          bool reselectItem) {
  // Disabled while one runs: a second press cannot start one again.
  {
    std::lock_guard lock(m_enableMutex);
    m_sequenceRunning = true;
    for (const int id : setting_controls::kSequenceButtons) m_wnd->Enable(id, false);
  }
  PendingCommandSlot::Claim claim = ClaimForDirectCommand();
  if (!claim || !m_sequenceThread) {
    EndSequence();
    return;
  }
  // The window goes on painting through the writes and their pauses.
  const bool posted = m_sequenceThread->Post(
      std::move(claim),
      [this, writes = std::vector<RegisterWrite>(writes.begin(), writes.end()), pause,
       done = std::string(doneText), failed = std::string(failedText),
       reselectItem](PendingCommandSlot::Claim& sequence, platform::Worker& self) {
        const bool written =
            WriteInTurn(sequence, Writer(), writes, pause,
                        [&self](std::chrono::milliseconds p) { return self.Sleep(p); });
        if (self.StopRequested()) return;  // the program is closing
        sequence.Release();
        if (reselectItem) SelectCalibrationItem(m_calItem.load());
        m_refreshEnabled.store(1);
        // The sequence ends with its box: until the engineer has closed it, its buttons stay
        // disabled, as they would behind a box of the UI thread.
        m_wnd->MessageBox(written ? done : failed, res::kAppName);
        EndSequence();
      });
  if (!posted) {
    // The worker still holds an earlier sequence that has not started: this one is dropped,
    // its claim given back.
    m_refreshEnabled.store(1);
    EndSequence();
  }
}

void Setting::EndSequence() {
  std::lock_guard lock(m_enableMutex);
  m_sequenceRunning = false;
  // Unless the link went down meanwhile.
  for (const int id : setting_controls::kSequenceButtons) m_wnd->Enable(id, m_enabled.load() != 0);
}
