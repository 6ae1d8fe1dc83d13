/*
 * Builds the main dialog and the about box from the ids in main_dialog_template.h, each as a fixed
 * list of controls in tab order, with places given in dialog units.
 */
#include "res/main_dialog_template.h"

#include "res/dialog_builder.h"

namespace res {

using ui::Control;
using ui::ControlKind;
namespace style = ui::style;

// Tab order runs along the top row: the address and the TCP button come first, then the COM port,
// the baud rate and the COM button, and the tab control comes last. The tab at {3, 41, 499, 414}
// reaches x 502 and y 455 of the 503 by 457 dialog. The time-out label and its value start hidden,
// and the COM button starts disabled.
ui::DialogTemplate MainDialogTemplate() {
  using namespace main_dialog;
  return Dialog(
      kDialogId, 503, 457, "Tolvane PCS Service Tool V0.1",
      {
          Control(ui::kNoId, ControlKind::Static, {2, 8, 24, 14}, "PCS IP:"),
          Control(kAddress, ControlKind::IpAddress, {29, 9, 109, 14}),
          Control(kTcpButton, ControlKind::Button, {140, 8, 38, 14}, "Connect"),
          Control(ui::kNoId, ControlKind::Static, {181, 10, 18, 8}, "COM:"),
          // Wide enough for a serial device's name or a typed path ("/dev/ttyUSB0"); the baud
          // rate and the COM button move right with it, and the device text gives the room.
          Control(kComPort, ControlKind::Combo, {202, 9, 60, 45}, "",
                  style::Editable | style::Sorted),
          Control(kBaud, ControlKind::Combo, {267, 9, 44, 52}, "", style::Editable,
                  {"9600", "19200", "115200"}),
          Control(kComButton, ControlKind::Button, {312, 8, 38, 14}, "Connect", style::Disabled),
          Control(kDeviceText, ControlKind::Edit, {354, 8, 145, 14}, "", style::Border),
          Control(kTimeoutLabel, ControlKind::Static, {420, 25, 47, 8},
                  "Timeout Error:", style::Hidden),
          Control(kTimeoutSeconds, ControlKind::Edit, {470, 23, 29, 13}, "",
                  style::ReadOnly | style::Border | style::Hidden),
          Control(kTab, ControlKind::Tab, {3, 41, 499, 414}),
      });
}

// The OK button carries id 1 and the default-button style.
ui::DialogTemplate AboutDialogTemplate() {
  using namespace about_dialog;
  return Dialog(
      kDialogId, 226, 62, "关于 Tolvane",
      {
          Control(ui::kNoId, ControlKind::Static, {14, 12, 198, 8},
                  "Tolvane PCS Service Tool, version 0.1"),
          Control(ui::kNoId, ControlKind::Static, {14, 24, 198, 8},
                  "Modbus RTU and Modbus TCP service tool for the 30 kW PCS"),
          Control(kOk, ControlKind::Button, {162, 41, 50, 14}, "OK", style::DefaultButton),
      });
}

}  // namespace res
