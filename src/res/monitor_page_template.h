#pragma once

// The communication settings page (template 143): its control ids. The template itself is
// res::MonitorPageTemplate() (page_templates.h).

namespace res::monitor_page {
inline constexpr int kDialogId = 143;
inline constexpr int kResetPcs = 1054;   // hidden and disabled
inline constexpr int kDetection = 1107;  // hidden
inline constexpr int kBmsTimeout = 1117;
inline constexpr int kVersion = 1118;
inline constexpr int kTcpTimeout = 1119;
inline constexpr int kModbusAddress = 1120;
inline constexpr int kBaudRate = 1121;
inline constexpr int kIpAddress = 1122;
inline constexpr int kMask = 1123;
inline constexpr int kGateway = 1124;
inline constexpr int kRtcDate = 1125;
inline constexpr int kServer = 1126;  // disabled, never filled
inline constexpr int kBeep = 1128;
inline constexpr int kRtcTime = 1129;
inline constexpr int kSerialNumber = 1130;  // disabled, never filled
inline constexpr int kMac = 1131;
inline constexpr int kDetectedAddress = 1132;  // hidden
inline constexpr int kVersionLabel = 1250;
inline constexpr int kMachineKind = 1253;
inline constexpr int kMachineKindLabel = 1254;
}  // namespace res::monitor_page
