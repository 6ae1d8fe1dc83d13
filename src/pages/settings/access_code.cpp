#include "pages/settings/access_code.h"

#include <array>
#include <utility>

namespace {

// Compared in this order; the first equal code decides.
constexpr std::array<std::pair<std::string_view, AccessLevel>, 5> kCodes = {{
    {"58314790", AccessLevel::Full},
    {"MRTQV41", AccessLevel::Full},
    {"DWNXB62", AccessLevel::Commands},
    {"KT80461937", AccessLevel::Settings},
    {"RV53920814", AccessLevel::Settings},
}};

// The unlock values are the eight-digit code's two halves.
constexpr std::uint16_t Digits(std::string_view text) {
  std::uint16_t value = 0;
  for (const char c : text) value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  return value;
}
static_assert(Digits(kCodes[0].first.substr(0, 4)) == kUnlockValueHigh);
static_assert(Digits(kCodes[0].first.substr(4, 4)) == kUnlockValueLow);

}  // namespace

AccessLevel AccessLevelOf(std::string_view code) {
  for (const auto& [text, level] : kCodes) {
    if (code == text) return level;
  }
  return AccessLevel::None;
}
