#include "comm/read_reply_data.h"

#include <cstring>

namespace comm {
namespace {

// Bytes in front of a read's data in the accepted reply: address, function, byte count (RTU);
// MBAP header, unit id, function, byte count (TCP).
constexpr int kRtuDataOffset = 3;
constexpr int kTcpDataOffset = 9;

int CopyData(const ModbusFrame& frame, int dataOffset, uint16_t count, uint8_t* out) {
  const int bytes = 2 * static_cast<int>(count);
  if (frame.m_replyLength < bytes + dataOffset || frame.m_replyLength > ModbusFrame::kRxCapacity) {
    return -2;
  }
  if (out != nullptr && bytes > 0) {
    std::memcpy(out, frame.m_reply.data() + dataOffset, static_cast<size_t>(bytes));
  }
  return 0;
}

}  // namespace

int CopyReadData(const ModbusRtuFrame& frame, uint16_t count, uint8_t* out) {
  return CopyData(frame, kRtuDataOffset, count, out);
}

int CopyReadData(const ModbusTcpFrame& frame, uint16_t count, uint8_t* out) {
  return CopyData(frame, kTcpDataOffset, count, out);
}

}  // namespace comm
