#pragma once

#include <array>

#include "res/setting_page_template.h"

// The settings page's controls as its behaviour sees them: the three groups that the access
// levels show (in the order in which they are shown, hidden, enabled and disabled), and the
// controls that write and show the device settings.
namespace setting_controls {

namespace sp = res::setting_page;

// Shown with the settings group; the "Password" button takes their place while it is hidden.
inline constexpr std::array<int, 2> kPasswordEntry = {sp::kPasswordLabel, sp::kPassword};

inline constexpr std::array<int, 38> kSettings = {
    sp::kVoltageLevelLabel,    sp::kVoltageLevel,    sp::kVoltageSystemLabel, sp::kVoltageSystem,
    sp::kFrequencyLabel,       sp::kFrequency,       sp::kGridCodeLabel,      sp::kGridCode,
    sp::kDefaultGridModeLabel, sp::kDefaultGridMode, sp::kModelLabel,         sp::kModel,
    sp::kRestartLabel,         sp::kRestart,         sp::kInputIoLabel,       sp::kInputIo,
    sp::kDcSoftStartLabel,     sp::kDcSoftStart,     sp::kInterfaceLabel,     sp::kInterface,
    sp::kOffGridParallelLabel, sp::kOffGridParallel, sp::kBmsProtocolLabel,   sp::kBmsProtocol,
    sp::kEmsTimeoutLabel,      sp::kEmsTimeout,      sp::kBmsTimeoutLabel,    sp::kBmsTimeout,
    sp::kSaveFactoryLabel,     sp::kSaveFactory,     sp::kFactoryResetLabel,  sp::kFactoryReset,
    sp::kClearDataLabel,       sp::kClearData,       sp::kClearFlagsLabel,    sp::kClearFlags,
    sp::kSerialLabel,          sp::kSerial};

inline constexpr std::array<int, 14> kCommands = {
    sp::kBatteryParamLabel, sp::kBatteryParam,   sp::kBatteryValue, sp::kActivePowerLabel,
    sp::kActivePower,       sp::kTestPreset,     sp::kPowerOn,      sp::kPowerOff,
    sp::kGridTied,          sp::kOffGrid,        sp::kClearFault,   sp::kAgingMode,
    sp::kCalibrationMode,   sp::kDcSoftStartFlag};

// The buttons of the sequences that the sequence worker writes: while one runs, all three stay
// disabled.
inline constexpr std::array<int, 3> kSequenceButtons = {sp::kTestPreset, sp::kInitVoltage,
                                                        sp::kInitCurrent};

// Never shown and never enabled, whatever the level or the link.
inline constexpr std::array<int, 2> kAlwaysOff = {sp::kSaveData, sp::kDynamicPower};

inline constexpr std::array<int, 27> kCalibration = {sp::kHeadReference,
                                                     sp::kHeadA,
                                                     sp::kHeadB,
                                                     sp::kHeadC,
                                                     sp::kInverterVoltageLabel,
                                                     sp::kRatedVoltage,
                                                     sp::kVoltageA,
                                                     sp::kVoltageB,
                                                     sp::kVoltageC,
                                                     sp::kInverterCurrentLabel,
                                                     sp::kReferenceCurrent,
                                                     sp::kCurrentA,
                                                     sp::kCurrentB,
                                                     sp::kCurrentC,
                                                     sp::kCalibrateVoltage,
                                                     sp::kCalibrateCurrent,
                                                     sp::kInitVoltage,
                                                     sp::kInitCurrent,
                                                     sp::kInitCalibration,
                                                     sp::kReferenceLabel,
                                                     sp::kReference,
                                                     sp::kResetCalibration,
                                                     sp::kActualLabel,
                                                     sp::kActual,
                                                     sp::kShownLabel,
                                                     sp::kShown,
                                                     sp::kConfirmCalibration};

// A device setting: its register and the control that shows it; a combo box writes its selected
// item's index on selection, an edit (a time-out) its number on Enter. In register order, as the
// refresh reads them: 325 to 331, then 748 to 800.
struct SettingControl {
  int reg;
  int id;
  bool isCombo;
};
inline constexpr std::array<SettingControl, 13> kSettingCtrlIds = {{
    {325, sp::kInterface, true},
    {327, sp::kEmsTimeout, false},
    {328, sp::kInputIo, true},
    {329, sp::kBmsTimeout, false},
    {330, sp::kBmsProtocol, true},
    {331, sp::kDefaultGridMode, true},
    {748, sp::kVoltageLevel, true},
    {749, sp::kFrequency, true},
    {750, sp::kVoltageSystem, true},
    {755, sp::kModel, true},
    {756, sp::kOffGridParallel, true},
    {757, sp::kDcSoftStart, true},
    {800, sp::kGridCode, true},
}};

}  // namespace setting_controls
