/*
 * Builds the fixed name tables that the records code reads, each a NameTable holding a row width
 * and a vector of row strings. The alarm and operation tables start from sparse lists that pair a
 * code with an English and a Chinese cell. Column spreads one language's cells over a vector
 * indexed by code and leaves unlisted codes empty. RowText pads the cells marked padded with
 * blanks up to the row width, counted in code page 936 bytes. The export tables are either
 * generated placeholder names with some rows overwritten by WithNamedRows, or fixed lists copied
 * in order. Every table is a namespace-scope const built by dynamic initialization, so its order
 * against other files' statics is not fixed.
 */
#include "records/record_names.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

// One cell of a table: its text and whether blanks fill the rest of its row (the NUL then
// takes the row's last byte).
struct Cell {
  // Stored as UTF-8 source text; its width is measured in code page 936 bytes only when padded is
  // set.
  std::string_view text;
  // When set, RowText appends blanks until the text and one terminating byte fill the row width.
  bool padded = false;
};
// A row of nothing but blanks: rowWidth - 1 spaces, which is 16 in the alarm tables.
constexpr Cell kBlanks{"", true};

// A named row of an English / Chinese pair of tables.
struct CodeNames {
  // Index of the row in the built column; Column writes column[code] unchecked, so it must be
  // below the table's row count (176 alarm rows, 147 operation rows).
  int code;
  // A default {} cell is empty and unpadded, which leaves its row exactly as an unlisted code
  // would be.
  Cell en;
  // The Chinese cell may be padded where the English one is not, as for codes 25 and 27.
  Cell zh;
};

// Bytes of a UTF-8 text in code page 936: ASCII takes one, every other character here two.
std::size_t Cp936Bytes(std::string_view utf8) {
  // Counts in one pass over the bytes: an ASCII byte adds 1, a UTF-8 lead byte adds 2, and
  // continuation bytes add nothing, so "AC" followed by one three-byte character gives 2 + 2 = 4.
  std::size_t bytes = 0;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      bytes += 1;
    } else if ((b & 0xC0) != 0x80) {
      bytes += 2;  // a lead byte: one character
    }
  }
  return bytes;
}

// Unpadded cells come back unchanged; padded ones get rowWidth - 1 - used blanks, so "NULL" in the
// 17-byte alarm row gets 12 blanks for 16 bytes in all.
std::string RowText(const Cell& cell, std::size_t rowWidth) {
  // Copies the view so that blanks can be appended to it.
  std::string text(cell.text);
  if (cell.padded) {
    const std::size_t used = Cp936Bytes(text);
    // The check keeps the unsigned subtraction from wrapping: a text that is already rowWidth - 1
    // bytes or longer gets no blanks and is never cut.
    if (used + 1 < rowWidth) text.append(rowWidth - 1 - used, ' ');
  }
  return text;
}

// Builds one language's column: `rows` empty strings, then each listed code's row filled from the
// cell that the member pointer selects (&CodeNames::en or &CodeNames::zh); when a code is listed
// twice, the later entry wins.
template <std::size_t N>
std::vector<std::string> Column(std::size_t rows, std::size_t rowWidth, const CodeNames (&named)[N],
                                Cell CodeNames::*cell) {
  // Sized by the row count rather than the list, so unlisted codes read as empty strings rather
  // than missing rows.
  std::vector<std::string> column(rows);
  for (const CodeNames& row : named) column[row.code] = RowText(row.*cell, rowWidth);
  return column;
}

// Rows given in full, in order.
template <std::size_t N>
std::vector<std::string> Rows(const std::string_view (&texts)[N]) {
  // Copies each view into its own string, keeping the list's order and count.
  return std::vector<std::string>(std::begin(texts), std::end(texts));
}

// Writes up to three ints into a 64-byte buffer; snprintf cuts longer output and still ends it
// with NUL, and any arguments the format does not consume are ignored.
std::string Format(const char* format, int a, int b = 0, int c = 0) {
  char text[64];
  // sizeof text is 64, so at most 63 characters of the formatted text come through.
  std::snprintf(text, sizeof text, format, a, b, c);
  // Builds the string from the buffer up to its first NUL.
  return text;
}

// ------------------------------------------------------------------- alarm records (block read)

constexpr std::size_t kAlarmRows = 176;
// Alarm codes run from 0 to 175; a padded alarm row holds 16 bytes of text before its terminating
// byte.
constexpr std::size_t kAlarmWidth = 17;

// Listed in code order with gaps; codes 0 to 4 and every code not listed stay empty in both
// columns. Codes 6 and 7 are blank in English but empty in Chinese.
constexpr CodeNames kAlarmNames[] = {
    {5, {"NULL", true}, {"无告警"}},
    {6, kBlanks, {}},
    {7, kBlanks, {}},
    {8, {"F record flag"}, {"故障记录标志"}},
    {9, {"Store Energy"}, {"写发电量进EEPROM"}},
    {10, {"Init DSP Parm"}, {"初始化DSP参数"}},
    {15, kBlanks, kBlanks},
    {16, {"AC O/V"}, {"交流过压"}},
    {17, {"AC U/V"}, {"交流欠压"}},
    {18, {"AC O/Fre"}, {"交流过频"}},
    {19, {"AC U/Fre"}, {"交流欠频"}},
    {20, {"grid unbalance/V"}, {"电网电压不平衡"}},
    {21, {"Grid Reverse"}, {"电网反序"}},
    {22, {"Islanding"}, {"逆变器孤岛"}},
    {23, {"Grid Swtich F"}, {"并离网切换异常"}},
    {24, {"GND fault"}, {"输出接地故障"}},
    {25, {"Grid lock fault"}, {"电网锁相失败", true}},
    {26, {"Over-temp"}, {"内部环境温度过温"}},
    {27, {"ON-GRID Timeout"}, {"电网检测超时", true}},
    {28, {"M renumber F"}, {"模块重号故障"}},
    {29, {"CANB fault"}, {"CANB通信故障"}},
    {30, {"Fre sync F"}, {"工频同步故障"}},
    {31, {"Carrier sync F"}, {"载波同步故障"}},
    {32, {"EPO"}, {"EPO"}},
    {33, {"Init fault"}, {"监控参数设置故障"}},
    {34, {"DSP Ver A/N"}, {"DSP版本故障"}},
    {35, {"CPLD Ver A/N"}, {"CPLD版本故障"}},
    {36, {"M3 Fault"}, {"硬件版本故障"}},
    {37, {"CANA fault"}, {"CANA通信故障"}},
    {38, {"AuxiliaryPower F"}, {"辅助电源故障"}},
    {39, {"Fan fault"}, {"风扇故障"}},
    {40, {"Ubus O/V"}, {"母线电压高"}},
    {41, {"Ubus U/V"}, {"母线电压低"}},
    {42, {"Ubus unbalance"}, {"母线电压不平衡"}},
    {44, {"AC relay OFF F"}, {"交流继电器短路"}},
    {45, {"Uout A/N"}, {"输出电压异常"}},
    {46, {"Iout A/N"}, {"输出电流不平衡"}},
    {47, {"Over-temp"}, {"散热器过温"}},
    {48, {"InvOutput O/L /T"}, {"输出过载超时"}},
    {49, {"AC continuous OV"}, {"电网连续过压"}},
    {50, {"AC soft start F"}, {"交流软启动失败"}},
    {51, {"soft start F"}, {"逆变启动失败"}},
    {52, {"AC relay ON F"}, {"交流继电器开路"}},
    {53, {"U2 fault"}, {"U2板通信故障"}},
    {54, {"DC Component F"}, {"AC直流分量超额"}},
    {55, {"Sampling fault"}, {"主从采样异常"}},
    {56, {"EEPROM1 read E"}, {"EE读取错误 1"}},
    {57, {"EEPROM2 read E"}, {"EE读取错误 2"}},
    {58, {"EEPROM3 read E"}, {"防雷器故障"}},
    {59, {"Over-load"}, {"逆变器过载"}},
    {60, {"Bat set fault"}, {"电池参数故障"}},
    {61, {"Slave lost alarm"}, {"从机丢失告警"}},
    {72, {"DC input O/V"}, {"直流输入过压"}},
    {73, {"DC L/V"}, {"直流输入欠压"}},
    {74, {"reserved"}, {"预留"}},
    {75, {"BMS fault"}, {"Bms 告警"}},
    {76, {"BMS TimeOut"}, {"BMS连接超时"}},
    {77, {"EMS TimeOut"}, {"EMS连接超时"}},
    {80, {"DC soft start F"}, {"直流软启动失败"}},
    {81, {"DC relay OFF F"}, {"直流继电器短路"}},
    {82, {"DC relay ON F"}, {"直流继电器开路"}},
    {83, {"BatOutput O/L /T"}, {"电池功率过载超时"}},
    {84, {"Bus soft start F"}, {"母线软启动失败"}},
    {85, {"DC fast O/A"}, {"直流快检过流"}},
    {88, {"DC O/A"}, {"直流电流过流"}},
    {96, {"PV br1 energy"}, {"光伏支路1发电"}},
    {97, {"PV br1 sleep"}, {"光伏支路 1休眠"}},
    {98, {"PV br1 MPT work"}, {"光伏支路1MPT工作"}},
    {99, {"PV1 derating R"}, {"光伏 1降额运行"}},
    {100, {"PV1 F status"}, {"光伏1故障状态"}},
    {101, {"PV1 A status"}, {"光伏1告警状态"}},
    {104, {"PV1 input O/V"}, {"光伏 1输入过压"}},
    {112, {"PV1 power O/T"}, {"光伏 1功率超时"}},
    {120, {"PV1 O/A"}, {"光伏 1电流过流"}},
    {128, {"PV br2 energy"}, {"光伏支路 2发电"}},
    {129, {"PV br2 sleep"}, {"光伏支路2休眠"}},
    {130, {"PV br2 MPT work"}, {"光伏支路2MPT工作"}},
    {131, {"PV2 derating R"}, {"光伏2降额运行"}},
    {132, {"PV2 F status"}, {"光伏2故障状态"}},
    {133, {"PV2 A status"}, {"光伏2告警状态"}},
    {136, {"PV br2 input O/V"}, {"光伏 2输入过压"}},
    {144, {"PV br2 Power O/T"}, {"光伏 2功率超时"}},
    {152, {"PV br2 O/A"}, {"光伏 2电流过流"}},
    {160, {"Param Set/F"}, {"参数下设错误"}},
    {161, {"OFF Grid U/V"}, {"离网能量低"}},
    {162, {"N Pha Lost"}, {"N线未连接"}},
    {163, {"SM Ubus O/V"}, {"待机母线高"}},
    {164, {"Single-ph wir/F"}, {"单相接线错误"}},
    {165, {"F SudChange Flt"}, {"频率变化率超额"}},
    {166, {"A SudChange Flt"}, {"电网相角突变故障"}},
    {167, {"Parallel Param/F"}, {"并机参数冲突"}},
    {168, {"Tooling detect/F"}, {"工装检测故障"}},
    {169, {"Param set/F"}, {"参数下设异常"}},
    {170, {"EEPROM W/F"}, {"EEPROM写入出错"}},
    {171, {"EEPROM R/F"}, {"EEPROM读取出错"}},
};

// --------------------------------------------------------------- operation records (block read)

constexpr std::size_t kOperateRows = 147;
// The English operation rows hold 16 text bytes and the Chinese ones 29, where each Chinese
// character counts as two.
constexpr std::size_t kOperateEnWidth = 17;
constexpr std::size_t kOperateZhWidth = 30;

// Row 0 is empty in English and all blanks in Chinese; codes given {} in one language, such as 9
// and 17 in English, come out empty there.
constexpr CodeNames kOperateNames[] = {
    {0, {}, kBlanks},
    {1, {"Output Voltage"}, {"输出电压等级"}},
    {2, {"Output Freq."}, {"输出频率等级"}},
    {3, {"AC Grid Type"}, {"输出电压体制"}},
    {4, {"PV Connections"}, {"光伏接入"}},
    {5, {"Transfer Switch"}, {"切换装置接入"}},
    {6, {"Module Power"}, {"模块功率等级"}},
    {7, {"DC Voltage"}, {"直流电压等级"}},
    {8, {"model"}, {"机型设置"}},
    {9, {}, {"离网并机使能"}},
    {10, {"ON"}, {"关机"}},
    {11, {"OFF"}, {"开机"}},
    {12, {"ON-GRID"}, {"并网"}},
    {13, {"OFF-GRID"}, {"离网"}},
    {14, {"Clear Faults"}, {"清除故障"}},
    {15, {"Standby"}, {"待机"}},
    {16, {"DC soft start"}, {"直流软启标志位"}},
    {17, {}, {"复位指令"}},
    {21, {"OVP Ⅰ range"}, {"过压Ⅰ段保护幅值"}},
    {22, {"OVP Ⅰ TD"}, {"过压Ⅰ段保护时间"}},
    {23, {"OVP Ⅱ range"}, {"过压Ⅱ段保护幅值"}},
    {24, {"OVP Ⅱ TD"}, {"过压Ⅱ段保护时间"}},
    {25, {"UVP Ⅰ range"}, {"欠压Ⅰ段保护幅值"}},
    {26, {"UVP Ⅰ TD"}, {"欠压Ⅰ段保护时间"}},
    {27, {"UVP Ⅱ range"}, {"欠压Ⅱ段保护幅值"}},
    {28, {"UVP Ⅱ TD"}, {"欠压Ⅱ段保护时间"}},
    {29, {"UVP Ⅲ range"}, {"欠压Ⅲ段保护幅值"}},
    {30, {"UVP Ⅲ TD"}, {"欠压Ⅲ段保护时间"}},
    {31, {"OFP Ⅰ range"}, {"过频Ⅰ段保护幅值"}},
    {32, {"OFP Ⅰ TD"}, {"过频Ⅰ段保护时间"}},
    {33, {"OFP Ⅱ range"}, {"过频Ⅱ段保护幅值"}},
    {34, {"OFP Ⅱ TD"}, {"过频Ⅱ段保护时间"}},
    {35, {"UFP Ⅰ range"}, {"欠频Ⅰ段保护幅值"}},
    {36, {"UFP Ⅰ TD"}, {"欠频Ⅰ段保护时间"}},
    {37, {"UFP Ⅱ range"}, {"欠频Ⅱ段保护幅值"}},
    {38, {"UFP Ⅱ TD"}, {"欠频Ⅱ段保护时间"}},
    {39, {"Grid Recovery TD"}, {"电网恢复延时"}},
    {40, kBlanks, kBlanks},
    {41, kBlanks, kBlanks},
    {42, kBlanks, kBlanks},
    {43, {"Anti-islanding"}, {"孤岛扰动使能"}},
    {44, {"FVRT enable"}, {"电压频率穿越使能"}},
    {45, {"Var mode"}, {"无功调节模式"}},
    {46, {"P Change Mode"}, {"功率变化模式"}},
    {47, {"Active P mode"}, {"有功功率调节模式"}},
    {48, {}, {"电压不平衡检测"}},
    {49, {"AC continuous OV"}, {"连续过压检测使能"}},
    {50, {"ON-GRID examine"}, {"并网开机电网检测"}},
    {51, {"N Missing DE"}, {"缺N检测使能"}},
    {52, {"OFF-GRID SM"}, {"离网启动方式"}},
    {53, {"Certification O"}, {"认证选择"}},
    {54, {"ON-Grid activeCL"}, {"并网有功容量限制"}},
    {55, {"ON-Grid ACS"}, {"并网有功容量设置"}},
    {56, {"SingleModeEnable"}, {"单项模式使能"}},
    {57, {"Drop Active EO/V"}, {"过压降有功使能"}},
    {58, {"ControlMethod"}, {"控制方式"}},
    {60, {}, {"本机ID号设置"}},
    {61, {"Float CHG V"}, {"电池浮充电压"}},
    {62, {"Equal CHG V"}, {"电池均充电压"}},
    {63, {"E/C to F/C C"}, {"均充转浮充电流"}},
    {64, {"Max CHG C"}, {"最大充电电流"}},
    {65, {"Max DCHG C"}, {"最大放电电流"}},
    {66, {"Min Battery V"}, {"电池电压保护下限"}},
    {67, {"Max Battery V"}, {"电池电压保护上限"}},
    {68, {}, {"保护下限回差值"}},
    {77, {"Schedule method"}, {"调度方式"}},
    {81, {"OVR1 voltage"}, {"高压Ⅰ段穿越幅值"}},
    {82, {"OVR2 voltage"}, {"高压Ⅱ段穿越幅值"}},
    {83, {"UVR1 voltage"}, {"低压Ⅰ段穿越幅值"}},
    {84, {"UVR2 voltage"}, {"低压Ⅱ段穿越幅值"}},
    {85, {"UVR3 voltage"}, {"低压Ⅲ段穿越幅值"}},
    {86, {"OFR1 frequency"}, {"过频Ⅰ段穿越幅值"}},
    {87, {"OFR2 frequency"}, {"过频Ⅱ段穿越幅值"}},
    {88, {"UFR1 frequency"}, {"欠频Ⅰ段穿越幅值"}},
    {89, {"UFR2 frequency"}, {"欠频Ⅱ段穿越幅值"}},
    {90, {"OVR1 time"}, {"高压Ⅰ段穿越时间"}},
    {91, {"OVR2 time"}, {"高压Ⅱ段穿越时间"}},
    {92, {"UVR1 time"}, {"低压Ⅰ段穿越时间"}},
    {93, {"UVR2 time"}, {"低压Ⅱ段穿越时间"}},
    {94, {"UVR3 time"}, {"低压Ⅲ段穿越时间"}},
    {95, {"OFR1 time"}, {"过频Ⅰ段穿越时间"}},
    {96, {"OFR2 time"}, {"过频Ⅱ段穿越时间"}},
    {97, {"UFR1 time"}, {"欠频Ⅰ段穿越时间"}},
    {98, {"UFR2 time"}, {"欠频Ⅱ段穿越时间"}},
    {99, {}, {"恢复并网上限频率"}},
    {100, {}, {"恢复并网下限频率"}},
    {101, {"Volt/var-Vref"}, {"调节参考电压Vref"}},
    {102, {"Volt/var point 1"}, {"电压无功调节点V1"}},
    {103, {"Volt/var point 2"}, {"电压无功调节点V2"}},
    {104, {"Volt/var point 3"}, {"电压无功调节点V3"}},
    {105, {"Volt/var point 4"}, {"电压无功调节点V4"}},
    {106, {"Max.C/var Q1"}, {"最大容性调节量Q1"}},
    {107, {"Initial C/var Q2"}, {"初始容性调节量Q2"}},
    {108, {"Initial L/var Q2"}, {"初始感性调节量Q3"}},
    {109, {"Max.L/var Q4"}, {"最大感性调节量Q4"}},
    {110, {"Volt/var time"}, {"电压无功调节时间"}},
    {115, {"Volt/Watt V1"}, {"过压降有功起始V1"}},
    {116, {"Volt/Watt V2"}, {"过压降有功终止V2"}},
    {117, {"Volt/Watt P1"}, {"过压降有功起始P1"}},
    {118, {"Volt/Watt P2"}, {"过压降有功终止P2"}},
    {119, {"Volt/Watt delay"}, {"过压降有功恢复时"}},
    {120, {"Volt/Watt time"}, {"过压降有功反应时"}},
    {121, {"Freq/Watt point"}, {"过频降有功调节点"}},
    {122, {"F/Watt ramp rate"}, {"过频降有功调斜率"}},
    {129, {"Normal Ramp Rate"}, {"软启功率变化速率"}},
    {130, {"Normal Ramp Rate"}, {"功率变化速率"}},
    {131, {"PF setting"}, {"功率因数设置"}},
    {132, {"Active RP P1"}, {"有功调节点P1"}},
    {133, {"Active RP P2"}, {"有功调节点P2"}},
    {134, {"Active RP P3"}, {"有功调节点P3"}},
    {135, {"Active RP P4"}, {"有功调节点P4"}},
    {136, {"Adjustment PF1"}, {"功因调节点PF1"}},
    {137, {"Adjustment PF2"}, {"功因调节点PF2"}},
    {138, {"Adjustment PF3"}, {"功因调节点PF3"}},
    {139, {"Adjustment PF4"}, {"功因调节点PF4"}},
    {140, {"Continue OVP Am"}, {"连续过压保护幅值"}},
    {141, {"Excess Rate F"}, {"频率变化率超额"}},
    {142, {"PA mutation PG"}, {"电网相角突变保护"}},
    {143, {"Grid RULV"}, {"电网重连上限电压"}},
    {144, {"Grid RLLV"}, {"电网重连下限电压"}},
    {145, {"Grid RULF"}, {"电网重连上限频率"}},
    {146, {"Grid RLLV"}, {"电网重连下限频率"}},
};

// ------------------------------------------------------------------ the raw-file exports' tables

constexpr std::size_t kWideRow = 200;
// Widths handed to the export tables' NameTables; none of those rows is blank-padded here, so each
// row's text is only as long as its name.
constexpr std::size_t kNarrowRow = 100;

// Rows of the export tables that carry their own names; the others have placeholder names.
using NamedRow = std::pair<int, std::string_view>;

// Overwrites the listed rows of the generated names and returns the vector it was given; each
// index must be below rows.size(), and a later pair for the same row wins.
std::vector<std::string> WithNamedRows(std::vector<std::string> rows,
                                       std::initializer_list<NamedRow> named) {
  // Assigning from a string_view replaces the whole placeholder text.
  for (const auto& [row, text] : named) rows[row] = text;
  return rows;
}

// Rows 0 to 255 follow the alarm words: row = 64 x group + 16 x word + bit, the groups named
// "8", "9", "A" and "B"; a bit without an alarm name is named after its word, group and bit.
// Rows 256 to 511 are empty.
std::vector<std::string> HistoryAlarmRows() {
  // kGroups[row / 64] picks the group character; its terminating NUL is never reached because row
  // / 64 stays below 4.
  constexpr char kGroups[] = "89AB";
  // 512 rows, of which the loop below fills only rows 0 to 255.
  std::vector<std::string> rows(512);
  for (int row = 0; row < 256; ++row) {
    const std::string group(1, kGroups[row / 64]);
    // Row 70, for example, gives group '9', word 70 / 16 % 4 = 0 and bit 6, so the row reads
    // "Word0-9bit6,".
    rows[row] = Format("Word%d-", row / 16 % 4) + group + Format("bit%d,", row % 16);
  }
  // Each name keeps the trailing comma that every generated row has; row 14 stands for bits 14 and
  // 15, while row 15 keeps its own generated name.
  return WithNamedRows(std::move(rows), {
                                            {0, "EPO,"},
                                            {1, "Calibration parameter abnormal,"},
                                            {14, "Word0-8bit14~15,"},
                                            {16, "Total comm. Fault,"},
                                            {32, "Total Fan fault,"},
                                            {128, "DC input over voltage,"},
                                            {133, "DC input soft start failed,"},
                                            {137, "DC input soft relay fault,"},
                                            {192, "Grid over voltage,"},
                                            {224, "AC bus over voltage,"},
                                            {247, "AC soft start failed,"},
                                        });
}

// Row n names the converter's setting (or command) n; a spare one is "reserved" and its number.
std::vector<std::string> OperateSettingRows() {
  // 401 rows so that row 400, the end frame, exists; row 7, for example, reads "reserved7,".
  std::vector<std::string> rows(401);
  for (int row = 0; row < 401; ++row) rows[row] = Format("reserved%d,", row);
  // Row 4 names rows 4 and 5 together, while row 5 still keeps "reserved5,".
  return WithNamedRows(std::move(rows), {
                                            {0, "Monitor life frame,"},
                                            {1, "Start,"},
                                            {2, "Stop,"},
                                            {3, "Clear Fault,"},
                                            {4, "reserved4~5,"},
                                            {6, "Grid interconnection mode,"},
                                            {20, "Cabinet Type,"},
                                            {21, "Working Mode,"},
                                            {33, "Rated Voltage,"},
                                            {34, "Rated Frequency,"},
                                            {44, "Active power setpoint,"},
                                            {46, "PF setpoint,"},
                                            {400, "Monitor batch setting end frame,"},
                                        });
}

// Rows 0 to 268 name the bits of the status words from register 32 on, 16 to a word; a spare
// bit is "reserved" followed by its register and bit. Row 269 is empty.
std::vector<std::string> StatusRows() {
  // 270 rows; the loop fills rows 0 to 268, sixteen to a register, so row 268 is register 48, bit
  // 12.
  std::vector<std::string> rows(270);
  // Register and bit are written with no separator: row 17 is register 33, bit 1, giving
  // "reserved331,"; row 269 is left out and stays empty.
  for (int row = 0; row < 269; ++row) rows[row] = Format("reserved%d%d,", 32 + row / 16, row % 16);
  // Row 268, the last generated row, is overwritten with its own name.
  return WithNamedRows(std::move(rows), {
                                            {0, "Fault status,"},
                                            {1, "Alarm status,"},
                                            {2, "Derating status,"},
                                            {16, "System ON/OFF status,"},
                                            {48, "Request upload fault,"},
                                            {80, "DC switch closed,"},
                                            {96, "Input dry contact 1 status,"},
                                            {268, "Cabinet control board ON/OFF status,"},
                                        });
}

// Each text ends in the comma that separates CSV cells; two entries carry a second "reserved,"
// header, and the last two entries are empty.
constexpr std::string_view kAnalogColumns[] = {
    "DC power*100,",
    "DC current*100,",
    "DC input voltage*100,",
    "DC bus voltage*100,",
    "DC Inductor 1 current*100,",
    "DC Inductor 2 current*100,",
    "DC Inductor 3 current*100,",
    "L1 Filter capacitor Volt*100,",
    "L2 Filter capacitor Volt*100,",
    "L3 Filter capacitor Volt*100,",
    "L1 Inductor Current*100,",
    "L2 Inductor Current *100,",
    "L3 Inductor Current*100,",
    "N phase Inductor Current*100,",
    "Monitor version*1,",
    "Module temperature,",
    "Ambient temperature*1,",
    "Cabinet temperature*1,",
    "Maximum operating capacity*100,",
    "DSP version*1,",
    "Auxiliary control board version*1,",
    "Total active power of AC bus*100,",
    "L1 active power of AC bus*100,",
    "L2 active power of AC bus*100,",
    "L3 active power of AC bus*100,",
    "L1 current of AC bus*100,",
    "L2 current of AC bus*100,",
    "L3 current of AC bus*100,",
    "AC bus frequency*100,",
    "L1-L2 voltage of AC bus*100,",
    "L2-L3 voltage of AC bus*100,",
    "L3-L1 voltage of AC bus*100,",
    "L1-N voltage of AC bus*100,",
    "L2-N voltage of AC bus*100,",
    "L3-N voltage of AC bus*100,",
    "N line current*100,",
    "Leakage current*1,",
    "Total active power of Grid*100,",
    "L1 active power of Grid*100,",
    "L2 active power of Grid*100,",
    "L3 active power of Grid*100,",
    "L1 current of Grid*100,",
    "L2 current of Grid*100,",
    "L3 current of Grid*100,",
    "Grid frequency*100,",
    "L1-L2 voltage of Grid*100,",
    "L2-L3 voltage of Grid*100,",
    "L3-L1 voltage of Grid*100,",
    "L1-N voltage of Grid*100,",
    "L2-N voltage of Grid*100,",
    "L3-N voltage of Grid*100,",
    "Active power setpoint target*10,",
    "reactive power setpoint target*10,",
    "PF setpoint target*100,",
    "Off-grid Volt regulation setpoint target*100,",
    "L1 Volt dc component*1000,",
    "L2 Volt dc component*1000,",
    "L3 Volt dc component*1000,",
    "L1 current dc component*1000,",
    "L2 current dc component*1000,",
    "L3 current dc component*1000,",
    "Total active power of Load*100,",
    "L1 active power of Load*100,",
    "L2 active power of Load*100,",
    "L3 active power of Load*100,",
    "L1 current of Load*100,",
    "L2 current of Load*100,",
    "L3 current of Load*100,",
    "Load frequency*100,",
    "L1-L2 voltage of Load*100,",
    "L2-L3 voltage of Load*100,",
    "L3-L1 voltage of Load*100,",
    "L1-N voltage of Load*100,",
    "L2-N voltage of Load*100,",
    "L3-N voltage of Load*100,reserved,",
    "reserved,",
    "reserved,",
    "Auxiliary power volt. 1 details,reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "reserved,",
    "",
    "",
};

// 46 channel headers, each ending in its CSV comma, copied into the table in this order.
constexpr std::string_view kFaultChannels[] = {
    "Grid voltage phA,",
    "Grid voltage phB,",
    "Grid voltage phC,",
    "Module output current phA,",
    "Module output current phB,",
    "Module output current phC,",
    "Inverter voltage phA,",
    "Inverter voltage phB,",
    "Inverter voltage phC,",
    "Inductor current phA,",
    "Inductor current phB,",
    "Inductor current phC,",
    "Inductor current phN,",
    "Reserved1,",
    "Reserved2,",
    "Reserved3,",
    "Battery voltage,",
    "Bus voltage,",
    "Battery current,",
    "DC Inductor Current 1,",
    "DC Inductor Current 2,",
    "DC Inductor Current 3,",
    "Leakage current,",
    "A phase load voltage RMS,",
    "B phase load voltage RMS,",
    "C phase load voltage RMS,",
    "Radiator temperature,",
    "12V voltage,",
    "Inverter voltage DC component phA,",
    "Inverter voltage DC component phB,",
    "Inverter voltage DC component phC,",
    "Inductor current DC component phA,",
    "Inductor current DC component phB,",
    "Inductor current DC component phC,",
    "Warning message A,",
    "Warning message B,",
    "Fault information A,",
    "Fault information B,",
    "Fault information C,",
    "Fault information D,",
    "Status information A,",
    "Status information B,",
    "Status information C,",
    "Status information D,",
    "Reserved4,",
    "Reserved5,",
};

}  // namespace

// Takes the rows by value and moves them in, so the temporary built for each table below is not
// copied again.
NameTable::NameTable(std::size_t rowWidth, std::vector<std::string> rows)
    : m_rowWidth(rowWidth), m_rows(std::move(rows)) {}

// Both alarm tables use one code list and one width; only the cell that each row reads differs.
const NameTable AlarmNamesEn(kAlarmWidth,
                             Column(kAlarmRows, kAlarmWidth, kAlarmNames, &CodeNames::en));
const NameTable AlarmNamesZh(kAlarmWidth,
                             Column(kAlarmRows, kAlarmWidth, kAlarmNames, &CodeNames::zh));
// The operation tables share codes but not widths, so a blanks row is 16 spaces in English and 29
// in Chinese.
const NameTable OperateNamesEn(kOperateEnWidth, Column(kOperateRows, kOperateEnWidth, kOperateNames,
                                                       &CodeNames::en));
const NameTable OperateNamesZh(kOperateZhWidth, Column(kOperateRows, kOperateZhWidth, kOperateNames,
                                                       &CodeNames::zh));
// The history alarm and operation setting tables take the wide width; the status, analog and fault
// tables below take the narrow one.
const NameTable HistoryAlarmNames(kWideRow, HistoryAlarmRows());
const NameTable OperateSettingNames(kWideRow, OperateSettingRows());
const NameTable StatusNames(kNarrowRow, StatusRows());
// Rows copies the analog and fault lists as written, one table row per entry.
const NameTable AnalogLogColumnNames(kNarrowRow, Rows(kAnalogColumns));
const NameTable FaultChannelNames(kNarrowRow, Rows(kFaultChannels));
