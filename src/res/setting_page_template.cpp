/*
 * Builds the settings page template by appending controls to one vector in three passes: the
 * settings area, the command area and the calibration area. Small helpers turn a (column, row)
 * cell of a three-column, five-row grid into label and field places, so each setting takes one
 * call. Combo items come from the header's const char* arrays, copied into string vectors. The
 * order of the push_back calls is the page's tab order.
 */
#include "res/setting_page_template.h"

#include <string>
#include <vector>

#include "res/dialog_builder.h"
#include "res/page_templates.h"

namespace res {

using ui::Control;
using ui::ControlKind;
using ui::ControlTemplate;
namespace style = ui::style;

namespace {

using namespace setting_page;

// Copies an item array into strings in the same order, so each item keeps its position from the
// header array.
template <std::size_t N>
std::vector<std::string> Items(const std::array<const char*, N>& items) {
  return {items.begin(), items.end()};
}

// The settings area: three columns of a right-aligned label and its control.
constexpr int kColumnX[] = {10, 168, 326};
// Rows are 18 units apart, so 14-unit fields leave 4 units between rows; the last row ends at 106
// + 14 = 120.
constexpr int kRowY[] = {34, 52, 70, 88, 106};
constexpr int kLabelWidth = 95;
// The 95-wide label leaves 2 units before its field. The field ends at x + 97 + 58 = x + 155, 3
// units short of the next column, which starts 158 further on.
constexpr int kFieldX = 97;  // from the label's left edge
constexpr int kFieldWidth = 58;

// Indexes kColumnX and kRowY without a check, so column must be 0 to 2 and row 0 to 4. The label
// is 8 high and 3 down, centring it on a 14-high field (3 + 8 + 3 = 14); LabelAt(1, 2) gives {168,
// 73, 95, 8}.
ui::Place LabelAt(int column, int row) {
  return {kColumnX[column], kRowY[row] + 3, kLabelWidth, 8};
}
// FieldAt(1, 2) gives {265, 70, 58, 14}; the same range rules apply.
ui::Place FieldAt(int column, int row, int height = 14) {
  return {kColumnX[column] + kFieldX, kRowY[row], kFieldWidth, height};
}

void AddSetting(std::vector<ControlTemplate>& c, int column, int row, int labelId,
                const char* label, int comboId, std::vector<std::string> items) {
  c.push_back(
      Control(labelId, ControlKind::Static, LabelAt(column, row), label, style::AlignRight));
  // Combos get height 80 instead of the edit's 14. The items vector is moved into the control.
  c.push_back(Control(comboId, ControlKind::Combo, FieldAt(column, row, 80), "", style::Editable,
                      std::move(items)));
}

// Same cell layout as AddSetting, but the field is a plain bordered edit with no items.
void AddTimeout(std::vector<ControlTemplate>& c, int column, int row, int labelId,
                const char* label, int editId) {
  c.push_back(
      Control(labelId, ControlKind::Static, LabelAt(column, row), label, style::AlignRight));
  c.push_back(Control(editId, ControlKind::Edit, FieldAt(column, row), "", style::Border));
}

// A factory function: a right-aligned label and its button, in the rows below the settings.
void AddFactory(std::vector<ControlTemplate>& c, int column, int y, int labelId, const char* label,
                int buttonId, const char* caption) {
  // Takes a raw y instead of a row, because the factory rows at 134 and 154 lie below the grid,
  // whose last row ends at 120.
  c.push_back(Control(labelId, ControlKind::Static, {kColumnX[column], y + 3, kLabelWidth, 8},
                      label, style::AlignRight));
  c.push_back(Control(buttonId, ControlKind::Button,
                      {kColumnX[column] + kFieldX, y, kFieldWidth, 14}, caption));
}

void AddSettingsArea(std::vector<ControlTemplate>& c) {
  // Group box around the settings area, from y 3 to 178; it encloses the factory rows, which end
  // at 154 + 14 = 168.
  c.push_back(Control(ui::kNoId, ControlKind::GroupBox, {5, 3, 486, 175}));
  c.push_back(Control(kPasswordButton, ControlKind::Button, {12, 12, 50, 14}, "Password"));
  c.push_back(Control(kPasswordLabel, ControlKind::Static, {12, 15, 36, 8}, "Password:"));
  c.push_back(
      Control(kPassword, ControlKind::Edit, {52, 12, 90, 14}, "", style::Border | style::Password));
  // The serial number uses column 2's label and field x, but at y 12, on the password's line
  // rather than on a grid row.
  c.push_back(Control(kSerialLabel, ControlKind::Static, {kColumnX[2], 15, kLabelWidth, 8},
                      "序列号：", style::AlignRight));
  c.push_back(Control(kSerial, ControlKind::Edit, {kColumnX[2] + kFieldX, 12, kFieldWidth, 14}, "",
                      style::Border));

  // Rows 0 to 2 fill all three columns, row 3 fills columns 0 and 1, and row 4 holds the two
  // time-out edits in columns 0 and 1. kEnableItems serves both enable settings.
  AddSetting(c, 0, 0, kVoltageLevelLabel, "电压等级：", kVoltageLevel, Items(kVoltageLevelItems));
  AddSetting(c, 1, 0, kVoltageSystemLabel, "电压体制：", kVoltageSystem,
             Items(kVoltageSystemItems));
  AddSetting(c, 2, 0, kInterfaceLabel, "接口类型：", kInterface, Items(kInterfaceItems));
  AddSetting(c, 0, 1, kFrequencyLabel, "频率等级：", kFrequency, Items(kFrequencyItems));
  AddSetting(c, 1, 1, kDefaultGridModeLabel, "默认并离网：", kDefaultGridMode,
             Items(kDefaultGridModeItems));
  AddSetting(c, 2, 1, kOffGridParallelLabel, "离网并机使能：", kOffGridParallel,
             Items(kEnableItems));
  AddSetting(c, 0, 2, kGridCodeLabel, "认证选择：", kGridCode, Items(kGridCodeItems));
  AddSetting(c, 1, 2, kInputIoLabel, "输入IO配置：", kInputIo, Items(kInputIoItems));
  AddSetting(c, 2, 2, kBmsProtocolLabel, "BMS协议选择：", kBmsProtocol, Items(kBmsProtocolItems));
  AddSetting(c, 0, 3, kModelLabel, "机型选择：", kModel, Items(kModelItems));
  AddSetting(c, 1, 3, kDcSoftStartLabel, "直流软起外部控制使能：", kDcSoftStart,
             Items(kEnableItems));
  AddTimeout(c, 0, 4, kEmsTimeoutLabel, "EMS超时时间设置：", kEmsTimeout);
  AddTimeout(c, 1, 4, kBmsTimeoutLabel, "BMS超时时间设置：", kBmsTimeout);

  AddFactory(c, 0, 134, kSaveFactoryLabel, "保存出厂设置：", kSaveFactory, "保存");
  AddFactory(c, 1, 134, kFactoryResetLabel, "恢复出厂设置：", kFactoryReset, "恢复");
  AddFactory(c, 2, 134, kClearDataLabel, "清除数据：", kClearData, "清除数据");
  AddFactory(c, 0, 154, kRestartLabel, "复位重启：", kRestart, "重启");
  AddFactory(c, 1, 154, kClearFlagsLabel, "清除标志位：", kClearFlags, "清除标志位");
}

void AddCommandArea(std::vector<ControlTemplate>& c) {
  // The command group spans y 184 to 378 and also encloses the calibration controls, which have no
  // box of their own; the lowest of them ends at 356 + 14 = 370.
  c.push_back(Control(ui::kNoId, ControlKind::GroupBox, {5, 184, 486, 194}));
  c.push_back(Control(kBatteryParamLabel, ControlKind::Static, {10, 197, 50, 8}, "电池参数:"));
  c.push_back(Control(kBatteryParam, ControlKind::Combo, {62, 194, 95, 100}, "", style::Editable,
                      Items(kBatteryParamItems)));
  c.push_back(Control(kBatteryValue, ControlKind::Edit, {161, 194, 50, 14}, "", style::Border));
  c.push_back(Control(kActivePowerLabel, ControlKind::Static, {222, 197, 50, 8}, "有功调节*10"));
  c.push_back(Control(kActivePower, ControlKind::Edit, {274, 194, 50, 14}, "", style::Border));
  c.push_back(Control(kTestPreset, ControlKind::Button, {336, 194, 75, 14}, "一键测试参数"));
  c.push_back(Control(kAgingPreset, ControlKind::Button, {418, 194, 75, 14}, "一键老化参数",
                      style::Hidden | style::Disabled));

  // The run buttons are laid out left to right in this order, 60 wide at steps of 66: x 10, 76,
  // 142, 208 and 274.
  const std::pair<int, const char*> runButtons[] = {
      {kPowerOn, "开机"}, {kPowerOff, "关机"},       {kGridTied, "并网"},
      {kOffGrid, "离网"}, {kClearFault, "清除故障"},
  };
  int x = 10;
  for (const auto& [id, caption] : runButtons) {
    c.push_back(Control(id, ControlKind::Button, {x, 214, 60, 14}, caption));
    x += 66;
  }
  // After five steps x is 340, so the wider soft-start flag button starts at 340 and ends at 440.
  c.push_back(
      Control(kDcSoftStartFlag, ControlKind::Button, {x, 214, 100, 14}, "直流软起允许标志位"));
  c.push_back(Control(kAgingMode, ControlKind::Button, {10, 234, 60, 14}, "老化模式"));
  c.push_back(Control(kCalibrationMode, ControlKind::Button, {76, 234, 60, 14}, "校准测试"));
}

void AddCalibrationArea(std::vector<ControlTemplate>& c) {
  c.push_back(Control(kReferenceLabel, ControlKind::Static, {10, 261, 50, 8}, "参考校准:"));
  c.push_back(Control(kReference, ControlKind::Combo, {62, 258, 95, 120}, "", style::Editable,
                      Items(kReferenceItems)));
  c.push_back(Control(kInitCalibration, ControlKind::Button, {166, 258, 60, 14}, "初始化校准"));
  c.push_back(Control(kResetCalibration, ControlKind::Button, {232, 258, 60, 14}, "复位校准"));
  c.push_back(Control(kActualLabel, ControlKind::Static, {10, 281, 50, 8}, "实际测量值:"));
  c.push_back(Control(kActual, ControlKind::Edit, {62, 278, 50, 14}, "", style::Border));
  c.push_back(
      Control(kShownLabel, ControlKind::Static, {118, 281, 40, 8}, "显示值:", style::AlignRight));
  c.push_back(
      Control(kShown, ControlKind::Edit, {162, 278, 64, 14}, "", style::Border | style::ReadOnly));
  c.push_back(Control(kConfirmCalibration, ControlKind::Button, {232, 278, 60, 14}, "确认校准"));

  // The inverter rows: a reference column, then phases A, B and C.
  constexpr int kColumns[] = {62, 118, 174, 230};
  // Column headings at y 304, centred over the four 50-wide columns at x 62, 118, 174 and 230.
  const std::pair<int, const char*> heads[] = {
      {kHeadReference, "参考值"}, {kHeadA, "A相"}, {kHeadB, "B相"}, {kHeadC, "C相"}};
  for (int k = 0; k < 4; ++k) {
    c.push_back(Control(heads[k].first, ControlKind::Static, {kColumns[k], 304, 50, 8},
                        heads[k].second, style::AlignCenter));
  }
  // One inverter row: its label, four read-only boxes under the heading columns, and its calibrate
  // and initialise buttons.
  struct Row {
    int y;
    int labelId;
    const char* label;
    int boxes[4];
    int calibrateId;
    const char* calibrate;
    int initId;
    const char* init;
  };
  const Row rows[] = {
      {314,
       kInverterVoltageLabel,
       "逆变电压:",
       {kRatedVoltage, kVoltageA, kVoltageB, kVoltageC},
       kCalibrateVoltage,
       "校准逆变电压",
       kInitVoltage,
       "初始化逆变电压"},
      {334,
       kInverterCurrentLabel,
       "逆变电流:",
       {kReferenceCurrent, kCurrentA, kCurrentB, kCurrentC},
       kCalibrateCurrent,
       "校准逆变电流",
       kInitCurrent,
       "初始化逆变电流"},
  };
  // The two rows sit at y 314 and 334. The label drops 3 units, as in LabelAt, and the buttons
  // follow at x 300 and 381, after the last box ends at 280.
  for (const Row& row : rows) {
    c.push_back(Control(row.labelId, ControlKind::Static, {10, row.y + 3, 50, 8}, row.label));
    for (int k = 0; k < 4; ++k) {
      c.push_back(Control(row.boxes[k], ControlKind::Edit, {kColumns[k], row.y, 50, 14}, "",
                          style::Border | style::ReadOnly));
    }
    c.push_back(Control(row.calibrateId, ControlKind::Button, {300, row.y, 75, 14}, row.calibrate));
    c.push_back(Control(row.initId, ControlKind::Button, {381, row.y, 80, 14}, row.init));
  }
  c.push_back(Control(kSaveData, ControlKind::Button, {300, 356, 75, 14}, "保存数据",
                      style::Hidden | style::Disabled));
  c.push_back(Control(kDynamicPower, ControlKind::Button, {381, 356, 80, 14}, "动态功率",
                      style::Hidden | style::Disabled));
}

}  // namespace

// The three passes must run in this order for tab order to go settings, then commands, then
// calibration; the vector is then moved into the template.
ui::DialogTemplate SettingPageTemplate() {
  std::vector<ControlTemplate> controls;
  AddSettingsArea(controls);
  AddCommandArea(controls);
  AddCalibrationArea(controls);
  return Dialog(kDialogId, 508, 400, "Setting", std::move(controls));
}

}  // namespace res
