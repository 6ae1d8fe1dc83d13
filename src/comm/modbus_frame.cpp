/*
 * Appends to the payload, trims received bytes from the buffer's front and writes each function's
 * header backwards from the payload's fixed start, so the frame never needs moving.
 */
#include "comm/modbus_frame.h"

#include <cstring>

namespace comm {

bool ModbusFrame::AppendPayload(const uint8_t* data, int length) {
  // A negative stored length is refused too, so the copy never starts in front of the payload.
  if (length < 0 || (data == nullptr && length > 0) || m_payloadLength < 0 ||
      m_payloadLength + length > kPayloadCapacity) {
    return false;
  }
  if (length > 0) std::memcpy(Payload() + m_payloadLength, data, static_cast<size_t>(length));
  m_payloadLength += length;
  return true;
}

void ModbusFrame::DropReceived(int length) {
  if (!ReceivedLengthValid() || length <= 0) return;
  // Clamped: asking for more than was received just empties the buffer.
  const int dropped = length < m_rxLength ? length : m_rxLength;
  std::memmove(m_rxBuffer.data(), m_rxBuffer.data() + dropped,
               static_cast<size_t>(m_rxLength - dropped));
  m_rxLength -= dropped;
}

uint8_t* ModbusFrame::BuildAddressedPart(uint32_t id, int* length) {
  uint8_t* payload = Payload();
  uint8_t* part = nullptr;
  switch (m_functionCode) {
    case 3:
    case 4:
      part = payload - 6;
      *length = 6;
      break;
    case 6:
      // Function 6 carries its value in the payload, so only four header bytes precede it; a
      // 2-byte value gives length 6.
      part = payload - 4;
      *length = 4 + m_payloadLength;
      break;
    case 16:
      if (m_payloadLength > 255) return nullptr;
      // Seven bytes, with the byte count at [6] directly before the payload.
      part = payload - 7;
      part[6] = static_cast<uint8_t>(m_payloadLength);
      *length = 7 + m_payloadLength;
      break;
    default:
      return nullptr;
  }
  part[0] = static_cast<uint8_t>(id);
  part[1] = static_cast<uint8_t>(m_functionCode);
  part[2] = static_cast<uint8_t>(m_start >> 8);
  part[3] = static_cast<uint8_t>(m_start);
  if (m_functionCode != 6) {
    part[4] = static_cast<uint8_t>(m_count >> 8);
    part[5] = static_cast<uint8_t>(m_count);
  }
  return part;
}

void ModbusFrame::ResetCommon() {
  m_functionCode = 0;
  m_start = 0;
  m_count = 0;
  m_role = 1;
  m_rxBuffer.fill(0);
  m_txArea.fill(0);
  m_reply.fill(0);
  m_rxLength = 0;
  m_txLength = 0;
  m_replyLength = 0;
  m_payloadLength = 0;
  m_txOffset = kHeaderRoom;
}

}  // namespace comm
