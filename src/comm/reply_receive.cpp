#include "comm/reply_receive.h"

#include <algorithm>

namespace comm {
namespace {

int RoomFor(const ModbusFrame& frame, int n) {
  return std::clamp(n, 0, ModbusFrame::kRxCapacity - std::max(frame.m_rxLength, 0));
}

// An exception reply (address, function, code, CRC), or the reply to a read of no register.
constexpr int kShortestRtuReply = 5;

// Drops the received bytes in front of the first beginning of a reply that more bytes could
// still complete: they can be no part of any reply, and the check reads what follows them just
// as it did with them in front. Returns how many bytes the soonest reply begun needs (0: none is
// begun). A beginning that fills the whole buffer (an address followed by function codes without
// end) is no reply's, and is dropped too.
int KeepWhatCanBecomeAReply(ModbusRtuFrame& frame) {
  ModbusRtuFrame::Pending pending = frame.PendingReply();
  if (pending.start == 0 && frame.m_rxLength == ModbusFrame::kRxCapacity) {
    frame.DropReceived(1);
    pending = frame.PendingReply();
  }
  frame.DropReceived(pending.start);
  return pending.missing;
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
  // One that came back full may have more behind it, however long the noise in front of the
  // reply; the link's bound ends what never falls silent.
  while (result == -2 && got == asked && got > 0) {
    const int missing = KeepWhatCanBecomeAReply(frame);
    // No more than the shortest reply that could still begin, so that a reply that is there
    // whole is never waited past for a silence.
    asked = RoomFor(frame, missing > 0 ? std::min(missing, kShortestRtuReply) : kShortestRtuReply);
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
