#include "res/main_dialog_template.h"

#include "res/dialog_builder.h"

namespace res {

using ui::Control;
using ui::ControlKind;
namespace style = ui::style;

ui::DialogTemplate MainDialogTemplate() {
  using namespace main_dialog;
  return Dialog(
      kDialogId, 503, 457, "Tolvane PCS Service Tool V0.1",
      {
          Control(ui::kNoId, ControlKind::Static, {2, 8, 24, 14}, "PCS IP:"),
          Control(kAddress, ControlKind::IpAddress, {29, 9, 109, 14}),
          Control(kTcpButton, ControlKind::Button, {140, 8, 38, 14}, "Connect"),
          Control(ui::kNoId, ControlKind::Static, {181, 10, 18, 8}, "COM:"),
          Control(kComPort, ControlKind::Combo, {202, 9, 40, 45}, "",
                  style::Editable | style::Sorted),
          Control(kBaud, ControlKind::Combo, {247, 9, 44, 52}, "", style::Editable,
                  {"9600", "19200", "115200"}),
          Control(kComButton, ControlKind::Button, {292, 8, 38, 14}, "Connect", style::Disabled),
          Control(kDeviceText, ControlKind::Edit, {334, 8, 165, 14}, "", style::Border),
          Control(kTimeoutLabel, ControlKind::Static, {420, 25, 47, 8},
                  "Timeout Error:", style::Hidden),
          Control(kTimeoutSeconds, ControlKind::Edit, {470, 23, 29, 13}, "",
                  style::ReadOnly | style::Border | style::Hidden),
          Control(kTab, ControlKind::Tab, {3, 41, 499, 414}),
      });
}

ui::DialogTemplate AboutDialogTemplate() {
  using namespace about_dialog;
  return Dialog(
      kDialogId, 190, 62, "关于 Tolvane",
      {
          Control(ui::kNoId, ControlKind::Static, {14, 12, 166, 8},
                  "Tolvane PCS Service Tool, version 0.1"),
          Control(ui::kNoId, ControlKind::Static, {14, 24, 166, 8},
                  "Modbus RTU and Modbus TCP service tool for the 30 kW PCS"),
          Control(kOk, ControlKind::Button, {130, 41, 50, 14}, "OK", style::DefaultButton),
      });
}

}  // namespace res
