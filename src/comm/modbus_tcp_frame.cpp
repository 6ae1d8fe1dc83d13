#include "comm/modbus_tcp_frame.h"

#include <cstring>

#include "comm/modbus_crc.h"

namespace comm {

void ModbusTcpFrame::Init() {
  ResetCommon();
  m_transactionId = 0;
  m_unitId = 1;
}

const uint8_t* ModbusTcpFrame::BuildFrame() {
  int length = 0;  // unit id onwards: what the MBAP length field counts
  uint8_t* part = BuildAddressedPart(m_unitId, &length);
  if (part == nullptr) {
    m_txLength = 0;
    return nullptr;
  }
  ++m_transactionId;
  uint8_t* frame = part - 6;
  frame[0] = static_cast<uint8_t>(m_transactionId >> 8);
  frame[1] = static_cast<uint8_t>(m_transactionId);
  frame[2] = 0;
  frame[3] = 0;
  frame[4] = static_cast<uint8_t>(length >> 8);
  frame[5] = static_cast<uint8_t>(length);
  m_txOffset = static_cast<int>(frame - m_txArea.data());
  m_txLength = length + 6;
  return frame;
}

int ModbusTcpFrame::ParseFrame() {
  m_replyLength = 0;
  if (m_rxLength < 8 || !ReceivedLengthValid()) return -2;
  const uint8_t* rx = m_rxBuffer.data();
  const int received = m_rxLength;
  if (((rx[4] << 8) | rx[5]) != received - 6) return -2;
  std::memcpy(m_reply.data(), rx, 6);
  uint8_t* reply = m_reply.data();
  const uint8_t* request = Frame();
  const bool requestBuilt = m_txLength >= 12;
  const bool idsMatch = requestBuilt && std::memcmp(rx, request, 4) == 0;

  auto step = [&](int state, int i) {
    const int follow = received - (i + 1);
    const uint8_t b = rx[i];
    if (state == 3 || state == 4) {
      if (follow < b) return detail::StepResult::Restart;
      reply[8] = b;
      std::memcpy(reply + 9, rx + i + 1, b);
      if (!idsMatch) return detail::StepResult::Restart;
      m_replyLength = b + 9;
      return detail::StepResult::Accepted;
    }
    if (follow < 3) return detail::StepResult::Restart;
    std::memcpy(reply + 8, rx + i, 4);
    if (!requestBuilt) return detail::StepResult::Restart;
    // A single write's echo repeats the whole request; a multiple write's echo repeats its ids,
    // unit, function, start and count, with the length of those six bytes (the request's own
    // length field counts its data too). Nothing else makes a write done.
    const bool echoed = state == 6 ? std::memcmp(reply, request, 12) == 0
                                   : idsMatch && rx[4] == 0 && rx[5] == 6 &&
                                         std::memcmp(reply + 6, request + 6, 6) == 0;
    if (!echoed) return detail::StepResult::Restart;
    m_replyLength = 12;
    return detail::StepResult::Accepted;
  };
  // An exception reply is a frame of its own, as a normal reply is: the request's transaction
  // and protocol ids, a length of 3 (unit, function | 0x80, code) and a code that is not 0.
  auto exception = [&](int i) {
    if (i >= received || !idsMatch || ((rx[4] << 8) | rx[5]) != 3 || rx[i] == 0) return -1;
    reply[8] = rx[i];
    return static_cast<int>(rx[i]);
  };
  return detail::ScanReply(rx, 6, received, m_unitId, m_functionCode, reply + 6, step, exception);
}

int ModbusTcpFrame::OtherTransactionLength() const {
  // What the length field of a reply can say: unit, function and exception code at least; unit,
  // function, byte count and 255 data bytes at most.
  constexpr int kShortest = 3;
  constexpr int kLongest = 258;
  if (m_rxLength < 6 || !ReceivedLengthValid() || m_txLength < 12) return 0;
  const uint8_t* rx = m_rxBuffer.data();
  const int length = (rx[4] << 8) | rx[5];
  if (rx[2] != 0 || rx[3] != 0 || length < kShortest || length > kLongest) return 0;
  const uint8_t* request = Frame();
  if (rx[0] == request[0] && rx[1] == request[1]) return 0;
  return 6 + length;
}

int ModbusTcpFrame::RtuFormRefusal() const {
  if (m_rxLength != 5) return -2;
  const uint8_t* rx = m_rxBuffer.data();
  const uint16_t crc = ModbusCrc16(rx, 3);
  if (rx[0] != m_unitId || rx[1] != 0x86 || rx[2] == 0 || rx[3] != static_cast<uint8_t>(crc) ||
      rx[4] != (crc >> 8)) {
    return -2;
  }
  return rx[2];
}

}  // namespace comm
