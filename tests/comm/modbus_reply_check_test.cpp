// The resynchronising reply checks of both framings, as a table of received byte strings, and the
// receive of a reply that goes on past line noise and past other transactions' replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "comm/comm_test_support.h"
#include "comm/modbus_crc.h"
#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"
#include "comm/reply_receive.h"
#include "comm/serial_read.h"

namespace comm {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes WithCrc(Bytes bytes) {
  const uint16_t crc = ModbusCrc16(bytes.data(), static_cast<int>(bytes.size()));
  bytes.push_back(static_cast<uint8_t>(crc));
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  return bytes;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Request {
  uint32_t function;
  uint32_t start;
  uint32_t count;  // a read's count, or a single write's value
};
constexpr Request kRead{3, 32, 2};
constexpr Request kWrite{6, 650, 1};
constexpr Request kWriteMultiple{16, 100, 2};

struct ReplyCase {
  const char* name;
  Request request;
  Bytes received;
  int result;
  int replyLength;
  uint32_t functionAfter;
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

template <typename Frame>
void Prepare(Frame& frame, const Request& request) {
  frame.Init();
  frame.m_functionCode = request.function;
  frame.m_start = request.start;
  if (request.function == 6) {
    const uint8_t value[2] = {static_cast<uint8_t>(request.count >> 8),
                              static_cast<uint8_t>(request.count)};
    frame.AppendPayload(value, 2);
  } else {
    frame.m_count = request.count;
    if (request.function == 16) {
      const uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
      frame.AppendPayload(data, 4);
    }
  }
  ASSERT_NE(frame.BuildFrame(), nullptr);
}

// Puts the bytes into the receive buffer and checks them.
template <typename Frame>
int Feed(Frame& frame, const Bytes& received) {
  std::copy(received.begin(), received.end(), frame.m_rxBuffer.begin());
  frame.m_rxLength = static_cast<int32_t>(received.size());
  return frame.ParseFrame();
}

template <typename Frame>
void Check(const ReplyCase& c) {
  Frame frame;
  Prepare(frame, c.request);
  EXPECT_EQ(Feed(frame, c.received), c.result);
  EXPECT_EQ(frame.m_replyLength, c.replyLength);
  EXPECT_EQ(frame.m_functionCode, c.functionAfter);
}

Bytes WithoutAddress(const Bytes& reply) {
  return Bytes(reply.begin() + 1, reply.end());
}

const Bytes kReadData = {0x01, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x14};

class RtuReply : public ::testing::TestWithParam<ReplyCase> {};
TEST_P(RtuReply, Check) {
  Check<ModbusRtuFrame>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtuReply,
    ::testing::Values(
        ReplyCase{"ReadAccepted", kRead, WithCrc(kReadData), 0, 7, 3},
        ReplyCase{"NoiseBeforeReply", kRead, Concat({0xFF}, WithCrc(kReadData)), 0, 7, 3},
        ReplyCase{"LateTailBeforeReply", kRead, Concat({0x01, 0x03, 0x09}, WithCrc(kReadData)), 0,
                  7, 3},
        ReplyCase{"BadCrc", kRead, Concat(kReadData, {0x00, 0x00}), -2, 0, 3},
        ReplyCase{"OtherAddress", kRead, WithCrc({0x02, 0x03, 0x04, 0x00, 0x0A, 0x00, 0x14}), -2, 0,
                  3},
        ReplyCase{"ByteCountBeyondReceived", kRead,
                  WithCrc({0x01, 0x03, 0x08, 0x00, 0x0A, 0x00, 0x14}), -2, 0, 3},
        ReplyCase{"FewerDataBytesThanAskedIsStillAReply", kRead,
                  WithCrc({0x01, 0x03, 0x02, 0x00, 0x0A}), 0, 5, 3},
        // 06 is a valid function code but not the request's: the scan stays on the function
        // code, takes the 03 after it, and the CRC covers address, 03, byte count and data.
        ReplyCase{"OtherValidFunctionCodeIsSkipped", kRead,
                  Concat({0x01, 0x06}, WithoutAddress(WithCrc(kReadData))), 0, 7, 3},
        ReplyCase{"ExceptionOnWrite", kWrite, WithCrc({0x01, 0x86, 0x02}), 2, 0, 0x86},
        ReplyCase{"NonRemoteModeOnRead", kRead, WithCrc({0x01, 0x83, 0xF0}), 0xF0, 0, 0x83},
        ReplyCase{
            "ExceptionWithoutItsCrcIsNoAnswer", kWrite, {0x01, 0x86, 0x02, 0xAA, 0xBB}, -2, 0, 6},
        ReplyCase{"ExceptionCodeZeroIsNoAnswer", kWrite, WithCrc({0x01, 0x86, 0x00}), -2, 0, 6},
        ReplyCase{"ExceptionOfAnotherFunctionIsNoAnswer", kWrite, WithCrc({0x01, 0x83, 0x02}), -2,
                  0, 6},
        ReplyCase{"ExceptionWithoutItsLastCrcByte", kWrite, {0x01, 0x86, 0x02, 0x00}, -2, 0, 6},
        ReplyCase{"ExceptionFunctionAsLastByte", kWrite, {0x00, 0x00, 0x01, 0x86}, -2, 0, 6},
        // Line noise measured on a cable: it holds 01 86 00, which is no exception.
        ReplyCase{"LineNoiseIsNoAnswer",
                  kWrite,
                  {0x37, 0xA1, 0x01, 0x86, 0x00, 0x5C, 0x13, 0xEE},
                  -2,
                  0,
                  6},
        ReplyCase{"EchoBehindLineNoiseIsAccepted", kWrite,
                  Concat({0x37, 0xA1, 0x01, 0x86, 0x00, 0x5C, 0x13, 0xEE},
                         {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58}),
                  0, 0, 6},
        // The 86 of the noise starts a candidate whose CRC fails; the scan goes on from there.
        ReplyCase{"ExceptionBehindNoiseIsAccepted", kWrite,
                  Concat({0xFF, 0x01, 0x86}, WithCrc({0x01, 0x86, 0x03})), 3, 0, 0x86},
        ReplyCase{"ThreeBytesTooShort", kRead, {0x01, 0x83, 0x02}, -2, 0, 3},
        ReplyCase{"WriteEcho", kWrite, {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58}, 0, 0, 6},
        ReplyCase{"WriteEchoWithOtherValue", kWrite, WithCrc({0x01, 0x06, 0x02, 0x8A, 0x00, 0x02}),
                  -2, 0, 6},
        ReplyCase{"WriteEchoCut", kWrite, {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68}, -2, 0, 6},
        ReplyCase{"WriteMultipleEcho", kWriteMultiple,
                  WithCrc({0x01, 0x10, 0x00, 0x64, 0x00, 0x02}), 0, 0, 16},
        ReplyCase{"WriteMultipleEchoOtherCount", kWriteMultiple,
                  WithCrc({0x01, 0x10, 0x00, 0x64, 0x00, 0x03}), -2, 0, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// Transaction id 1: the first request of a fresh context.
const Bytes kTcpRead = {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01,
                        0x03, 0x04, 0x12, 0x34, 0x56, 0x78};

class TcpReply : public ::testing::TestWithParam<ReplyCase> {};
TEST_P(TcpReply, Check) {
  Check<ModbusTcpFrame>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TcpReply,
    ::testing::Values(
        ReplyCase{"ReadAccepted", kRead, kTcpRead, 0, 13, 3},
        ReplyCase{"WrongTransactionId",
                  kRead,
                  {0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78},
                  -2,
                  0,
                  3},
        ReplyCase{"WrongProtocolId",
                  kRead,
                  {0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78},
                  -2,
                  0,
                  3},
        ReplyCase{
            "SevenBytesTooShort", kRead, {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01}, -2, 0, 3},
        ReplyCase{"LengthFieldMismatch",
                  kRead,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78},
                  -2,
                  0,
                  3},
        ReplyCase{
            "NoiseAfterHeader",
            kRead,
            {0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0xFF, 0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78},
            0,
            13,
            3},
        ReplyCase{"ByteCountBeyondReceived",
                  kRead,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x05, 0x12, 0x34, 0x56, 0x78},
                  -2,
                  0,
                  3},
        ReplyCase{"ExceptionReply",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x86, 0xF0},
                  0xF0,
                  0,
                  0x86},
        ReplyCase{"ExceptionCodeZeroIsNoAnswer",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x86, 0x00},
                  -2,
                  0,
                  6},
        ReplyCase{"ExceptionOfAnotherFunctionIsNoAnswer",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02},
                  -2,
                  0,
                  6},
        ReplyCase{"ExceptionWithAnotherTransactionIdIsNoAnswer",
                  kWrite,
                  {0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x01, 0x86, 0x02},
                  -2,
                  0,
                  6},
        ReplyCase{"ExceptionWithAnotherProtocolIdIsNoAnswer",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x86, 0x02},
                  -2,
                  0,
                  6},
        ReplyCase{"ExceptionWithAnotherLengthIsNoAnswer",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x01, 0x86, 0x02, 0x00},
                  -2,
                  0,
                  6},
        ReplyCase{"ExceptionFunctionAsLastByte",
                  kRead,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x83},
                  -2,
                  0,
                  3},
        ReplyCase{
            "RtuFormExceptionFailsTheHeader", kWrite, {0x01, 0x86, 0xF0, 0x12, 0x34}, -2, 0, 6},
        ReplyCase{"WriteEcho",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01},
                  0,
                  12,
                  6},
        ReplyCase{"WriteEchoOtherValue",
                  kWrite,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x02},
                  -2,
                  0,
                  6},
        ReplyCase{"WriteEchoOtherTransaction",
                  kWrite,
                  {0x00, 0x09, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01},
                  -2,
                  0,
                  6},
        ReplyCase{"WriteMultipleEcho",
                  kWriteMultiple,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x00, 0x64, 0x00, 0x02},
                  0,
                  12,
                  16},
        ReplyCase{"WriteMultipleEchoBehindNoiseIsNoAnswer",
                  kWriteMultiple,
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0xFF, 0x01, 0x10, 0x00, 0x64, 0x00, 0x02},
                  -2,
                  0,
                  16},
        ReplyCase{"WriteMultipleEchoOtherTransaction",
                  kWriteMultiple,
                  {0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x00, 0x64, 0x00, 0x02},
                  -2,
                  0,
                  16}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  Bytes received;
  int result;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

// A single write's refusal in RTU form on the TCP connection is taken only as that exact frame.
class RtuFormRefusal : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(RtuFormRefusal, Check) {
  ModbusTcpFrame frame;
  Prepare(frame, kWrite);
  ASSERT_EQ(Feed(frame, GetParam().received), -2);
  EXPECT_EQ(frame.RtuFormRefusal(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtuFormRefusal,
    ::testing::Values(
        RefusalCase{"NonRemoteMode", WithCrc({0x01, 0x86, 0xF0}), 0xF0},
        RefusalCase{"IllegalRegister", WithCrc({0x01, 0x86, 0x02}), 2},
        RefusalCase{"CodeZero", WithCrc({0x01, 0x86, 0x00}), -2},
        RefusalCase{"BadCrc", {0x01, 0x86, 0xF0, 0x12, 0x34}, -2},
        RefusalCase{"OtherAddress", WithCrc({0x02, 0x86, 0xF0}), -2},
        RefusalCase{"ReadFunction", WithCrc({0x01, 0x83, 0xF0}), -2},
        RefusalCase{"TrailingByte", Concat(WithCrc({0x01, 0x86, 0xF0}), {0x00}), -2},
        RefusalCase{"CutShort", {0x01, 0x86, 0xF0}, -2},
        // A TCP reply whose transaction id ends in 86 is no refusal, whatever its next byte.
        RefusalCase{"TransactionIdEndingIn86",
                    {0x00, 0x86, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A},
                    -2}),
    [](const auto& info) { return std::string(info.param.name); });

// What the link holds for one reply, handed out as the receive asks: fewer bytes than asked
// when it holds no more (the line fell silent).
struct ReceiveCase {
  const char* name;
  Request request;
  Bytes line;
  int result;
  std::vector<int> asked;  // what each receive asked for, in order
};

void PrintTo(const ReceiveCase& c, std::ostream* os) {
  *os << c.name;
}

template <typename Frame>
void CheckReceive(const ReceiveCase& c, int wanted) {
  Frame frame;
  Prepare(frame, c.request);
  std::size_t at = 0;
  std::vector<int> asked;
  const ReceiveMore receive = [&](uint8_t* buffer, int n) {
    asked.push_back(n);
    const std::size_t take = std::min(static_cast<std::size_t>(n), c.line.size() - at);
    std::copy_n(c.line.begin() + static_cast<long>(at), take, buffer);
    at += take;
    return static_cast<int>(take);
  };
  int result = 0;
  if constexpr (std::is_same_v<Frame, ModbusRtuFrame>) {
    result = ReceiveRtuReply(frame, wanted, receive);
  } else {
    result = ReceiveTcpReply(frame, wanted, c.request.function == 6, receive);
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(asked, c.asked);
}

const Bytes kRtuEcho = {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58};

// The receive asks for a whole reply first (8 bytes for an echo, 9 for two registers), then, while
// the line gives all it is asked for, for the fewest bytes that can complete a reply: those that
// a reply begun in what came still needs, but never more than the 5 of the shortest reply, which
// could begin with the next byte.
class RtuReceive : public ::testing::TestWithParam<ReceiveCase> {};
TEST_P(RtuReceive, GoesOnPastNoise) {
  CheckReceive<ModbusRtuFrame>(GetParam(), GetParam().request.function == 3 ? 9 : 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtuReceive,
    ::testing::Values(
        ReceiveCase{"Echo", kWrite, kRtuEcho, 0, {8}},
        ReceiveCase{"EchoBehindTwoNoiseBytes", kWrite, Concat({0xFF, 0x00}, kRtuEcho), 0, {8, 2}},
        // The noise looks like the start of an echo, and ends up cut by the real one.
        ReceiveCase{
            "EchoBehindTheStartOfAnEcho", kWrite, Concat({0x01, 0x06}, kRtuEcho), 0, {8, 2}},
        ReceiveCase{"ReadBehindThreeNoiseBytes",
                    kRead,
                    Concat({0x00, 0xFF, 0x01}, WithCrc(kReadData)),
                    0,
                    {9, 3}},
        // Shorter than asked: the first receive ends in silence, and the check has it whole.
        ReceiveCase{
            "ExceptionBehindNoise", kWrite, Concat({0xFF}, WithCrc({0x01, 0x86, 0x03})), 3, {8}},
        // Eight bytes of noise fill what was asked for: the reply may be behind them.
        ReceiveCase{"EchoBehindEightNoiseBytes",
                    kWrite,
                    Concat({0x37, 0xA1, 0x01, 0x86, 0x00, 0x5C, 0x13, 0xEE}, kRtuEcho),
                    0,
                    {8, 5, 3}},
        // The noise begins a read of 255 bytes; the reply behind it is taken as soon as it is
        // whole, not after the 250 more bytes that the false start would need.
        ReceiveCase{
            "ReadBehindTheStartOfALongerRead",
            kRead,
            Concat({0x01, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, WithCrc(kReadData)),
            0,
            {9, 5, 4}},
        ReceiveCase{"LineNoiseAloneIsNoAnswer",
                    kWrite,
                    {0x37, 0xA1, 0x01, 0x86, 0x00, 0x5C, 0x13, 0xEE},
                    -2,
                    {8, 5}},
        // The rest is asked for, the line stays silent, and what came is no echo.
        ReceiveCase{"AnEchoCutShortBehindNoise",
                    kWrite,
                    Concat({0xFF, 0xFF, 0xFF}, {0x01, 0x06, 0x02, 0x8A, 0x00}),
                    -2,
                    {8, 3}},
        ReceiveCase{"ACorruptedEchoBehindNoiseIsNoAnswer",
                    kWrite,
                    Concat({0xFF}, {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x59}),
                    -2,
                    {8, 1, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Noise of any length in front of the answer, up to as much as a line at 19200 baud carries
// within the receive's bound, whatever it looks like: plain line noise; starts of echoes whose
// CRC then fails; starts of reads whose byte count (255) reaches far beyond the answer; whole
// frames that answer other requests. The receive reads on past it, never waits for a silence
// while the answer is there, never asks for more than its buffer holds, and judges the answer
// as on a clean line.
struct NoiseRequest {
  const char* name;
  Request request;
  Bytes answer;  // the converter's reply to it
  Bytes wrong;   // a reply that is no answer to it: another value, or a broken CRC
};

void PrintTo(const NoiseRequest& c, std::ostream* os) {
  *os << c.name;
}

Bytes WithBrokenCrc(Bytes frame) {
  frame.back() ^= 0xFF;
  return frame;
}

const NoiseRequest kNoiseRequests[] = {
    {"Read", kRead, WithCrc(kReadData), WithBrokenCrc(WithCrc(kReadData))},
    {"Write", kWrite, kRtuEcho, WithCrc({0x01, 0x06, 0x02, 0x8A, 0x00, 0x02})},
    {"WriteMultiple", kWriteMultiple, WithCrc({0x01, 0x10, 0x00, 0x64, 0x00, 0x02}),
     WithCrc({0x01, 0x10, 0x00, 0x64, 0x00, 0x03})},
};

const struct {
  const char* name;
  Bytes pattern;  // repeated, and cut at the noise's length
} kNoises[] = {
    {"line noise", {0xFF, 0x00, 0x01}},
    {"starts of echoes", {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68}},
    {"starts of long reads", {0x01, 0x03, 0xFF}},
    {"replies to other requests", Concat(WithCrc({0x01, 0x06, 0x02, 0x8A, 0x00, 0x02}),
                                         WithCrc({0x01, 0x10, 0x00, 0x63, 0x00, 0x02}))},
};

// As many bytes as a line at 19200 baud carries within the bound of the receive of `answer`,
// less the answer itself.
std::size_t LongestNoiseBefore(const Bytes& answer) {
  return testing::LineBytesIn(SerialReadBoundMs(answer.size(), 19200), 19200) - answer.size();
}

// What the receive made of `line`, handed out as it asks; every receive that came back short
// (a silence on a real line) is counted.
struct Received {
  int result = 0;
  std::size_t taken = 0;
  int shortReceives = 0;
};

Received ReceiveFromLine(ModbusRtuFrame& frame, const Request& request, const Bytes& line) {
  Prepare(frame, request);
  Received r;
  const ReceiveMore receive = [&](uint8_t* buffer, int n) {
    const uint8_t* end = frame.m_rxBuffer.data() + frame.m_rxBuffer.size();
    EXPECT_GT(n, 0);
    EXPECT_TRUE(buffer >= frame.m_rxBuffer.data() && buffer + n <= end) << "beyond the buffer";
    const std::size_t take = std::min(static_cast<std::size_t>(n), line.size() - r.taken);
    std::copy_n(line.begin() + static_cast<long>(r.taken), take, buffer);
    r.taken += take;
    if (take < static_cast<std::size_t>(n)) ++r.shortReceives;
    return static_cast<int>(take);
  };
  r.result = ReceiveRtuReply(frame, request.function == 3 ? 9 : 8, receive);
  return r;
}

class RtuReceiveBehindNoise : public ::testing::TestWithParam<NoiseRequest> {};

TEST_P(RtuReceiveBehindNoise, AnyLengthWithinTheBoundIsReadPast) {
  const NoiseRequest& c = GetParam();
  const std::size_t lengths[] = {1, 7, 8, 9, 16, 64, 255, 256, 300, LongestNoiseBefore(c.answer)};
  for (const auto& noise : kNoises) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE(std::string(noise.name) + ", " + std::to_string(length) + " bytes");
      ModbusRtuFrame frame;
      const Received r = ReceiveFromLine(frame, c.request,
                                         Concat(testing::NoiseOf(noise.pattern, length), c.answer));
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.shortReceives, 0);
      if (c.request.function == 3) {
        ASSERT_EQ(frame.m_replyLength, 7);
        EXPECT_EQ(Bytes(frame.m_reply.begin(), frame.m_reply.begin() + 7), kReadData);
      }
    }
  }
}

TEST_P(RtuReceiveBehindNoise, AnExceptionBehindItIsTheRefusal) {
  const NoiseRequest& c = GetParam();
  const uint8_t refusal = static_cast<uint8_t>(c.request.function | 0x80);
  ModbusRtuFrame frame;
  const Received r =
      ReceiveFromLine(frame, c.request,
                      Concat(testing::NoiseOf(kNoises[0].pattern, LongestNoiseBefore(c.answer)),
                             WithCrc({0x01, refusal, 0x03})));
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.shortReceives, 0);
  EXPECT_EQ(frame.m_functionCode, refusal);
}

// Behind the noise, a reply that is no answer, or none at all: no answer, once the line has
// given all it had.
TEST_P(RtuReceiveBehindNoise, NoAnswerBehindItStaysNone) {
  const NoiseRequest& c = GetParam();
  for (const auto& noise : kNoises) {
    for (const std::size_t length : {std::size_t{64}, LongestNoiseBefore(c.answer)}) {
      for (const Bytes& behind : {c.wrong, Bytes{}}) {
        SCOPED_TRACE(std::string(noise.name) + ", " + std::to_string(length) + " bytes, " +
                     (behind.empty() ? "nothing" : "a wrong reply") + " behind");
        const Bytes line = Concat(testing::NoiseOf(noise.pattern, length), behind);
        ModbusRtuFrame frame;
        const Received r = ReceiveFromLine(frame, c.request, line);
        EXPECT_EQ(r.result, -2);
        EXPECT_EQ(r.taken, line.size());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, RtuReceiveBehindNoise, ::testing::ValuesIn(kNoiseRequests),
                         [](const auto& info) { return std::string(info.param.name); });

const Bytes kTcpEcho = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01};

Bytes WithTransactionId(Bytes frame, uint8_t hi, uint8_t lo) {
  frame[0] = hi;
  frame[1] = lo;
  return frame;
}

// The receive asks for a whole echo (12 bytes) first; a reply of another transaction in front
// of the answer is taken whole (its length field says how long) and passed over.
class TcpReceive : public ::testing::TestWithParam<ReceiveCase> {};
TEST_P(TcpReceive, PassesOverOtherTransactions) {
  CheckReceive<ModbusTcpFrame>(GetParam(), 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TcpReceive,
    ::testing::Values(
        ReceiveCase{"Echo", kWrite, kTcpEcho, 0, {12}},
        ReceiveCase{"EchoBehindARepeatOfThePreviousEcho",
                    kWrite,
                    Concat(WithTransactionId(kTcpEcho, 0xFF, 0xFF), kTcpEcho),
                    0,
                    {12, 12}},
        // 13 bytes: one more is asked for to take it whole.
        ReceiveCase{"EchoBehindALongerReplyOfAnotherTransaction",
                    kWrite,
                    Concat(WithTransactionId(kTcpRead, 0x00, 0x07), kTcpEcho),
                    0,
                    {12, 1, 12}},
        ReceiveCase{
            "TwoOtherRepliesFirst",
            kWrite,
            Concat(Concat(WithTransactionId(kTcpEcho, 0, 5), WithTransactionId(kTcpEcho, 0, 6)),
                   kTcpEcho),
            0,
            {12, 12, 12}},
        ReceiveCase{"RefusalBehindAnotherReply",
                    kWrite,
                    Concat(WithTransactionId(kTcpEcho, 0, 9),
                           {0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x86, 0x02}),
                    2,
                    {12, 12}},
        ReceiveCase{"RtuFormRefusalBehindAnotherReply",
                    kWrite,
                    Concat(WithTransactionId(kTcpEcho, 0, 9), WithCrc({0x01, 0x86, 0xF0})),
                    0xF0,
                    {12, 12}},
        ReceiveCase{"AnotherReplyAndNothingMoreIsNoAnswer",
                    kWrite,
                    WithTransactionId(kTcpEcho, 0, 9),
                    -2,
                    {12, 12}},
        ReceiveCase{"AnotherReplyCutShortIsNoAnswer",
                    kWrite,
                    WithTransactionId(Bytes(kTcpRead.begin(), kTcpRead.end() - 1), 0, 9),
                    -2,
                    {12, 1}},
        // Not a frame at all (protocol id 1), or the request's own reply gone wrong: nothing is
        // passed over.
        ReceiveCase{"NoFrameIsNotPassedOver",
                    kWrite,
                    Concat({0x00, 0x09, 0x00, 0x01, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01},
                           kTcpEcho),
                    -2,
                    {12}},
        ReceiveCase{"TheOwnReplyGoneWrongIsNotPassedOver",
                    kWrite,
                    Concat({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x02},
                           kTcpEcho),
                    -2,
                    {12}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyCheck, ReceivedCountsOutsideTheBufferAreNoReply) {
  ModbusTcpFrame tcp;
  Prepare(tcp, kRead);
  tcp.m_rxLength = -1;
  EXPECT_EQ(tcp.ParseFrame(), -2);
  tcp.m_rxLength = ModbusFrame::kRxCapacity + 1;
  EXPECT_EQ(tcp.ParseFrame(), -2);
  ModbusRtuFrame rtu;
  Prepare(rtu, kRead);
  rtu.m_rxLength = ModbusFrame::kRxCapacity + 100;
  EXPECT_EQ(rtu.ParseFrame(), -2);
}

TEST(ReplyCheck, LongestReadRepliesFit) {
  // A byte count of 255 is the most either framing can announce.
  Bytes rtu = {0x01, 0x03, 0xFF};
  rtu.resize(3 + 255, 0x5A);
  ModbusRtuFrame rtuFrame;
  Prepare(rtuFrame, Request{3, 0, 127});
  EXPECT_EQ(Feed(rtuFrame, WithCrc(rtu)), 0);
  EXPECT_EQ(rtuFrame.m_replyLength, 258);

  Bytes tcp = {0x00, 0x01, 0x00, 0x00, 0x01, 0x02, 0x01, 0x03, 0xFF};
  tcp.resize(9 + 255, 0x5A);
  ModbusTcpFrame tcpFrame;
  Prepare(tcpFrame, Request{3, 0, 127});
  EXPECT_EQ(Feed(tcpFrame, tcp), 0);
  EXPECT_EQ(tcpFrame.m_replyLength, 264);
  EXPECT_EQ(tcpFrame.m_reply[263], 0x5A);
}

}  // namespace
}  // namespace comm
