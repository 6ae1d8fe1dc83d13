#include "comm/modbus_master.h"

#include <algorithm>
#include <chrono>

#include "comm/read_reply_data.h"
#include "comm/reply_receive.h"
#include "comm/serial_read.h"
#include "platform/thread/busy_word.h"

namespace comm {

// One operation's request and its waiting rules.
struct ModbusMaster::Request {
  uint8_t function;
  uint16_t start;
  uint16_t count;
  bool setsCount;       // the single write leaves the context's count as it was
  const uint8_t* data;  // appended to the payload when it fits
  int dataLength;
  int serialPolls;  // 10-ms polls of a busy word before giving up
  int tcpPolls;
  int serialReplyLength;  // bytes asked of the receive
  int tcpReplyLength;
};

namespace {

template <typename Frame, typename Request>
const uint8_t* Prepare(Frame& frame, const Request& request) {
  frame.m_functionCode = request.function;
  frame.m_start = request.start;
  if (request.setsCount) frame.m_count = request.count;
  if (request.data != nullptr) frame.AppendPayload(request.data, request.dataLength);
  return frame.BuildFrame();
}

// The end of every transaction that held the link: nothing of this request survives in the
// context but the transaction id.
template <typename Frame, typename Request>
int Finish(Frame& frame, int result, const Request& request, uint8_t* out) {
  frame.m_payloadLength = 0;
  frame.m_txLength = 0;
  if (result == 0 && request.function == 3) {
    result = CopyReadData(frame, request.count, out);
  }
  frame.m_rxLength = 0;
  frame.m_replyLength = 0;
  return result;
}

constexpr std::chrono::milliseconds kBusyPoll{10};

int ReceiveLength(int wanted) {
  return std::clamp(wanted, 0, ModbusFrame::kRxCapacity);
}

}  // namespace

ModbusMaster::ModbusMaster(const std::atomic<uint8_t>* linkMode, TcpLink* tcpLink,
                           SerialHandle* serial)
    : m_pLinkMode(linkMode), m_pTcpLink(tcpLink), m_pSerial(serial) {
  m_rtu.Init();
  m_tcp.Init();
}

int ModbusMaster::ReadHoldingRegisters(uint16_t start, uint16_t count, uint8_t* out) {
  const int dataBytes = 2 * static_cast<int>(count);
  const Request request{3, start, count, true,          nullptr,
                        0, 2000,  1000,  dataBytes + 5, dataBytes + 9};
  return Transact(request, out);
}

int ModbusMaster::WriteSingleRegister(uint16_t reg, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  const Request request{6, reg, 0, false, bytes, 2, 2000, 200, 8, 12};
  return Transact(request, nullptr);
}

int ModbusMaster::WriteMultipleRegisters(uint16_t start, uint16_t count, const uint8_t* data) {
  const Request request{16, start, count, true, data, 2 * static_cast<int>(count), 500, 200, 8, 12};
  return Transact(request, nullptr);
}

int ModbusMaster::Transact(const Request& request, uint8_t* out) {
  if (Stopped()) return -2;
  const bool tcp = m_pLinkMode != nullptr && m_pLinkMode->load(std::memory_order_acquire) != 0;
  return tcp ? TransactTcp(request, out) : TransactSerial(request, out);
}

int ModbusMaster::TransactSerial(const Request& request, uint8_t* out) {
  if (!platform::TakeBusyWord(m_serialBusy, request.serialPolls, kSending, kBusyPoll, &m_stop)) {
    return Stopped() ? -2 : -1;
  }
  int result = -2;
  if (const uint8_t* frame = Prepare(m_rtu, request)) {
    // Held for the whole transaction: closing the port meanwhile cannot pull it away.
    const SerialHandle::PortPtr port = m_pSerial != nullptr ? m_pSerial->Get() : nullptr;
    if (port) {
      port->Purge(true, false);
      port->Write(frame, static_cast<size_t>(m_rtu.m_txLength));
    }
    m_serialBusy.store(kAwaitingReply);
    const auto wanted = static_cast<uint32_t>(ReceiveLength(request.serialReplyLength));
    const auto begun = std::chrono::steady_clock::now();
    bool first = true;
    result = ReceiveRtuReply(m_rtu, static_cast<int>(wanted), [&](uint8_t* buffer, int n) {
      const auto count = static_cast<uint32_t>(n);
      const uint32_t got = first
                               ? SerialRead(port.get(), buffer, count, &m_stop)
                               : SerialReadMore(port.get(), buffer, count, begun, wanted, &m_stop);
      first = false;
      return static_cast<int>(got);
    });
  }
  result = Finish(m_rtu, result, request, out);
  m_serialBusy.store(kIdle);
  return result;
}

int ModbusMaster::TransactTcp(const Request& request, uint8_t* out) {
  if (!platform::TakeBusyWord(m_tcpBusy, request.tcpPolls, kSending, kBusyPoll, &m_stop)) {
    return Stopped() ? -2 : -1;
  }
  int result = -2;
  const uint8_t* frame = Prepare(m_tcp, request);
  if (frame != nullptr && m_pTcpLink != nullptr) {
    // A reply that came after its own transaction gave up must not pass for this one's.
    m_pTcpLink->DrainInput();
    m_pTcpLink->Send(frame, m_tcp.m_txLength);
    m_tcpBusy.store(kAwaitingReply);
    const int wanted = ReceiveLength(request.tcpReplyLength);
    const auto begun = std::chrono::steady_clock::now();
    bool first = true;
    // A refusal that comes back on the TCP connection in RTU form (address, 0x86, exception
    // code, CRC) fails the MBAP check; its exception code still tells the engineer why.
    result = ReceiveTcpReply(m_tcp, wanted, request.function == 6, [&](uint8_t* buffer, int n) {
      const int got = first ? m_pTcpLink->Receive(buffer, n)
                            : m_pTcpLink->ReceiveMore(buffer, n, begun, wanted);
      first = false;
      return got;
    });
  }
  result = Finish(m_tcp, result, request, out);
  m_tcpBusy.store(kIdle);
  return result;
}

}  // namespace comm
