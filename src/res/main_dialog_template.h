#pragma once

#include <array>

#include "platform/ui/dialog_template.h"

namespace res {

// The main dialog (template 102): the converter's address, the TCP and COM buttons, the port and
// baud-rate combo boxes, the device text, the time-out display and the tab control that hosts
// the eight pages.
namespace main_dialog {
inline constexpr int kDialogId = 102;
inline constexpr int kTab = 1000;
inline constexpr int kTcpButton = 1002;
inline constexpr int kAddress = 1003;
inline constexpr int kComPort = 1025;
inline constexpr int kBaud = 1026;
inline constexpr int kComButton = 1036;
inline constexpr int kTimeoutLabel = 1102;
inline constexpr int kTimeoutSeconds = 1103;
inline constexpr int kDeviceText = 1127;

// Tab captions in tab order; each ends with one blank.
inline constexpr std::array<const char*, 8> kTabCaptions = {"PCS_Information ",
                                                            "Status Alarm ",
                                                            "PCS_Control_Regulation ",
                                                            "PCS_Set ",
                                                            "Record_Download ",
                                                            "PCS_Update ",
                                                            "Monitor_Set ",
                                                            "Debug "};

// The system-menu entry of the about box.
inline constexpr int kAboutCommand = 0x10;
inline constexpr char kAboutMenuText[] = "关于 Tolvane(&A)...";
}  // namespace main_dialog

// The about box (template 100): two lines of text and an OK button.
namespace about_dialog {
inline constexpr int kDialogId = 100;
inline constexpr int kOk = 1;
}  // namespace about_dialog

ui::DialogTemplate MainDialogTemplate();
ui::DialogTemplate AboutDialogTemplate();

}  // namespace res
