#pragma once

#include <string_view>

// The English notice of a write's result, as the regulation and communication pages tell it:
// empty for success (0), else the converter's refusal or the link's failure.
std::string_view WriteResultText(int result);

// The notice of a setpoint that would not fit its register.
inline constexpr std::string_view kExceedsLimitText = "Parameter exceeds limit value!";
