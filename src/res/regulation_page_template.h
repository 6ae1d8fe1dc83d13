#pragma once

#include <array>

// The control and regulation page (template 134): its control ids and combo-box items. The
// template itself is res::RegulationPageTemplate() (page_templates.h).

namespace res::regulation_page {
inline constexpr int kDialogId = 134;
inline constexpr int kStart = 1001;
inline constexpr int kStandby = 1005;      // hidden, no effect
inline constexpr int kExitStandby = 1006;  // hidden, no effect
inline constexpr int kGridTied = 1007;
inline constexpr int kOffGrid = 1008;
inline constexpr int kClearFault = 1009;
inline constexpr int kStop = 1010;
inline constexpr int kActivePower = 1011;
inline constexpr int kReactivePower = 1012;
inline constexpr int kReactiveMode = 1026;
inline constexpr int kPowerFactor = 1093;  // hidden and disabled
inline constexpr int kActiveModeLabel = 1098;
inline constexpr int kActiveMode = 1099;

inline constexpr std::array<const char*, 4> kActiveModeItems = {
    "Constant Active Power", "Volt-Watt", "Freq-Watt", "Volt-Watt&Freq-Watt"};
inline constexpr std::array<const char*, 4> kReactiveModeItems = {
    "Constant Reactive Power", "Volt-VAR", "Constant PF", "Watt-PF(VDE)"};
}  // namespace res::regulation_page
