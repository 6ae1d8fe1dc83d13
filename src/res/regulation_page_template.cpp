/*
 * Builds the control and regulation page, a 508 by 299 dialog. It holds five command buttons in
 * one row at y 54, two mode combos filled from the header's item arrays, and two power setpoint
 * edits. Standby and power-factor controls are present but start hidden.
 */
#include "res/regulation_page_template.h"

#include "res/dialog_builder.h"
#include "res/page_templates.h"

namespace res {

using ui::Control;
using ui::ControlKind;
namespace style = ui::style;

ui::DialogTemplate RegulationPageTemplate() {
  using namespace regulation_page;
  // The mode names are copied from the const char* arrays into string vectors, the form in which
  // combo items are passed here. The array order is kept, so each combo's first item is its
  // array's first entry.
  const std::vector<std::string> activeModes(kActiveModeItems.begin(), kActiveModeItems.end());
  const std::vector<std::string> reactiveModes(kReactiveModeItems.begin(),
                                               kReactiveModeItems.end());
  // The two halves of the page line up: labels at x 19 and 277, fields at x 125 and 390. Standby,
  // Exit standby and the PF setpoint label and edit start hidden, and the PF edit is also
  // disabled.
  return Dialog(
      kDialogId, 508, 299, "Regulation",
      {
          Control(kStart, ControlKind::Button, {19, 54, 54, 14}, "Start"),
          Control(kStop, ControlKind::Button, {117, 54, 59, 14}, "Stop"),
          Control(kGridTied, ControlKind::Button, {220, 54, 53, 14}, "Grid-tied"),
          Control(kOffGrid, ControlKind::Button, {317, 54, 59, 14}, "Off grid\t"),
          Control(kClearFault, ControlKind::Button, {420, 54, 65, 14}, "Clear Fault"),
          Control(kActiveModeLabel, ControlKind::Static, {19, 93, 89, 8},
                  "Active power control mode:"),
          Control(kActiveMode, ControlKind::Combo, {125, 93, 95, 80}, "", style::Editable,
                  activeModes),
          Control(ui::kNoId, ControlKind::Static, {277, 94, 97, 8}, "Reactive power control mode:"),
          Control(kReactiveMode, ControlKind::Combo, {390, 92, 95, 70}, "", style::Editable,
                  reactiveModes),
          Control(ui::kNoId, ControlKind::Static, {19, 145, 86, 8},
                  "Active power setpoint*10:", style::AlignRight),
          Control(kActivePower, ControlKind::Edit, {125, 145, 65, 14}, "", style::Border),
          Control(ui::kNoId, ControlKind::Static, {277, 145, 94, 8},
                  "Reactive power setpoint*10:", style::AlignRight),
          Control(kReactivePower, ControlKind::Edit, {390, 145, 69, 14}, "", style::Border),
          Control(kStandby, ControlKind::Button, {71, 14, 64, 14}, "Standby", style::Hidden),
          Control(kExitStandby, ControlKind::Button, {176, 14, 67, 14}, "Exit standby",
                  style::Hidden),
          Control(ui::kNoId, ControlKind::Static, {19, 201, 40, 8},
                  "PF setpoint:", style::AlignRight | style::Hidden),
          Control(kPowerFactor, ControlKind::Edit, {125, 201, 66, 14}, "",
                  style::Border | style::Hidden | style::Disabled),
      });
}

}  // namespace res
