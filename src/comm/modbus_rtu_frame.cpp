#include "comm/modbus_rtu_frame.h"

#include <cstring>

#include "comm/modbus_crc.h"

namespace comm {

void ModbusRtuFrame::Init() {
  ResetCommon();
  m_address = 1;
}

const uint8_t* ModbusRtuFrame::BuildFrame() {
  int length = 0;  // without the CRC
  uint8_t* frame = BuildAddressedPart(m_address, &length);
  if (frame == nullptr) {
    m_txLength = 0;
    return nullptr;
  }
  const uint16_t crc = ModbusCrc16(frame, length);
  frame[length] = static_cast<uint8_t>(crc);
  frame[length + 1] = static_cast<uint8_t>(crc >> 8);
  m_txOffset = static_cast<int>(frame - m_txArea.data());
  m_txLength = length + 2;
  return frame;
}

int ModbusRtuFrame::ParseFrame() {
  m_replyLength = 0;
  if (m_rxLength < 4 || !ReceivedLengthValid()) return -2;
  const uint8_t* rx = m_rxBuffer.data();
  const int received = m_rxLength;
  uint8_t* reply = m_reply.data();
  const uint8_t* request = Frame();

  auto step = [&](int state, int i) {
    const int follow = received - (i + 1);
    const uint8_t b = rx[i];
    if (state == 3 || state == 4) {
      if (follow < b + 2) return detail::StepResult::Restart;
      reply[2] = b;
      std::memcpy(reply + 3, rx + i + 1, static_cast<size_t>(b) + 2);
      const uint16_t crc = ModbusCrc16(reply, b + 3);
      if (reply[b + 3] != static_cast<uint8_t>(crc) || reply[b + 4] != (crc >> 8)) {
        return detail::StepResult::Restart;
      }
      m_replyLength = b + 3;
      return detail::StepResult::Accepted;
    }
    // 6 and 16: the echo of the request's first six bytes (address, function, register or
    // start, value or count) with its CRC.
    if (follow < 5) return detail::StepResult::Restart;
    std::memcpy(reply + 2, rx + i, 6);
    const uint16_t crc = ModbusCrc16(reply, 6);
    if (reply[6] != static_cast<uint8_t>(crc) || reply[7] != (crc >> 8)) {
      return detail::StepResult::Restart;
    }
    if (m_txLength < 8 || std::memcmp(reply, request, 6) != 0) {
      return detail::StepResult::Restart;
    }
    return detail::StepResult::Accepted;
  };
  // An exception reply is five bytes: address, function | 0x80, a code that is not 0, and the
  // CRC of the three. Line noise that happens to hold 01 86 is no answer.
  auto exception = [&](int i) {
    if (received - i < 3) return -1;
    const uint8_t frame[3] = {static_cast<uint8_t>(m_address), rx[i - 1], rx[i]};
    const uint16_t crc = ModbusCrc16(frame, 3);
    if (rx[i] == 0 || rx[i + 1] != static_cast<uint8_t>(crc) || rx[i + 2] != (crc >> 8)) return -1;
    std::memcpy(reply + 2, rx + i, 3);
    return static_cast<int>(rx[i]);
  };
  return detail::ScanReply(rx, 0, received, m_address, m_functionCode, reply, step, exception);
}

ModbusRtuFrame::Pending ModbusRtuFrame::PendingReply() const {
  if (m_rxLength < 1 || !ReceivedLengthValid()) return {0, 0};
  const uint8_t* rx = m_rxBuffer.data();
  const int received = m_rxLength;
  const auto isFunction = [](uint8_t b) { return b == 3 || b == 4 || b == 6 || b == 16; };
  Pending pending{received, 0};
  for (int p = 0; p < received; ++p) {
    if (rx[p] != m_address) continue;
    // As the check reads it: other valid function codes after the address are passed over.
    int f = p + 1;
    while (f < received && isFunction(rx[f]) && rx[f] != m_functionCode) ++f;
    // Where the frame would end: an exception reply (function, code, CRC) is the shortest.
    int end = f + 4;
    if (f < received) {
      if (rx[f] == m_functionCode && (m_functionCode == 3 || m_functionCode == 4)) {
        end = f + 1 < received ? f + 4 + rx[f + 1] : f + 4;
      } else if (rx[f] == m_functionCode) {
        end = f + 7;  // the echo of a write: register or start, value or count, CRC
      } else if (rx[f] != (m_functionCode | 0x80)) {
        continue;
      }
    }
    if (end <= received) continue;  // whole, and the check did not take it
    if (pending.missing == 0) pending.start = p;
    if (pending.missing == 0 || end - received < pending.missing) pending.missing = end - received;
  }
  return pending;
}

}  // namespace comm
