/*
 * Builds the record page's template, a 486 by 291 dialog whose controls are listed in tab order
 * and placed in dialog units as left, top, width and height. Six download buttons stand in a
 * two-row grid and start disabled. A status edit, a folder button and a checkbox share the bottom
 * row. Two clusters sit mid-page: the hidden Make group of six radios with its button, and a
 * visible set of analysis checkboxes with the one-click button.
 */
#include "res/download_page_template.h"

#include "res/dialog_builder.h"
#include "res/page_templates.h"

namespace res {

using ui::Control;
using ui::ControlKind;
namespace style = ui::style;

// Builds a new template on each call; nothing is cached between calls.
ui::DialogTemplate DownloadPageTemplate() {
  using namespace download_page;
  // The download buttons stand in columns at x 37, 186 and 326 and rows at y 30 and 68, each 93 by
  // 14, so a button ending at 37 + 93 = 130 leaves 56 units before the next column. The six radios
  // lie between the GroupStart on kRadioAlarm and the next GroupStart on kAgingDataAnalysis. The
  // Make box {37, 139, 179, 67} spans x 37 to 216 and y 139 to 206, around the radios at x 41 and
  // 93 and the Make button at x 153. The one-click box spans x 265 to 454 and y 141 to 229, but it
  // is hidden itself.
  return Dialog(
      kDialogId, 486, 291, "Download",
      {
          Control(kDownloadAlarm, ControlKind::Button, {37, 30, 93, 14}, "Download_Alarm",
                  style::Disabled),
          Control(kDownloadOperate, ControlKind::Button, {186, 30, 93, 14},
                  "Download_OperateRecord", style::Disabled),
          Control(kDownloadStatus, ControlKind::Button, {186, 68, 93, 14}, "Download_Status",
                  style::Disabled),
          Control(kDownloadAnalog, ControlKind::Button, {37, 68, 93, 14}, "Download_Analog",
                  style::Disabled),
          Control(kDownloadFault, ControlKind::Button, {326, 30, 93, 14}, "Download_Fault",
                  style::Disabled),
          Control(kDownloadSetting, ControlKind::Button, {326, 68, 93, 14}, "Download_Setting",
                  style::Disabled),
          Control(kStatusLine, ControlKind::Edit, {58, 266, 124, 14}, "", style::Border),
          Control(ui::kNoId, ControlKind::Static, {28, 268, 26, 10}, "Index:"),
          Control(kFolderPath, ControlKind::Button, {417, 265, 53, 14}, "FOLDER_PATH"),
          Control(kKeepRawFiles, ControlKind::CheckBox, {233, 267, 93, 10},
                  "Reserved middle logging"),
          Control(kMake, ControlKind::Button, {153, 164, 37, 14}, "Make", style::Hidden),
          Control(kRadioAlarm, ControlKind::Radio, {41, 148, 34, 10}, "Alarm",
                  style::Hidden | style::GroupStart),
          Control(kRadioOperate, ControlKind::Radio, {41, 164, 43, 10}, "Operate", style::Hidden),
          Control(kRadioSetting, ControlKind::Radio, {41, 183, 39, 10}, "Setting", style::Hidden),
          Control(kRadioStatus, ControlKind::Radio, {93, 148, 37, 10}, "Status", style::Hidden),
          Control(kRadioAnalog, ControlKind::Radio, {93, 164, 38, 10}, "Analog", style::Hidden),
          Control(kRadioFault, ControlKind::Radio, {93, 183, 32, 10}, "Fault", style::Hidden),
          Control(kMakeGroup, ControlKind::GroupBox, {37, 139, 179, 67}, "", style::Hidden),
          Control(kAgingDataAnalysis, ControlKind::CheckBox, {269, 150, 78, 10},
                  "Aging data analysis", style::GroupStart),
          Control(kStateDataAnalysis, ControlKind::CheckBox, {269, 168, 77, 10},
                  "State data analysis"),
          Control(kOneClickDownload, ControlKind::Button, {269, 194, 75, 14}, "One-click download"),
          Control(kOneClickGroup, ControlKind::GroupBox, {265, 141, 189, 88}, "", style::Hidden),
          Control(kDataAnalysis, ControlKind::CheckBox, {269, 127, 61, 10}, "Data Analysis "),
          Control(kSourceDataConversion, ControlKind::CheckBox, {39, 127, 91, 10},
                  "Source data conversion"),
          Control(kEnableMessagePrompt, ControlKind::CheckBox, {351, 151, 92, 10},
                  "Enable message prompt"),
          Control(kAgingAmbientTempCheck, ControlKind::CheckBox, {351, 167, 103, 10},
                  "Aging AmbientTemp_Check"),
          Control(kEnglishMode, ControlKind::CheckBox, {353, 195, 59, 10}, "English_Mode"),
      });
}

}  // namespace res
