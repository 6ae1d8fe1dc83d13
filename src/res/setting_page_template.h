/*
 * Declares the settings page's id, the ids of its controls and the item lists of its combo boxes,
 * for the template builder and for code that finds these controls by id. The ids fall into three
 * groups, one for each of the page's three areas. Each combo's item array is copied in order into
 * the template, so a text's position in its array is also its position in the combo.
 */
#pragma once

#include <array>

// The settings page (template 130): its control ids and combo-box items. The template itself is
// res::SettingPageTemplate() (page_templates.h).

namespace res::setting_page {
// Passed to Dialog with a size of 508 by 400 dialog units.
inline constexpr int kDialogId = 130;

// --- The settings group: access code, serial number, device settings, factory functions.
inline constexpr int kPasswordLabel = 1112;
// The password edit carries style::Password as well as a border.
inline constexpr int kPassword = 1035;
inline constexpr int kPasswordButton = 1111;
inline constexpr int kSerialLabel = 1085;
// The serial number edit sits at column 2's field position, on the password line at y 12.
inline constexpr int kSerial = 1047;
// Each setting below is a label id and a combo id placed together as one grid cell. Row 0 holds
// voltage level, voltage system and interface; row 1 holds frequency, default grid mode and
// off-grid parallel. Row 2 holds grid code, input IO and BMS protocol, and row 3 holds model and
// DC soft start.
inline constexpr int kVoltageLevelLabel = 1056;
inline constexpr int kVoltageLevel = 1153;
inline constexpr int kVoltageSystemLabel = 1057;
inline constexpr int kVoltageSystem = 1101;
inline constexpr int kFrequencyLabel = 1061;
inline constexpr int kFrequency = 1031;
inline constexpr int kGridCodeLabel = 1065;
inline constexpr int kGridCode = 1029;
inline constexpr int kDefaultGridModeLabel = 1078;
inline constexpr int kDefaultGridMode = 1115;
inline constexpr int kModelLabel = 1071;
inline constexpr int kModel = 1028;
inline constexpr int kInputIoLabel = 1080;
inline constexpr int kInputIo = 1038;
inline constexpr int kDcSoftStartLabel = 1069;
inline constexpr int kDcSoftStart = 1030;
inline constexpr int kInterfaceLabel = 1060;
inline constexpr int kInterface = 1032;
inline constexpr int kOffGridParallelLabel = 1082;
inline constexpr int kOffGridParallel = 1037;
inline constexpr int kBmsProtocolLabel = 1064;
inline constexpr int kBmsProtocol = 1039;
inline constexpr int kEmsTimeoutLabel = 1068;
// The two time-outs are bordered edits on row 4, with no item list.
inline constexpr int kEmsTimeout = 1033;
inline constexpr int kBmsTimeoutLabel = 1081;
inline constexpr int kBmsTimeout = 1034;
// Factory functions: each label and button pair is placed at a raw y of 134 or 154, below the
// grid.
inline constexpr int kSaveFactoryLabel = 1062;
inline constexpr int kSaveFactory = 1049;
inline constexpr int kFactoryResetLabel = 1066;
inline constexpr int kFactoryReset = 1053;
inline constexpr int kClearDataLabel = 1058;
inline constexpr int kClearData = 1051;
inline constexpr int kRestartLabel = 1142;
inline constexpr int kRestart = 1014;
inline constexpr int kClearFlagsLabel = 1252;
inline constexpr int kClearFlags = 1251;

// --- The command group: battery parameters, active power, presets, run and mode commands.
inline constexpr int kBatteryParamLabel = 1249;
// Chooses which battery parameter the value edit beside it refers to. Following the register order
// of kBatteryParamItems, item 0 is register 808 and item 6 is register 814.
inline constexpr int kBatteryParam = 1040;
inline constexpr int kBatteryValue = 1036;
inline constexpr int kActivePowerLabel = 1247;
inline constexpr int kActivePower = 1248;
inline constexpr int kTestPreset = 1160;
inline constexpr int kAgingPreset = 1159;  // hidden and disabled, never shown
// Laid out as one row at y 214 in this order: power on, power off, grid-tied, off-grid and clear
// fault, followed by kDcSoftStartFlag.
inline constexpr int kPowerOn = 1150;
inline constexpr int kPowerOff = 1151;
inline constexpr int kGridTied = 1152;
inline constexpr int kOffGrid = 1156;
inline constexpr int kClearFault = 1154;
inline constexpr int kDcSoftStartFlag = 1158;
inline constexpr int kAgingMode = 1155;
inline constexpr int kCalibrationMode = 1157;

// --- The calibration group.
inline constexpr int kReferenceLabel = 1227;
// Reference combo filled with the 11 items of kReferenceItems.
inline constexpr int kReference = 1228;
inline constexpr int kActualLabel = 1229;
inline constexpr int kActual = 1230;
inline constexpr int kShownLabel = 1231;
inline constexpr int kShown = 1232;  // read-only
inline constexpr int kInitCalibration = 1217;
inline constexpr int kResetCalibration = 1218;
inline constexpr int kConfirmCalibration = 1219;
inline constexpr int kSaveData = 1220;      // always hidden and disabled
inline constexpr int kDynamicPower = 1221;  // always hidden and disabled
// Per-row buttons: calibrate at x 300 and initialise at x 381, on the voltage row (y 314) and the
// current row (y 334).
inline constexpr int kCalibrateVoltage = 1223;
inline constexpr int kCalibrateCurrent = 1224;
inline constexpr int kInitVoltage = 1225;
inline constexpr int kInitCurrent = 1226;
inline constexpr int kInverterVoltageLabel = 1233;
inline constexpr int kInverterCurrentLabel = 1234;
// Headings over the four box columns at x 62, 118, 174 and 230: the rated or reference value comes
// first, then phases A, B and C.
inline constexpr int kHeadReference = 1235;
inline constexpr int kHeadA = 1236;
inline constexpr int kHeadB = 1237;
inline constexpr int kHeadC = 1238;
// Read-only: the rated voltage and the phase voltages (registers 101 to 103) ...
inline constexpr int kRatedVoltage = 1239;
inline constexpr int kVoltageA = 1244;
inline constexpr int kVoltageB = 1245;
inline constexpr int kVoltageC = 1246;
// ... the reference current and the phase currents (registers 104 to 106).
inline constexpr int kReferenceCurrent = 1240;
inline constexpr int kCurrentA = 1241;
inline constexpr int kCurrentB = 1242;
inline constexpr int kCurrentC = 1243;

// --- Combo-box items, in template order: an item's index is its register value.
inline constexpr std::array<const char*, 3> kVoltageLevelItems = {"380V", "400V", "480V"};
inline constexpr std::array<const char*, 2> kVoltageSystemItems = {"三相四线制", "三相三线制"};
// "50HZ" gives 0 and "60HZ" gives 1.
inline constexpr std::array<const char*, 2> kFrequencyItems = {"50HZ", "60HZ"};
// Eight entries; by the index rule, "VDE" gives 1 and "EN50549" gives 5.
inline constexpr std::array<const char*, 8> kGridCodeItems = {
    "1741SA", "VDE", "澳洲认证", "G99", "夏威夷认证", "EN50549", "奥地利认证", "CHN认证"};
inline constexpr std::array<const char*, 2> kDefaultGridModeItems = {"并网", "离网"};
inline constexpr std::array<const char*, 2> kModelItems = {"单CPU", "双CPU"};
inline constexpr std::array<const char*, 3> kInputIoItems = {"无效", "EPO", "DRM0"};
inline constexpr std::array<const char*, 2> kEnableItems = {"不使能", "使能"};  // 1030, 1037
inline constexpr std::array<const char*, 2> kInterfaceItems = {"RS-485", "网口"};
inline constexpr std::array<const char*, 4> kBmsProtocolItems = {"EP", "沃太", "中心派能", "协能"};
// Registers 808 to 814 in this order.
inline constexpr std::array<const char*, 7> kBatteryParamItems = {
    "电池浮充电压", "电池均充电压",     "均充转浮充电流",  "最大充电电流",
    "最大放电电流", "电池电压保护下限", "电池电压保护上限"};
// Eleven measurements, shown in a combo of height 120, the tallest on the page.
inline constexpr std::array<const char*, 11> kReferenceItems = {
    "A相电网电压", "B相电网电压", "C相电网电压", "A相输出电流", "B相输出电流", "C相输出电流",
    "正母线电压",  "负母线电压",  "直流电压",    "直流电流",    "直流电感电流"};
}  // namespace res::setting_page
