#include "comm/reply_receive.h"

#include <algorithm>

namespace comm {
namespace {

int RoomFor(const ModbusFrame& frame, int n) {
  return std::clamp(n, 0, ModbusFrame::kRxCapacity - std::max(frame.m_rxLength, 0));
}

int CheckTcp(ModbusTcpFrame& frame, bool singleWrite) {
  const int result = frame.ParseFrame();
  return result == -2 && singleWrite ? frame.RtuFormRefusal() : result;
}

}  // namespace

int ReceiveRtuReply(ModbusRtuFrame& frame, int wanted, const ReceiveMore& receive) {
  uint8_t* rx = frame.m_rxBuffer.data();
  frame.m_rxLength = 0;
  int asked = RoomFor(frame, wanted);
  int got = receive(rx, asked);
  frame.m_rxLength = got;
  int result = frame.ParseFrame();
  // A receive that ended before it had all it asked for ended in silence: nothing more comes.
  while (result == -2 && got == asked && got > 0) {
    asked = RoomFor(frame, frame.MissingBytes());
    if (asked == 0) break;
    got = receive(rx + frame.m_rxLength, asked);
    if (got <= 0) break;
    frame.m_rxLength += got;
    result = frame.ParseFrame();
  }
  return result;
}

int ReceiveTcpReply(ModbusTcpFrame& frame, int wanted, bool singleWrite,
                    const ReceiveMore& receive) {
  uint8_t* rx = frame.m_rxBuffer.data();
  frame.m_rxLength = 0;
  const int asked = RoomFor(frame, wanted);
  frame.m_rxLength = receive(rx, asked);
  int result = CheckTcp(frame, singleWrite);
  while (result == -2 && frame.m_rxLength > 0) {
    const int other = frame.OtherTransactionLength();
    if (other == 0) break;
    if (other > frame.m_rxLength) {
      const int rest = RoomFor(frame, other - frame.m_rxLength);
      const int got = rest > 0 ? receive(rx + frame.m_rxLength, rest) : 0;
      if (got <= 0) break;
      frame.m_rxLength += got;
      if (frame.m_rxLength < other) break;
    }
    frame.DropReceived(other);
    if (frame.m_rxLength < asked) {
      const int got = receive(rx + frame.m_rxLength, asked - frame.m_rxLength);
      if (got > 0) frame.m_rxLength += got;
    }
    if (frame.m_rxLength == 0) break;
    result = CheckTcp(frame, singleWrite);
  }
  return result;
}

}  // namespace comm
