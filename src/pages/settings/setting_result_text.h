#pragma once

#include <string_view>

// The settings page's texts for the result of a write; success has one too.
std::string_view SettingWriteResultText(int result);

// The settings page's notice of a value that its register cannot hold (the converter's own
// answer to a value beyond its limits reads the same).
inline constexpr std::string_view kSettingLimitText = "0x03:参数超限幅";
