/*
 * Checks the codec against fixed expectations: the standard CRC check value, whole RTU and TCP
 * frames byte for byte, CRC rejection of a changed or too-short frame, RTU request lengths, and
 * request decoding, malformed PDUs included. The table-driven tests print each case's name with
 * its failure.
 */
#include "sim/modbus_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace sim {
namespace {

TEST(ModbusCodec, CrcHasTheModbusCheckValue) {
  constexpr std::string_view digits = "123456789";
  const Bytes data(digits.begin(), digits.end());
  // 0x4B37 is the standard check value of CRC-16/MODBUS over these nine ASCII digits.
  EXPECT_EQ(Crc16(data), 0x4B37);
}

TEST(ModbusCodec, BuildsTheKnownFrames) {
  const std::uint16_t values[] = {0x1234, 0x5678};
  struct Case {
    const char* name;
    Bytes built;
    Bytes expected;
  } cases[] = {
      {"RTU read 2 from 32",
       RtuFrame(1, ReadHoldingPdu(32, 2)),
       {0x01, 0x03, 0x00, 0x20, 0x00, 0x02, 0xC5, 0xC1}},
      {"RTU write 1 to 650",
       RtuFrame(1, WriteSinglePdu(650, 1)),
       {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58}},
      {"TCP write 1 to 650, tid 1",
       TcpFrame(1, 1, WriteSinglePdu(650, 1)),
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01}},
      {"TCP write multiple",
       TcpFrame(0x0102, 1, WriteMultiplePdu(808, values)),
       {0x01, 0x02, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x03, 0x28, 0x00, 0x02, 0x04, 0x12, 0x34,
        0x56, 0x78}},
      {"exception PDU", ExceptionPdu(6, 0xF0), {0x86, 0xF0}},
  };
  // The whole frame is compared, so a wrong byte order in any field fails the case.
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(ModbusCodec, CrcMatchesOnlyAnIntactFrame) {
  Bytes frame = RtuFrame(1, ReadHoldingPdu(101, 100));
  EXPECT_TRUE(CrcMatches(frame));
  // One flipped bit in the start field must change the CRC.
  frame[3] ^= 0x01;
  EXPECT_FALSE(CrcMatches(frame));
  // Two bytes are below the three-byte minimum, so this fails before any CRC is computed.
  EXPECT_FALSE(CrcMatches(Bytes{0x01, 0x03}));
}

TEST(ModbusCodec, RtuRequestLengthFollowsTheFunctionCode) {
  struct Case {
    Bytes front;
    std::optional<std::size_t> length;
  } cases[] = {
      {{0x01}, std::nullopt},
      {{0x01, 0x03}, 8},
      {{0x01, 0x06}, 8},
      {{0x01, 0x10, 0x00, 0x00, 0x00, 0x02}, std::nullopt},  // byte count not yet in
      {{0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04}, 13},
      {{0x01, 0x41}, std::nullopt},  // unknown function: ends at the silence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RtuRequestLength(c.front), c.length)
        << "function " << int(c.front.size() > 1 ? c.front[1] : 0);
  }
}

TEST(ModbusCodec, DecodesRequestsAndFlagsMalformedOnes) {
  const std::uint16_t two[] = {7, 9};
  Bytes shortMultiple = WriteMultiplePdu(300, two);
  // Dropping the last byte leaves byte count 4 with only 3 data bytes, so the length check fails
  // while start and count are still decoded.
  shortMultiple.pop_back();
  Bytes wrongByteCount = WriteMultiplePdu(300, two);
  // Byte count 2 fits neither the 4 data bytes present nor twice the count of 2.
  wrongByteCount[5] = 2;
  struct Case {
    const char* name;
    Bytes pdu;
    bool wellFormed;
    std::uint16_t start;
    std::uint16_t count;
  } cases[] = {
      {"read", ReadHoldingPdu(101, 100), true, 101, 100},
      {"read with an extra byte",
       [] {
         // A 6-byte read PDU fails the exact-length check before start and count are set, so both
         // stay 0.
         Bytes p = ReadHoldingPdu(1, 1);
         p.push_back(0);
         return p;
       }(),
       false, 0, 0},
      {"single write", WriteSinglePdu(650, 1), true, 650, 1},
      {"multiple write", WriteMultiplePdu(300, two), true, 300, 2},
      {"multiple write cut short", shortMultiple, false, 300, 2},
      {"byte count not twice the count", wrongByteCount, false, 300, 2},
      {"unknown function", Bytes{0x2B, 0x0E}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const DecodedRequest d = DecodeRequestPdu(c.pdu);
    // The function code is expected to be set even for malformed and unknown PDUs.
    EXPECT_EQ(d.function, c.pdu[0]) << c.name;
    EXPECT_EQ(d.wellFormed, c.wellFormed) << c.name;
    EXPECT_EQ(d.start, c.start) << c.name;
    EXPECT_EQ(d.count, c.count) << c.name;
  }
  // A value with its high bits set comes back as the same unsigned word.
  EXPECT_EQ(DecodeRequestPdu(WriteSinglePdu(650, 0xFFFD)).values,
            std::vector<std::uint16_t>{0xFFFD});
  EXPECT_EQ(DecodeRequestPdu(WriteMultiplePdu(300, two)).values,
            (std::vector<std::uint16_t>{7, 9}));
}

}  // namespace
}  // namespace sim
