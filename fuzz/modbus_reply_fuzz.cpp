// Feeds outside bytes to both reply checks, for every function code the master sends, to the
// copy-out of an accepted read, and to the receives that go on past line noise of any length
// (RTU) and past replies of other transactions (TCP). The first input byte picks the request; the
// rest is what the converter "sent". Beyond memory safety it holds the checks to their word:
// nothing but a valid frame is ever taken as an answer (a write is done only on its exact echo, an
// exception code only comes from a whole exception reply to the request's own function), and the
// TCP receive passes over nothing but whole frames of other transactions. The RTU receive gives up
// only on a line that has nothing more to give, and what it lets go of on the way changes
// nothing that the check of all the bytes would say.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "comm/modbus_crc.h"
#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"
#include "comm/read_reply_data.h"
#include "comm/reply_receive.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFunctions[] = {3, 4, 6, 16};

void Require(bool condition) {
  if (!condition) std::abort();
}

Bytes WithCrc(Bytes bytes) {
  const uint16_t crc = comm::ModbusCrc16(bytes.data(), static_cast<int>(bytes.size()));
  bytes.push_back(static_cast<uint8_t>(crc));
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  return bytes;
}

bool Contains(const Bytes& received, const Bytes& frame) {
  return std::search(received.begin(), received.end(), frame.begin(), frame.end()) !=
         received.end();
}

// The frame's bytes from the function code on. The scan passes over another valid function code
// between the address and the reply's own, so only this part stands in one piece.
Bytes FromFunction(const Bytes& frame) {
  return Bytes(frame.begin() + 1, frame.end());
}

// RTU: what was accepted stands in the received bytes as a whole frame with its CRC.
void CheckRtuAnswer(const comm::ModbusRtuFrame& frame, uint32_t function, const Bytes& request,
                    const Bytes& received, int result) {
  if (result > 0) {
    Require(frame.m_functionCode == (function | 0x80));
    Require(Contains(received, FromFunction(WithCrc({1, static_cast<uint8_t>(function | 0x80),
                                                     static_cast<uint8_t>(result)}))));
    return;
  }
  if (result != 0) return;
  if (function == 6) {
    Require(Contains(received, FromFunction(request)));
  } else if (function == 16) {
    Require(Contains(received, FromFunction(WithCrc(Bytes(request.begin(), request.begin() + 6)))));
  } else {
    const int length = frame.m_replyLength;
    Require(length >= 3 && frame.m_reply[0] == 1 && frame.m_reply[1] == function &&
            length == frame.m_reply[2] + 3);
    const Bytes reply(frame.m_reply.begin(), frame.m_reply.begin() + length);
    Require(Contains(received, FromFunction(WithCrc(reply))));
  }
}

// TCP: what was accepted is the whole of the received bytes, with the request's ids.
void CheckTcpAnswer(const comm::ModbusTcpFrame& frame, uint32_t function, const Bytes& request,
                    const Bytes& received, int result) {
  const bool sameIds =
      received.size() >= 4 && std::equal(request.begin(), request.begin() + 4, received.begin());
  if (result > 0) {
    Bytes expected(request.begin(), request.begin() + 4);
    expected.insert(expected.end(), {0x00, 0x03, 0x01, static_cast<uint8_t>(function | 0x80),
                                     static_cast<uint8_t>(result)});
    Require(received == expected);
    return;
  }
  if (result == 0) {
    Require(sameIds);
    if (function == 6) {
      Require(received == request);
    } else if (function == 16) {
      Bytes echo = request;
      echo.resize(12);
      echo[4] = 0x00;
      echo[5] = 0x06;
      Require(received == echo);
    } else {
      Require(received.size() >= 9 &&
              static_cast<size_t>((received[4] << 8) | received[5]) == received.size() - 6);
    }
  }
  if (function == 6 && result == -2) {
    // The refusal of a single write in RTU form, and nothing else.
    const int refusal = frame.RtuFormRefusal();
    Require(refusal == -2 || (refusal >= 1 && refusal <= 255));
    if (refusal > 0) Require(received == WithCrc({1, 0x86, static_cast<uint8_t>(refusal)}));
  }
}

template <typename Frame>
Bytes PrepareRequest(Frame& frame, uint32_t function, uint16_t start, uint16_t count) {
  frame.Init();
  frame.m_functionCode = function;
  frame.m_start = start;
  frame.m_count = count;
  const uint8_t payload[4] = {0x12, 0x34, 0x56, 0x78};
  frame.AppendPayload(payload, function == 16 ? 4 : (function == 6 ? 2 : 0));
  const uint8_t* built = frame.BuildFrame();
  if (built == nullptr) std::abort();
  return Bytes(built, built + frame.m_txLength);
}

template <typename Frame>
void CheckAccepted(const Frame& frame, uint32_t function, const Bytes& request,
                   const Bytes& received, int result) {
  if (result < -2 || result > 255 || result == -1) std::abort();
  if (frame.m_replyLength < 0 || frame.m_replyLength > static_cast<int>(frame.m_reply.size())) {
    std::abort();
  }
  if constexpr (std::is_same_v<Frame, comm::ModbusRtuFrame>) {
    CheckRtuAnswer(frame, function, request, received, result);
  } else {
    CheckTcpAnswer(frame, function, request, received, result);
  }
}

template <typename Frame>
void CheckReply(uint32_t function, uint16_t start, uint16_t count, const uint8_t* data,
                size_t size) {
  Frame frame;
  const Bytes request = PrepareRequest(frame, function, start, count);

  const size_t received = size < frame.m_rxBuffer.size() ? size : frame.m_rxBuffer.size();
  if (received > 0) std::memcpy(frame.m_rxBuffer.data(), data, received);
  frame.m_rxLength = static_cast<int32_t>(received);
  const int result = frame.ParseFrame();
  CheckAccepted(frame, function, request, Bytes(data, data + received), result);
  if (result != 0 || (function != 3 && function != 4)) return;

  // Exactly count × 2 bytes of room, so that any copy beyond them is caught.
  const size_t dataBytes = 2u * count;
  auto out = std::make_unique<uint8_t[]>(dataBytes == 0 ? 1 : dataBytes);
  const int copied = comm::CopyReadData(frame, count, out.get());
  if (copied != 0 && copied != -2) std::abort();
  comm::CopyReadData(frame, count, nullptr);
}

// The bytes before the TCP answer that the receive passed over: whole frames of protocol 0,
// each with a transaction id other than the request's.
void CheckPassedOver(const Bytes& request, const Bytes& skipped) {
  size_t at = 0;
  while (at < skipped.size()) {
    Require(skipped.size() - at >= 6);
    Require(skipped[at + 2] == 0 && skipped[at + 3] == 0);
    Require(skipped[at] != request[0] || skipped[at + 1] != request[1]);
    at += 6 + static_cast<size_t>((skipped[at + 4] << 8) | skipped[at + 5]);
  }
  Require(at == skipped.size());
}

// The input as the line delivers it, as much as each receive asks for.
template <typename Frame>
void CheckReceive(uint32_t function, uint16_t start, uint16_t count, const uint8_t* data,
                  size_t size) {
  Frame frame;
  const Bytes request = PrepareRequest(frame, function, start, count);
  constexpr bool rtu = std::is_same_v<Frame, comm::ModbusRtuFrame>;
  const int dataBytes = 2 * count;
  const int wanted = function == 3 || function == 4 ? dataBytes + (rtu ? 5 : 9) : (rtu ? 8 : 12);
  size_t at = 0;
  const comm::ReceiveMore receive = [&](uint8_t* buffer, int n) {
    Require(n > 0 && buffer >= frame.m_rxBuffer.data() &&
            buffer + n <= frame.m_rxBuffer.data() + frame.m_rxBuffer.size());
    const size_t take = std::min(static_cast<size_t>(n), size - at);
    if (take > 0) std::memcpy(buffer, data + at, take);
    at += take;
    return static_cast<int>(take);
  };
  if constexpr (rtu) {
    const int result = comm::ReceiveRtuReply(frame, wanted, receive);
    // What the receive kept is the end of what came; what it let go of in front was noise.
    Require(frame.m_rxLength >= 0 && static_cast<size_t>(frame.m_rxLength) <= at);
    const size_t kept = static_cast<size_t>(frame.m_rxLength);
    Require(kept == 0 || std::memcmp(frame.m_rxBuffer.data(), data + (at - kept), kept) == 0);
    CheckAccepted(frame, function, request, Bytes(data + (at - kept), data + at), result);
    // It gives up only when the line has nothing more to give, however long the noise.
    if (result == -2) Require(at == size);
    // Letting go of the noise changes nothing: the check of all that came, had it fitted the
    // buffer, says the same.
    if (at <= frame.m_rxBuffer.size()) {
      comm::ModbusRtuFrame whole;
      PrepareRequest(whole, function, start, count);
      if (at > 0) std::memcpy(whole.m_rxBuffer.data(), data, at);
      whole.m_rxLength = static_cast<int32_t>(at);
      Require(whole.ParseFrame() == result && whole.m_replyLength == frame.m_replyLength);
    }
  } else {
    const int result = comm::ReceiveTcpReply(frame, wanted, function == 6, receive);
    Require(frame.m_rxLength >= 0 && static_cast<size_t>(frame.m_rxLength) <= at);
    const size_t kept = static_cast<size_t>(frame.m_rxLength);
    CheckPassedOver(request, Bytes(data, data + (at - kept)));
    const Bytes answer(data + (at - kept), data + at);
    if (function == 6 && result > 0 && frame.RtuFormRefusal() == result) {
      Require(answer == WithCrc({1, 0x86, static_cast<uint8_t>(result)}));
    } else {
      CheckAccepted(frame, function, request, answer, result);
    }
  }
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
  CheckReceive<comm::ModbusRtuFrame>(function, start, count, data + 2, size - 2);
  CheckReceive<comm::ModbusTcpFrame>(function, start, count, data + 2, size - 2);
  return 0;
}
