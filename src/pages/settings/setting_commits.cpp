// The settings page's key filter: what Enter commits in each of its edits.

#include <optional>
#include <string>

#include "pages/focus_after_enter.h"
#include "pages/settings/setting_page.h"
#include "pages/settings/setting_result_text.h"
#include "pages/settings/setting_values.h"
#include "pages/typed_number.h"
#include "res/app_strings.h"
#include "res/setting_page_template.h"

namespace sp = res::setting_page;

namespace {

// Typed numbers are moved this far from zero before the cut, so that 12.99997 commits 13.
constexpr double kRoundingNudge = 0.00005;
// The battery parameters, 808 to 814, in the order of the items of combo 1040.
constexpr int kFirstBatteryRegister = 808;
constexpr int kBatteryParameters = 7;
// After most commits the edit keeps the focus for the usual pause; after these only briefly.
constexpr int kUsualPauseMs = FocusAfterEnter::kPauseMs;
constexpr int kBriefPauseMs = 80;

constexpr char kChooseBatteryParamText[] = "请先选择电池参数！";
constexpr char kSerialBusyText[] = "通讯忙，稍后再试！";
constexpr char kSerialFailedText[] = "通讯忙，序列号发送失败！";
constexpr char kSerialDoneText[] = "发送完成!";

}  // namespace

bool Setting::OnKey(ui::Key key) {
  if (key == ui::Key::Escape) return true;
  const int id = FocusAfterEnter::FocusedControl(*m_wnd);
  // The edit keeps the focus for the pause of its commit: until then the refresh leaves it
  // alone.
  m_focusAway.Entered(*m_wnd, id, CommitEnter(id));
  // The main dialog hears the key next (and swallows it).
  return false;
}

void Setting::OnTimer(int id) {
  if (m_focusAway.OnTimer(*m_wnd, id)) return;
  // A tick of a run that has ended meanwhile does nothing.
  if (id != m_calRun.load()) return;
  if (id == kVoltageCalibrationTimer) CalibrateInverterVoltageStep(m_calReference);
  if (id == kCurrentCalibrationTimer) CalibrateInverterCurrentStep(m_calReference);
}

int Setting::CommitEnter(int editId) {
  switch (editId) {
    case sp::kEmsTimeout:
      CommitScaled(editId, 327, 1.0, kRoundingNudge);
      return kUsualPauseMs;
    case sp::kBmsTimeout:
      CommitScaled(editId, 329, 1.0, kRoundingNudge);
      return kBriefPauseMs;
    case sp::kPassword:
      CheckPassword();
      return kUsualPauseMs;
    case sp::kBatteryValue:
      CommitBatteryParameter();
      return kBriefPauseMs;
    case sp::kActivePower:
      CommitScaled(editId, 135, 10.0, 0.0);
      return kBriefPauseMs;
    case sp::kSerial:
      CommitSerialNumber();
      return kBriefPauseMs;
    default:
      return 0;
  }
}

void Setting::CommitScaled(int editId, int reg, double scale, double nudge) {
  const std::string text = m_wnd->GetText(editId);
  // Nothing typed: nothing to write, and nothing to tell.
  if (IsBlankEntry(text)) return;
  // A typo is no number; a number too large for the register would reach the converter, as its
  // low 16 bits, as another number altogether. Neither is written.
  const std::optional<int> value = TypedRegisterValue(text, scale, nudge);
  if (!value) {
    m_wnd->MessageBox(kSettingLimitText, res::kAppName);
    return;
  }
  QueueCommand(reg, *value);
}

void Setting::CommitBatteryParameter() {
  const int k = m_wnd->ComboGetSel(sp::kBatteryParam);
  if (k < 0 || k >= kBatteryParameters) {
    // Text typed into the combo names no parameter: there is no register to write.
    m_wnd->MessageBox(kChooseBatteryParamText, res::kAppName);
    return;
  }
  CommitScaled(sp::kBatteryValue, kFirstBatteryRegister + k, 10.0, kRoundingNudge);
}

void Setting::CommitSerialNumber() {
  const std::string text = m_wnd->GetText(sp::kSerial);
  if (IsBlankEntry(text)) return;
  m_wnd->Enable(sp::kSerial, false);
  m_refreshEnabled.store(0);
  const std::optional<SerialNumberParts> parts = SplitSerialNumber(text);
  bool done = false;
  if (!parts) {
    // No number, or one that registers 700 and 701 could not give back as typed.
    m_wnd->MessageBox(kSettingLimitText, res::kAppName);
  } else if (PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
             !claim) {
    m_wnd->MessageBox(kSerialBusyText, res::kAppName);
  } else {
    const PendingCommandSlot::Writer write = Writer();
    done = claim.Write(write, 700, parts->high) == 0 && claim.Write(write, 701, parts->low) == 0;
    if (!done) m_wnd->MessageBox(kSerialFailedText, res::kAppName);
  }
  // The claim has ended here: the slot is free before the engineer is told of success.
  m_refreshEnabled.store(1);
  if (done) m_wnd->MessageBox(kSerialDoneText, res::kAppName);
  // Unless the link went down meanwhile.
  m_wnd->Enable(sp::kSerial, m_enabled.load() != 0);
}
