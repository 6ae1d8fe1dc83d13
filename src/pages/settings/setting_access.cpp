// The settings page's access codes: the three groups they show and the unlock of the
// converter's protected parameters.

#include <string>

#include "pages/settings/access_code.h"
#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_page.h"
#include "res/app_strings.h"

namespace sp = res::setting_page;
namespace sc = setting_controls;

namespace {

constexpr char kPasswordErrorText[] = "Password Error!";
constexpr char kUnlockFailedText[] = "Communication busy, PassWord Send Error！";

}  // namespace

void Setting::ShowSettingsGroup(bool show) {
  for (const int id : sc::kPasswordEntry) m_wnd->Show(id, show);
  // The button that opens the entry stands in its place while the group is hidden.
  m_wnd->Show(sp::kPasswordButton, !show);
  for (const int id : sc::kSettings) m_wnd->Show(id, show);
}

void Setting::ShowCommandGroup(bool show) {
  for (const int id : sc::kCommands) m_wnd->Show(id, show);
}

void Setting::ShowCalibrationGroup(bool show) {
  for (const int id : sc::kAlwaysOff) m_wnd->Show(id, false);
  for (const int id : sc::kCalibration) m_wnd->Show(id, show);
  // Shown, it works from the coefficients that the converter holds now: whoever had the
  // converter meanwhile may have changed them.
  if (show) ForgetCoefficientCopy();
  m_calibrationShown.store(show);
}

void Setting::OnBnClickedPassword() {
  m_wnd->Show(sp::kPasswordButton, false);
  m_wnd->Show(sp::kPasswordLabel, true);
  m_wnd->Show(sp::kPassword, true);
  // The code is typed next: the button that had the focus is gone.
  m_wnd->SetFocus(sp::kPassword);
}

void Setting::CheckPassword() {
  const std::string code = m_wnd->GetText(sp::kPassword);
  m_wnd->SetText(sp::kPassword, "");
  const AccessLevel level = AccessLevelOf(code);
  if (level == AccessLevel::Full) {
    UnlockProtectedParameters();
    return;
  }
  // A level never hides what an earlier code showed.
  switch (level) {
    case AccessLevel::Settings:
      ShowSettingsGroup(true);
      break;
    case AccessLevel::Commands:
      ShowSettingsGroup(true);
      ShowCommandGroup(true);
      break;
    case AccessLevel::None:
      HideGroups();
      m_unlockCounter.store(-1);
      m_wnd->MessageBox(kPasswordErrorText, res::kAppName);
      break;
    case AccessLevel::Full:
      break;
  }
}

void Setting::HideGroups() {
  ShowSettingsGroup(false);
  ShowCommandGroup(false);
  ShowCalibrationGroup(false);
}

void Setting::UnlockProtectedParameters() {
  // Only the slot claimed here is given back: the refresh or the worker may hold it.
  PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  if (!claim) {
    m_wnd->MessageBox(kBusyText, res::kAppName);
    return;
  }
  const PendingCommandSlot::Writer write = Writer();
  if (claim.Write(write, kUnlockRegisterHigh, kUnlockValueHigh) != 0 ||
      claim.Write(write, kUnlockRegisterLow, kUnlockValueLow) != 0) {
    m_wnd->MessageBox(kUnlockFailedText, res::kAppName);
    return;
  }
  m_unlockCounter.store(0);
  ShowSettingsGroup(true);
  ShowCommandGroup(true);
  ShowCalibrationGroup(true);
}
