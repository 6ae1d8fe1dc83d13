#pragma once

// The record page (template 139): its control ids. The template itself is
// res::DownloadPageTemplate() (page_templates.h).

namespace res::download_page {
inline constexpr int kDialogId = 139;
// The six download buttons; the status and setting ones are never enabled.
inline constexpr int kDownloadAlarm = 1040;
inline constexpr int kDownloadOperate = 1041;
inline constexpr int kDownloadStatus = 1042;
inline constexpr int kDownloadAnalog = 1043;
inline constexpr int kDownloadFault = 1044;
inline constexpr int kDownloadSetting = 1045;
// The status line: blanked by a download request, then "Size:... Index:..." after the download.
inline constexpr int kStatusLine = 1113;
inline constexpr int kFolderPath = 1055;
inline constexpr int kKeepRawFiles = 1104;  // "Reserved middle logging"
// The "Make" group, shown by "Source data conversion".
inline constexpr int kMake = 1137;
inline constexpr int kRadioAlarm = 1133;
inline constexpr int kRadioOperate = 1134;
inline constexpr int kRadioSetting = 1135;
inline constexpr int kRadioStatus = 1136;
inline constexpr int kRadioAnalog = 1139;
inline constexpr int kRadioFault = 1140;
inline constexpr int kMakeGroup = 1141;
// The one-click group, shown by "Data Analysis ".
inline constexpr int kAgingDataAnalysis = 1144;
inline constexpr int kStateDataAnalysis = 1145;
inline constexpr int kOneClickDownload = 1146;
inline constexpr int kOneClickGroup = 1143;  // never shown
inline constexpr int kDataAnalysis = 1149;
inline constexpr int kSourceDataConversion = 1152;
inline constexpr int kEnableMessagePrompt = 1147;
inline constexpr int kAgingAmbientTempCheck = 1148;
inline constexpr int kEnglishMode = 1150;
}  // namespace res::download_page
