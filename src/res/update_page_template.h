#pragma once

#include <array>

// The firmware update page (template 142): its control ids and texts. The template itself is
// res::UpdatePageTemplate() (page_templates.h).

namespace res::update_page {
inline constexpr int kDialogId = 142;
inline constexpr int kRows = 10;

// Device rows 1 to 10, top to bottom: the address field and the check box of each.
inline constexpr std::array<int, kRows> kDeviceIp = {1194, 1195, 1197, 1196, 1198,
                                                     1201, 1200, 1199, 1203, 1202};
inline constexpr std::array<int, kRows> kDeviceBox = {1204, 1207, 1208, 1209, 1210,
                                                      1211, 1212, 1213, 1214, 1215};
// The group box "1-Device IP" has no id in the dialog; this one only lets the page move the
// keyboard focus onto it.
inline constexpr int kDeviceGroup = 1190;
inline constexpr int kCheckAll = 1216;
inline constexpr int kServerIp = 1205;
inline constexpr int kCreateServer = 1111;
inline constexpr int kPassword = 1206;
inline constexpr int kSendPassword = 1113;
inline constexpr int kChooseFirmware = 1105;
inline constexpr int kFirmwarePath = 1106;
inline constexpr int kUpdateNow = 1108;
inline constexpr int kProgress = 1109;
inline constexpr int kLog = 1110;
inline constexpr int kClearContent = 1150;
}  // namespace res::update_page
