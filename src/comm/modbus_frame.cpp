#include "comm/modbus_frame.h"

#include <cstring>

namespace comm {

bool ModbusFrame::AppendPayload(const uint8_t* data, int length) {
  if (length < 0 || (data == nullptr && length > 0) || m_payloadLength < 0 ||
      m_payloadLength + length > kPayloadCapacity) {
    return false;
  }
  if (length > 0) std::memcpy(Payload() + m_payloadLength, data, static_cast<size_t>(length));
  m_payloadLength += length;
  return true;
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
