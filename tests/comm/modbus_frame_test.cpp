// Request frames and CRC, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "comm/modbus_crc.h"
#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"

namespace comm {
namespace {

using Bytes = std::vector<uint8_t>;

// A refused build returns null, and this turns it into an empty byte list, so the unknown-function
// cases can expect an empty frame rather than reading from a null pointer.
Bytes FrameBytes(const uint8_t* frame, int length) {
  return frame == nullptr ? Bytes{} : Bytes(frame, frame + length);
}

template <typename Frame>
void SetRequest(Frame& frame, uint32_t function, uint32_t start, uint32_t count,
                const Bytes& payload) {
  // Init comes first so that nothing from an earlier request, payload above all, is carried into
  // this one; the payload then stands after the start and count.
  frame.Init();
  frame.m_functionCode = function;
  frame.m_start = start;
  frame.m_count = count;
  ASSERT_TRUE(frame.AppendPayload(payload.data(), static_cast<int>(payload.size())));
}

// 0x4B37 is the CRC-16/MODBUS check value of the ASCII digits 1 to 9; zero, negative and null
// input all give 0 and are never read.
TEST(ModbusCrc16, PublishedCheckValueAndDegenerateInputs) {
  const std::string digits = "123456789";
  EXPECT_EQ(ModbusCrc16(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0x4B37);
  const uint8_t one = 0x01;
  EXPECT_EQ(ModbusCrc16(&one, 0), 0);
  EXPECT_EQ(ModbusCrc16(&one, -3), 0);
  EXPECT_EQ(ModbusCrc16(nullptr, 5), 0);
}

TEST(ModbusCrc16, FixedSixIsTheCrcOfTheFirstSixBytes) {
  const uint8_t request[] = {0x01, 0x06, 0x0A, 0x8D, 0x00, 0x03, 0xEE, 0xEE};
  // Though 99 is passed as the second argument, the result covers only the first six bytes, so the
  // two trailing 0xEE bytes never enter it.
  EXPECT_EQ(ModbusCrc16Fixed6(request, 99), ModbusCrc16(request, 6));
  EXPECT_EQ(ModbusCrc16Fixed6(nullptr), 0);
}

struct BuildCase {
  const char* name;
  bool tcp;
  uint32_t function;
  uint32_t start;
  uint32_t count;
  Bytes payload;
  Bytes frame;
};

void PrintTo(const BuildCase& c, std::ostream* os) {
  *os << c.name;
}

class RequestFrame : public ::testing::TestWithParam<BuildCase> {};

TEST_P(RequestFrame, IsBuiltByteForByte) {
  const BuildCase& c = GetParam();
  Bytes built;
  if (c.tcp) {
    ModbusTcpFrame frame;
    SetRequest(frame, c.function, c.start, c.count, c.payload);
    const uint8_t* start = frame.BuildFrame();
    built = FrameBytes(start, frame.m_txLength);
    if (start != nullptr) {
      // Each TCP build first raises the transaction id from 0, so the first frame carries 1, which
      // is the 0x00, 0x01 that opens every TCP case below.
      EXPECT_EQ(frame.m_transactionId, 1u);
    }
  } else {
    ModbusRtuFrame frame;
    SetRequest(frame, c.function, c.start, c.count, c.payload);
    const uint8_t* start = frame.BuildFrame();
    built = FrameBytes(start, frame.m_txLength);
  }
  EXPECT_EQ(built, c.frame);
}

// In these cases 650 goes out as 0x02, 0x8A; a single write passes count 0 and puts its value in
// the payload; the TCP header is id 1, protocol 0, then a length of 6 (unit, function, start and
// count) or 11 once a byte count and four data bytes follow; functions 5 and 7 build nothing.
INSTANTIATE_TEST_SUITE_P(
    Worked, RequestFrame,
    ::testing::Values(
        BuildCase{"RtuWrite650",
                  false,
                  6,
                  650,
                  0,
                  {0x00, 0x01},
                  {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58}},
        BuildCase{
            "RtuRead32x2", false, 3, 32, 2, {}, {0x01, 0x03, 0x00, 0x20, 0x00, 0x02, 0xC5, 0xC1}},
        BuildCase{"TcpWrite650",
                  true,
                  6,
                  650,
                  0,
                  {0x00, 0x01},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01}},
        BuildCase{"TcpRead32x2",
                  true,
                  3,
                  32,
                  2,
                  {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x20, 0x00, 0x02}},
        BuildCase{"TcpRead4",
                  true,
                  4,
                  0x0102,
                  0x0304,
                  {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x04, 0x01, 0x02, 0x03, 0x04}},
        BuildCase{"TcpWriteMultiple",
                  true,
                  16,
                  100,
                  2,
                  {0x12, 0x34, 0x56, 0x78},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x00, 0x64, 0x00, 0x02, 0x04,
                   0x12, 0x34, 0x56, 0x78}},
        BuildCase{"RtuUnknownFunction", false, 5, 1, 1, {}, {}},
        BuildCase{"TcpUnknownFunction", true, 0x07, 1, 1, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestFrame, RtuWriteMultipleCarriesByteCountAndCrcOverAll) {
  ModbusRtuFrame frame;
  SetRequest(frame, 16, 100, 2, {0x12, 0x34, 0x56, 0x78});
  const uint8_t* start = frame.BuildFrame();
  const Bytes built = FrameBytes(start, frame.m_txLength);
  // Nine bytes frame the four of payload: address, function, start and count of two bytes each,
  // the byte count, and the two CRC bytes.
  ASSERT_EQ(built.size(), 4u + 9u);
  EXPECT_EQ(Bytes(built.begin(), built.begin() + 11),
            (Bytes{0x01, 0x10, 0x00, 0x64, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}));
  const uint16_t crc = ModbusCrc16(built.data(), 11);
  // The CRC goes out low byte first, and it covers all eleven bytes before it, the data included.
  EXPECT_EQ(built[11], crc & 0xFF);
  EXPECT_EQ(built[12], crc >> 8);
}

TEST(RequestFrame, PayloadNeverGrowsBeyond260Bytes) {
  ModbusTcpFrame frame;
  frame.Init();
  const Bytes block(250, 0xAB);
  EXPECT_TRUE(frame.AppendPayload(block.data(), 250));
  EXPECT_TRUE(frame.AppendPayload(block.data(), 10));
  // 250 + 10 reaches the 260-byte limit exactly; one more byte, or a null source, is refused and
  // leaves the length where it was.
  EXPECT_FALSE(frame.AppendPayload(block.data(), 1));
  EXPECT_FALSE(frame.AppendPayload(nullptr, 2));
  EXPECT_EQ(frame.m_payloadLength, 260);
}

TEST(RequestFrame, WriteMultipleWhoseByteCountOverflowsIsNotBuilt) {
  // 128 registers need a byte count of 256: the one-byte field cannot say it, so no frame is
  // made rather than a frame that tells the converter a different length.
  ModbusRtuFrame rtu;
  SetRequest(rtu, 16, 0, 128, Bytes(256, 0));
  EXPECT_EQ(rtu.BuildFrame(), nullptr);
  ModbusTcpFrame tcp;
  SetRequest(tcp, 16, 0, 128, Bytes(256, 0));
  EXPECT_EQ(tcp.BuildFrame(), nullptr);
  // A refused build leaves the transaction id at 0, so the next frame that is built still goes out
  // as 1.
  EXPECT_EQ(tcp.m_transactionId, 0u);
}

TEST(RequestFrame, MbapLengthAbove255KeepsItsHighByte) {
  ModbusTcpFrame tcp;
  SetRequest(tcp, 16, 0, 125, Bytes(250, 0));
  const uint8_t* frame = tcp.BuildFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ((frame[4] << 8) | frame[5], 257);  // unit .. data: 7 + 250
  EXPECT_EQ(frame[12], 250);
  // The whole frame is the six header bytes up to the length field plus the 257 bytes that field
  // counts.
  EXPECT_EQ(tcp.m_txLength, 263);
}

TEST(RequestFrame, TransactionIdGrowsPerRequestAndWrapsOnTheWire) {
  ModbusTcpFrame tcp;
  SetRequest(tcp, 3, 1, 1, {});
  tcp.m_transactionId = 0xFFFE;
  // The id is raised before it is written, so 0xFFFE goes out as 0xFFFF.
  EXPECT_EQ(tcp.BuildFrame()[1], 0xFF);
  const uint8_t* wrapped = tcp.BuildFrame();
  // The counter itself keeps growing past 16 bits, but only its low two bytes go on the wire,
  // which read 0x00, 0x00.
  EXPECT_EQ(tcp.m_transactionId, 0x10000u);
  EXPECT_EQ(wrapped[0], 0x00);
  EXPECT_EQ(wrapped[1], 0x00);
}

}  // namespace
}  // namespace comm
