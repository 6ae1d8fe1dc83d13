/*
 * Builds the firmware update page's dialog template from the ids in update_page_template.h. A
 * group box holds ten device rows, each an address field beside a check box. The remaining
 * controls follow it in a fixed list: the server address and password fields, the firmware chooser
 * and path, the progress bar, the log and the clear button.
 */
#include "res/update_page_template.h"

#include <string>

#include "res/dialog_builder.h"
#include "res/page_templates.h"

namespace res {

using ui::Control;
using ui::ControlKind;
namespace style = ui::style;

ui::DialogTemplate UpdatePageTemplate() {
  using namespace update_page;
  // The dialog is larger than the tab that shows it: everything sits in its upper left part,
  // which the tab shows whole.
  std::vector<ui::ControlTemplate> controls = {
      Control(kDeviceGroup, ControlKind::GroupBox, {7, 7, 196, 204}, "1-Device IP"),
  };
  for (int n = 0; n < kRows; ++n) {
    // Rows are 18 units apart from y 21, so row 0 sits at 21 and row 9 at 21 + 18 * 9 = 183.
    const int y = 21 + 18 * n;
    controls.push_back(Control(kDeviceIp[n], ControlKind::IpAddress, {15, y, 100, 13}));
    // The box sits 2 units lower so its 10-high box lines up with the 13-high field; its labels
    // run "Device1" to "Device10" because the text uses n + 1.
    controls.push_back(Control(kDeviceBox[n], ControlKind::CheckBox, {124, y + 2, 60, 10},
                               "Device" + std::to_string(n + 1), style::Disabled));
  }
  const std::vector<ui::ControlTemplate> rest = {
      Control(kCheckAll, ControlKind::CheckBox, {15, 218, 70, 10}, "2-Check All"),
      Control(ui::kNoId, ControlKind::Static, {214, 12, 40, 8}, "Server IP"),
      Control(kServerIp, ControlKind::IpAddress, {258, 10, 100, 13}),
      Control(kCreateServer, ControlKind::Button, {366, 9, 70, 15}, "3-Create Server",
              style::Hidden),
      Control(ui::kNoId, ControlKind::Static, {214, 33, 40, 8}, "4-Passwd"),
      Control(kPassword, ControlKind::Edit, {258, 31, 100, 13}, "",
              style::Password | style::Border),
      Control(kSendPassword, ControlKind::Button, {366, 30, 70, 15}, "5-Send password",
              style::Hidden),
      Control(kChooseFirmware, ControlKind::Button, {214, 52, 70, 15}, "Choose firmware",
              style::Disabled),
      Control(kFirmwarePath, ControlKind::Edit, {290, 53, 196, 13}, "",
              style::ReadOnly | style::Border),
      Control(kUpdateNow, ControlKind::Button, {214, 73, 70, 15}, "6-Update Now",
              style::Hidden | style::Disabled),
      Control(kProgress, ControlKind::Progress, {290, 75, 196, 10}, "", style::Hidden),
      Control(kLog, ControlKind::ListBox, {214, 95, 272, 270}, "", style::Border),
      Control(kClearContent, ControlKind::Button, {416, 370, 70, 15}, "Clear Content"),
  };
  // Appended after the rows, so the list holds the group box, then the ten row pairs, then these
  // controls in the order written.
  controls.insert(controls.end(), rest.begin(), rest.end());
  // A 646 by 493 dialog titled "Update" under kDialogId.
  return Dialog(kDialogId, 646, 493, "Update", std::move(controls));
}

}  // namespace res
