// The settings page's one-register commands: the setting combos, the run commands and the
// factory functions. Each is handed to the write worker through the page's slot, which reports
// the result; the factory functions that destroy something are confirmed first.

#include <algorithm>
#include <array>
#include <string_view>

#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_page.h"
#include "res/app_strings.h"
#include "res/setting_page_template.h"

namespace sp = res::setting_page;
namespace sc = setting_controls;

namespace {

enum class Confirmation {
  None,
  ClearData,     // a warning, then OK or Cancel
  FactoryReset,  // a warning only: the reset cannot be called off
  ClearFlags,    // OK or Cancel
};

// Each button writes 1 to its register.
struct CommandButton {
  int id;
  int reg;
  Confirmation confirmation;
};
constexpr std::array<CommandButton, 11> kCommandButtons = {{
    {sp::kRestart, 657, Confirmation::None},
    {sp::kSaveFactory, 704, Confirmation::None},
    {sp::kClearData, 705, Confirmation::ClearData},
    {sp::kFactoryReset, 333, Confirmation::FactoryReset},
    {sp::kClearFlags, 702, Confirmation::ClearFlags},
    {sp::kPowerOn, 650, Confirmation::None},
    {sp::kPowerOff, 651, Confirmation::None},
    {sp::kGridTied, 653, Confirmation::None},
    {sp::kOffGrid, 654, Confirmation::None},
    {sp::kClearFault, 652, Confirmation::None},
    {sp::kDcSoftStartFlag, 656, Confirmation::None},
}};

constexpr char kClearDataWarning[] =
    "Warning: You will clear the data record of the monitoring system!";
constexpr char kClearDataQuestion[] = "警告：该操作会清除机器的所有记录数据！";
constexpr char kFactoryResetWarning[] = "Warning this will perform a factory reset!";
constexpr char kClearFlagsQuestion[] = "警告：该操作会恢复机器到初始状态！";

// The program's own question, owned by its main window: true for OK.
bool Ask(ui::Window& page, std::string_view question) {
  return page.Top().MessageBox(question, res::kAppName, ui::Buttons::OkCancel) == ui::Answer::Ok;
}

bool Confirmed(ui::Window& page, Confirmation confirmation) {
  switch (confirmation) {
    case Confirmation::ClearData:
      page.MessageBox(kClearDataWarning, res::kAppName);
      return Ask(page, kClearDataQuestion);
    case Confirmation::FactoryReset:
      page.MessageBox(kFactoryResetWarning, res::kAppName);
      return true;
    case Confirmation::ClearFlags:
      return Ask(page, kClearFlagsQuestion);
    case Confirmation::None:
      break;
  }
  return true;
}

}  // namespace

bool Setting::OnBnClickedCommand(int id) {
  const auto button = std::find_if(kCommandButtons.begin(), kCommandButtons.end(),
                                   [id](const CommandButton& b) { return b.id == id; });
  if (button == kCommandButtons.end()) return false;
  if (Confirmed(*m_wnd, button->confirmation)) QueueCommand(button->reg, 1);
  return true;
}

void Setting::OnCbnSelchangeSetting(int id) {
  const auto setting =
      std::find_if(sc::kSettingCtrlIds.begin(), sc::kSettingCtrlIds.end(),
                   [id](const sc::SettingControl& s) { return s.isCombo && s.id == id; });
  if (setting == sc::kSettingCtrlIds.end()) return;
  // A box without a selection (its edit part allows that) has no value to send.
  const int index = m_wnd->ComboGetSel(id);
  if (index >= 0) QueueCommand(setting->reg, index);
}
