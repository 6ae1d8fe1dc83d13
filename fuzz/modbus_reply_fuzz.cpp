// Feeds outside bytes to both reply checks, for every function code the master sends, and to the
// copy-out of an accepted read. The first input byte picks the request; the rest is what the
// converter "sent".
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"
#include "comm/read_reply_data.h"

namespace {

constexpr uint32_t kFunctions[] = {3, 4, 6, 16};

template <typename Frame>
void CheckReply(uint32_t function, uint16_t start, uint16_t count, const uint8_t* data,
                size_t size) {
  Frame frame;
  frame.Init();
  frame.m_functionCode = function;
  frame.m_start = start;
  frame.m_count = count;
  const uint8_t payload[4] = {0x12, 0x34, 0x56, 0x78};
  frame.AppendPayload(payload, function == 16 ? 4 : (function == 6 ? 2 : 0));
  if (frame.BuildFrame() == nullptr) std::abort();

  const size_t received = size < frame.m_rxBuffer.size() ? size : frame.m_rxBuffer.size();
  if (received > 0) std::memcpy(frame.m_rxBuffer.data(), data, received);
  frame.m_rxLength = static_cast<int32_t>(received);
  const int result = frame.ParseFrame();
  if (result < -2 || result > 255) std::abort();
  if (frame.m_replyLength < 0 || frame.m_replyLength > static_cast<int>(frame.m_reply.size())) {
    std::abort();
  }
  if (result != 0 || (function != 3 && function != 4)) return;

  // Exactly count × 2 bytes of room, so that any copy beyond them is caught.
  const size_t bytes = 2u * count;
  auto out = std::make_unique<uint8_t[]>(bytes == 0 ? 1 : bytes);
  const int copied = comm::CopyReadData(frame, count, out.get());
  if (copied != 0 && copied != -2) std::abort();
  comm::CopyReadData(frame, count, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t function = kFunctions[data[0] & 3];
  // A count from 0 up to beyond what any reply can carry.
  const uint16_t count = static_cast<uint16_t>(data[1] % 140);
  const uint16_t start = static_cast<uint16_t>(data[0] << 4);
  CheckReply<comm::ModbusRtuFrame>(function, start, count, data + 2, size - 2);
  CheckReply<comm::ModbusTcpFrame>(function, start, count, data + 2, size - 2);
  return 0;
}
