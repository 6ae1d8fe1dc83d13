/*
 * Builds the communication settings page, a 496 by 309 dialog framed by one group box at {7, 7,
 * 485, 298}. Labels and edits stand in two columns: the left has labels at x 36 and fields at x 94
 * to 98, the right has labels at x 243 and fields at x 286. Controls are listed in tab order, so a
 * label sometimes follows the edit it names instead of preceding it.
 */
#include "res/monitor_page_template.h"

#include "res/dialog_builder.h"
#include "res/page_templates.h"

namespace res {

using ui::Control;
using ui::ControlKind;
namespace style = ui::style;

ui::DialogTemplate MonitorPageTemplate() {
  using namespace monitor_page;
  // Fields the user types into get a border and nothing else.
  constexpr std::uint32_t kEdit = style::Border;
  // Values the page only shows get a border and the read-only style. The serial number also adds
  // Disabled, while the MAC and machine-kind fields stay enabled.
  constexpr std::uint32_t kShownOnly = style::Border | style::ReadOnly;
  // Several controls start hidden: the Detection button, the detected-address edit and its label,
  // and the reset button and its label, which are also disabled. The server edit is disabled but
  // visible. Only the version and machine-kind labels carry ids; every other label uses ui::kNoId.
  return Dialog(
      kDialogId, 496, 309, "Monitor",
      {
          Control(kBmsTimeout, ControlKind::Edit, {98, 34, 53, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {243, 34, 36, 8}, "RTC_Year:"),
          Control(ui::kNoId, ControlKind::Static, {36, 37, 46, 8}, "BMS TimeOut:"),
          Control(ui::kNoId, ControlKind::GroupBox, {7, 7, 485, 298}, "Communication Setpoint:"),
          Control(kTcpTimeout, ControlKind::Edit, {98, 57, 53, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {36, 60, 45, 8}, "TCP TimeOut:"),
          Control(kModbusAddress, ControlKind::Edit, {98, 83, 54, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {36, 85, 56, 8}, "Modbus Address:"),
          Control(kBaudRate, ControlKind::Edit, {98, 109, 53, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {36, 110, 37, 8}, "Baud Rate:"),
          Control(kIpAddress, ControlKind::Edit, {286, 81, 105, 14}, "", kEdit),
          Control(kRtcDate, ControlKind::Edit, {286, 33, 105, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {243, 83, 41, 8}, "IP Address："),
          Control(kMask, ControlKind::Edit, {286, 105, 105, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {243, 107, 25, 8}, "Mask："),
          Control(kGateway, ControlKind::Edit, {286, 130, 105, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {243, 131, 34, 8}, "GateWay:"),
          Control(kServer, ControlKind::Edit, {286, 155, 105, 14}, "", kEdit | style::Disabled),
          Control(ui::kNoId, ControlKind::Static, {243, 157, 25, 8}, "Server:"),
          Control(kBeep, ControlKind::Edit, {98, 133, 53, 14}, "", kEdit),
          Control(ui::kNoId, ControlKind::Static, {36, 134, 43, 8}, "Beep Enable:"),
          Control(ui::kNoId, ControlKind::Static, {243, 58, 36, 8}, "RTC_Time:"),
          Control(kRtcTime, ControlKind::Edit, {286, 57, 105, 14}, "", kEdit),
          Control(kResetPcs, ControlKind::Button, {284, 227, 107, 14}, "ResetPCS",
                  style::Hidden | style::Disabled),
          Control(kSerialNumber, ControlKind::Edit, {94, 177, 116, 14}, "",
                  kShownOnly | style::Disabled),
          Control(ui::kNoId, ControlKind::Static, {36, 178, 48, 8}, "Serial Number:"),
          Control(kMac, ControlKind::Edit, {286, 177, 105, 14}, "", kShownOnly),
          Control(ui::kNoId, ControlKind::Static, {243, 179, 16, 8}, "Mac:"),
          Control(kDetection, ControlKind::Button, {141, 231, 50, 14}, "Detection", style::Hidden),
          Control(kDetectedAddress, ControlKind::Edit, {37, 253, 70, 14}, "",
                  kShownOnly | style::Hidden),
          Control(ui::kNoId, ControlKind::Static, {36, 234, 88, 8},
                  "Detection Modbus address:", style::Hidden),
          Control(ui::kNoId, ControlKind::Static, {243, 229, 35, 8},
                  "ResetPCS:", style::Hidden | style::Disabled),
          Control(kVersionLabel, ControlKind::Static, {36, 200, 27, 8}, "Version:"),
          Control(kVersion, ControlKind::Edit, {94, 200, 117, 14}, "", kEdit),
          Control(kMachineKindLabel, ControlKind::Static, {36, 156, 39, 8}, "Machine ID:"),
          Control(kMachineKind, ControlKind::Edit, {98, 155, 59, 14}, "", kShownOnly),
      });
}

}  // namespace res
