#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// What the upgrade handshake sends a converter and how it reads the answers: two Modbus TCP reads
// (the model code in registers 17 to 19, the kind in register 706) and the upgrade text, which
// is no Modbus frame but the password immediately followed by the server's address.
namespace upgrade {

inline constexpr std::string_view kPassword = "UPK305172";
inline constexpr std::string_view kModelCode = "QDX003";
// Transaction 0, protocol 0, length 6, unit 1, function 3: registers 17 to 24.
inline constexpr std::array<std::uint8_t, 12> kModelRequest = {0, 0, 0, 0,    0, 6,
                                                               1, 3, 0, 0x11, 0, 8};
// ... register 706 alone.
inline constexpr std::array<std::uint8_t, 12> kKindRequest = {0, 0, 0,    0,    0, 6,
                                                              1, 3, 0x02, 0xC2, 0, 1};
// The most that is read of an answer.
inline constexpr std::size_t kReplySize = 25;
// The upgrade text's buffer: the password and the longest dotted address, 9 + 15 bytes.
inline constexpr std::size_t kUpgradeTextSize = 25;

// Converter kinds as the page keeps them.
inline constexpr std::uint8_t kKindNone = 0;
inline constexpr std::uint8_t kKindZero = 0xFF;  // the kind register read 0

// True when `received` holds the whole reply that its header announces (at most kReplySize).
bool ReplyComplete(std::span<const std::uint8_t> received);
// True when `reply` reads registers 17 to 24 of unit 1 and they begin with the model code.
bool IsModelReply(std::span<const std::uint8_t, kReplySize> reply);
// The kind that a reply to kKindRequest gives: 1 or 2 for the two converter kinds, kKindZero for
// a register read as 0, kKindNone for anything else or no valid reply.
std::uint8_t DeviceKind(std::span<const std::uint8_t, kReplySize> reply);
// The password followed by the server's address (dotted text, at most 15 characters: the rest of
// a longer text is left out so that the text never outgrows its buffer).
std::string UpgradeText(std::string_view serverAddress);

}  // namespace upgrade
