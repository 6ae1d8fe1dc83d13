#pragma once

#include <cstdint>
#include <string_view>

// The access codes of the settings page and the levels they open.
enum class AccessLevel {
  None,      // no code: every group hidden
  Settings,  // the settings group
  Commands,  // the settings and command groups
  Full,      // all three groups, after the converter's protected parameters are unlocked
};

// The level of a typed code: the whole text, exactly and case-sensitively (no trimming).
AccessLevel AccessLevelOf(std::string_view code);

// What unlocks the converter's protected parameters: register 4007 receives the first four
// digits of the eight-digit full-level code read as a decimal number, 4008 its last four. Both
// full-level codes send these same values.
inline constexpr std::uint16_t kUnlockRegisterHigh = 4007;
inline constexpr std::uint16_t kUnlockRegisterLow = 4008;
inline constexpr std::uint16_t kUnlockValueHigh = 5831;
inline constexpr std::uint16_t kUnlockValueLow = 4790;
