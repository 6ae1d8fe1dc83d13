// The simulated converter's record stores: block replies of the four stores with their end
// markers and empty slots, the refusals, the faults tied to one block, and the record stream
// started by a write into register 2701.

#include <gtest/gtest.h>

#include <chrono>

#include "sim/simulator.h"
#include "sim/test_link.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::TestLink;

// The block index fills the start-address field; passing a count other than kBlockRegisters tests
// the exception-3 refusal.
Bytes BlockReadPdu(std::uint16_t index, std::uint16_t count = kBlockRegisters) {
  Bytes pdu{kFnRecordBlock};
  PutU16(pdu, index);
  PutU16(pdu, count);
  return pdu;
}

class RecordStoreTcp : public ::testing::Test {
 protected:
  // Each test gets a fresh simulator with default records and a TCP link; a failed ASSERT here
  // skips the test body.
  void SetUp() override {
    const std::uint16_t port = converter.StartTcp();
    ASSERT_NE(port, 0) << converter.LastError();
    link = TestLink::ConnectTcp(port);
    ASSERT_TRUE(link.IsOpen());
  }

  // The whole reply to a block read of store `tid` (209 bytes when served).
  Bytes ReadBlock(std::uint16_t tid, std::uint16_t index) {
    // tid is both the frame's transaction id and the store selector. EXPECT is used because ASSERT
    // needs a void function. The 209 bytes are the 7-byte header, the function, the byte count and
    // 200 data bytes.
    EXPECT_TRUE(link.Send(TcpFrame(tid, kUnitId, BlockReadPdu(index))));
    return link.Receive(209, 2s);
  }

  Simulator converter;
  TestLink link;
};

TEST_F(RecordStoreTcp, AnalogRecordsSpanFourBlocksAndEndWithSixFfBytes) {
  AnalogLogEntry entry;
  entry.time = {24, 5, 6, 7, 8, 9};
  for (std::size_t k = 0; k < entry.values.size(); ++k) {
    entry.values[k] = static_cast<std::int16_t>(k);
  }
  // Value 95 opens the second block, and making it negative checks the sign bits.
  entry.values[95] = -2;
  converter.Records().SetAnalog({entry});

  const Bytes first = ReadBlock(kAnalogStore, 11001);
  ASSERT_EQ(first.size(), 209u);
  // Transaction id 1, protocol 0, length 0xCB (203: the unit id plus a 202-byte PDU), the unit id,
  // function 7, and byte count 0xC8 (200).
  EXPECT_EQ(Bytes(first.begin(), first.begin() + 9),
            (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0xCB, 0x01, 0x07, 0xC8}));
  EXPECT_EQ(Bytes(first.begin() + 9, first.begin() + 15), (Bytes{24, 5, 6, 7, 8, 9}));
  // Byte 19 = 9 + 6 time bytes + 4 unused bytes, which holds value 0; byte 207 holds value 94, the
  // block's last.
  EXPECT_EQ(GetU16(first, 19), 0);    // value 0
  EXPECT_EQ(GetU16(first, 207), 94);  // value 94
  const Bytes second = ReadBlock(kAnalogStore, 11002);
  // GetU16 reads unsigned, so -2 shows as 0xFFFE.
  EXPECT_EQ(GetU16(second, 9), 0xFFFE);  // value 95
  // The last value of part 3 is 295 + 99 = 394.
  EXPECT_EQ(GetU16(ReadBlock(kAnalogStore, 11004), 207), 394);

  // Offset 4 is record 1, past the only record, so the end marker comes back.
  const Bytes end = ReadBlock(kAnalogStore, 11005);
  ASSERT_EQ(end.size(), 209u);
  EXPECT_EQ(Bytes(end.begin() + 9, end.begin() + 15), Bytes(6, 0xFF));
}

TEST_F(RecordStoreTcp, FaultRecordsAreHeaderAndDataPairs) {
  FaultWaveEntry entry;
  entry.code = 0x0A;
  entry.time = {24, 5, 6, 7, 8, 9};
  entry.samples[0] = 100;
  entry.samples[96] = -7;
  converter.Records().SetFaults({entry});

  const Bytes header = ReadBlock(kFaultStore, 10001);
  ASSERT_EQ(header.size(), 209u);
  EXPECT_EQ(Bytes(header.begin() + 9, header.begin() + 16), (Bytes{0x0A, 24, 5, 6, 7, 8, 9}));
  // Byte 17 = 9 + 8 header bytes, which holds sample 0.
  EXPECT_EQ(GetU16(header, 17), 100);
  // The data block starts at sample 96, so -7 reads as 0xFFF9.
  EXPECT_EQ(GetU16(ReadBlock(kFaultStore, 10002), 9), 0xFFF9);
  // Offset 2 points to record 1, which does not exist, so the end marker comes back; the test
  // checks its first six bytes.
  const Bytes end = ReadBlock(kFaultStore, 10003);
  EXPECT_EQ(Bytes(end.begin() + 9, end.begin() + 15), Bytes(6, 0xFF));
}

TEST_F(RecordStoreTcp, AlarmAndOperationSlotsFillTenToABlock) {
  // Eleven slots, so slot 10 opens the second block.
  std::vector<EventSlot> alarms(11, EmptySlot());
  alarms[1] = ActiveAlarmSlot(32, {24, 5, 6, 7, 8, 9});
  alarms[10] = AlarmSlot(16, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12});
  converter.Records().SetAlarms(alarms);
  converter.Records().SetOperations({OperateSlot(45, {24, 1, 2, 3, 4, 5}, 300, -2)});

  const Bytes first = ReadBlock(kAlarmStore, 16801);
  ASSERT_EQ(first.size(), 209u);
  EXPECT_EQ(first[9], 0x00);  // an empty slot
  // Slot 1 sits at bytes 29-48 (9 + 20): code 32, the start, the 0xEE end marker and a zero tail.
  EXPECT_EQ(Bytes(first.begin() + 29, first.begin() + 49),
            (Bytes{0x5A, 0, 32, 24, 5, 6, 7, 8, 9, 0xEE, 0, 0xEE, 0, 0xEE, 0, 0, 0, 0, 0, 0}));
  const Bytes second = ReadBlock(kAlarmStore, 16802);
  EXPECT_EQ(Bytes(second.begin() + 9, second.begin() + 24),
            (Bytes{0x5A, 0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // The range's last index is served even though no slot reaches it.
  EXPECT_EQ(ReadBlock(kAlarmStore, 16810).size(), 209u);

  const Bytes operation = ReadBlock(kOperateStore, 16901);
  EXPECT_EQ(Bytes(operation.begin() + 9, operation.begin() + 22),
            (Bytes{0x5A, 0, 45, 24, 1, 2, 3, 4, 5, 0x01, 0x2C, 0xFF, 0xFE}));
}

TEST_F(RecordStoreTcp, RefusesIndexesOutsideTheStoreOfTheTransactionId) {
  // 16801 lies past the analog range's 16760, 16811 lies past the alarm range, id 5 has no store,
  // and count 101 gets exception 3, the answer to a malformed request.
  struct Case {
    const char* name;
    std::uint16_t tid;
    Bytes pdu;
    std::uint8_t code;
  } cases[] = {
      {"alarm index on the analog id", kAnalogStore, BlockReadPdu(16801), kExIllegalAddress},
      {"past the alarm store", kAlarmStore, BlockReadPdu(16811), kExIllegalAddress},
      {"transaction id 5", 5, BlockReadPdu(11001), kExIllegalAddress},
      {"count 101", kAnalogStore, BlockReadPdu(11001, 101), kExIllegalValue},
  };
  // A refusal is 9 bytes: the 7-byte header carrying the request's id, the function and the
  // exception code.
  for (const Case& c : cases) {
    ASSERT_TRUE(link.Send(TcpFrame(c.tid, kUnitId, c.pdu)));
    EXPECT_EQ(link.Receive(9, 2s), TcpFrame(c.tid, kUnitId, ExceptionPdu(kFnRecordBlock, c.code)))
        << c.name;
  }
}

// A converter that answers the fault log's data blocks with an id of its own: its header blocks
// and the other logs keep the request's id.
TEST_F(RecordStoreTcp, FaultDataBlocksCanCarryAnIdOfTheirOwn) {
  converter.Records().AnswerFaultDataWith(0x0063);
  const Bytes header = ReadBlock(kFaultStore, 10001);
  ASSERT_EQ(header.size(), 209u);
  // Index 10001 is odd, so it is a header block and keeps the request's id 2.
  EXPECT_EQ(Bytes(header.begin(), header.begin() + 2), (Bytes{0x00, 0x02}));
  const Bytes data = ReadBlock(kFaultStore, 10002);
  ASSERT_EQ(data.size(), 209u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 2), (Bytes{0x00, 0x63}));
  const Bytes analog = ReadBlock(kAnalogStore, 11002);
  EXPECT_EQ(Bytes(analog.begin(), analog.begin() + 2), (Bytes{0x00, 0x01}));
  converter.Records().AnswerFaultDataWith(std::nullopt);
  const Bytes again = ReadBlock(kFaultStore, 10002);
  EXPECT_EQ(Bytes(again.begin(), again.begin() + 2), (Bytes{0x00, 0x02}));
}

TEST_F(RecordStoreTcp, AFaultSetOnABlockIndexHitsOnlyThatBlock) {
  // SetForRegister takes a block index here. Only the read of 11002 gets no answer, while the log
  // still records all three reads.
  converter.Faults().SetForRegister(11002, Fault::Silent());
  EXPECT_EQ(ReadBlock(kAnalogStore, 11001).size(), 209u);
  EXPECT_TRUE(ReadBlock(kAnalogStore, 11002).empty());
  EXPECT_EQ(ReadBlock(kAnalogStore, 11003).size(), 209u);
  const auto log = converter.Log().Records();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].function, kFnRecordBlock);
  EXPECT_EQ(log[1].start, 11002);
  EXPECT_EQ(log[1].transactionId, kAnalogStore);
}

TEST_F(RecordStoreTcp, AWriteOfARecordCodeInto2701StartsItsStreamInsteadOfAnEcho) {
  const Bytes status = StatusLogStream(7, {{16, 2024, 6, 15, 12, 30, 45, 0, 1}});
  // The bytes are 7,0 write index; 1,0 count; 16,0 code; 0xE8,0x07 year 2024; 6,0 month; day
  // through second; 0,0 previous; 1,0 next.
  EXPECT_EQ(status, (Bytes{7, 0, 1, 0, 16, 0, 0xE8, 0x07, 6, 0, 15, 12, 30, 45, 0, 0, 1, 0}));
  converter.Records().SetStream(kStatusLogCode, status);

  ASSERT_TRUE(link.Send(TcpFrame(0, kUnitId, WriteSinglePdu(kRecordStreamRegister, 2))));
  // The stream has no frame to count bytes by, so the reply is read until the link goes quiet.
  EXPECT_EQ(link.ReceiveUntilQuiet(300ms), status);

  // The default setting log: its header and 401 values.
  ASSERT_TRUE(link.Send(TcpFrame(0, kUnitId, WriteSinglePdu(kRecordStreamRegister, 6))));
  const Bytes settings = link.ReceiveUntilQuiet(300ms);
  ASSERT_EQ(settings.size(), 4u + 802u);
  // Value 400 (0x190) sits at 4 + 800, with its low byte 0x90 first.
  EXPECT_EQ(settings[4 + 2 * 400], 400 & 0xFF);

  // A code without a stream is an ordinary write of a register the converter does not have.
  ASSERT_TRUE(link.Send(TcpFrame(9, kUnitId, WriteSinglePdu(kRecordStreamRegister, 3))));
  // Code 3 has no stream, so the write reaches the register store, where 2701 is undefined and
  // gets exception 2.
  EXPECT_EQ(link.Receive(9, 2s),
            TcpFrame(9, kUnitId, ExceptionPdu(kFnWriteSingle, kExIllegalAddress)));
  // Other writes are served as before.
  ASSERT_TRUE(link.Send(TcpFrame(10, kUnitId, WriteSinglePdu(650, 1))));
  // 650 lies in the defined range 650-657, so the 12-byte echo comes back.
  EXPECT_EQ(link.Receive(12, 2s), TcpFrame(10, kUnitId, WriteSinglePdu(650, 1)));
}

TEST(RecordStoreRtu, TheBlockReadIsServedOverTcpOnly) {
  Simulator converter;
  const std::string path = converter.StartRtu();
  ASSERT_FALSE(path.empty()) << converter.LastError();
  TestLink link = TestLink::OpenSerial(path);
  ASSERT_TRUE(link.IsOpen());
  ASSERT_TRUE(link.Send(RtuFrame(kUnitId, BlockReadPdu(11001))));
  // RTU frames have no length field either, so the exception frame is read until the link goes
  // quiet.
  EXPECT_EQ(link.ReceiveUntilQuiet(300ms),
            RtuFrame(kUnitId, ExceptionPdu(kFnRecordBlock, kExIllegalFunction)));
}

}  // namespace
}  // namespace sim
