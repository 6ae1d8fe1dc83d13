/*
 * Builds and reads the handshake's frames. ReplyComplete tells a receive loop when a reply is as
 * long as its MBAP header announces. IsModelReply and DeviceKind check a reply's header before
 * reading its data. UpgradeText joins the password and a clipped server address.
 */
#include "update/upgrade_frames.h"

#include <algorithm>

namespace upgrade {

namespace {

constexpr std::size_t kMbapLengthAt = 4;  // bytes after the length field: unit id and PDU
// Transaction, protocol and length, two bytes each; the announced length counts the bytes that
// follow them.
constexpr std::size_t kHeaderBeforeUnit = 6;

// Unit 1, function 3 and the byte count sit at offsets 6 to 8. A reply with any other function
// byte fails here.
bool IsReadReply(std::span<const std::uint8_t, kReplySize> reply, std::uint8_t byteCount) {
  return reply[6] == 1 && reply[7] == 3 && reply[8] == byteCount;
}

}  // namespace

bool ReplyComplete(std::span<const std::uint8_t> received) {
  if (received.size() < kHeaderBeforeUnit) return false;
  const std::size_t announced =
      kHeaderBeforeUnit + ((received[kMbapLengthAt] << 8) | received[kMbapLengthAt + 1]);
  // The cap lets a reply that announces more than the buffer holds end once kReplySize bytes are
  // in. For example, length 19 gives 6 + 19 = 25.
  return received.size() >= std::min(announced, kReplySize);
}

bool IsModelReply(std::span<const std::uint8_t, kReplySize> reply) {
  // 16 data bytes are the eight registers read. Only the first characters, as many as the code
  // has, are compared, starting at offset 9.
  return IsReadReply(reply, 16) &&
         std::equal(kModelCode.begin(), kModelCode.end(), reply.begin() + 9,
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

std::uint8_t DeviceKind(std::span<const std::uint8_t, kReplySize> reply) {
  if (!IsReadReply(reply, 2)) return kKindNone;
  switch ((reply[9] << 8) | reply[10]) {
    case 0:
      return kKindZero;
    case 65:
      return 1;
    case 1955:
      return 2;
    default:
      return kKindNone;
  }
}

std::string UpgradeText(std::string_view serverAddress) {
  std::string text(kPassword);
  // 25 - 1 - 9 = 15 characters of address at most, so the text with a terminating zero fits the
  // 25-byte buffer.
  text.append(serverAddress.substr(0, kUpgradeTextSize - 1 - kPassword.size()));
  return text;
}

}  // namespace upgrade
