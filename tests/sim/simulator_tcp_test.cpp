/*
 * Tests the simulator's Modbus TCP side: store reads and writes, the exception code for each kind
 * of bad request, non-remote mode, ignoring other units, the request log, several clients at once,
 * reset and close faults, and stopping and serving again. SimulatorTcpFaults keeps one connection
 * open and, through Prime, two earlier replies, so that per-request, per-register and gateway
 * faults can be checked against the exact bytes of a reply and of its stale copies. Each
 * transaction asks for the exact number of reply bytes, so a receive returns when the reply is
 * complete and times out only when it is short or missing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sim/simulator.h"
#include "sim/test_link.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::TestLink;

class SimulatorTcp : public ::testing::Test {
 protected:
  // A failed start asserts in SetUp, which skips the test body.
  void SetUp() override { ASSERT_NE(Start(), 0) << converter.LastError(); }

  // The assignment's value is the port just stored, 0 if the start failed.
  std::uint16_t Start() { return port = converter.StartTcp(); }

  TestLink Connect() {
    TestLink link = TestLink::ConnectTcp(port);
    EXPECT_TRUE(link.IsOpen());
    return link;
  }

  // Sends one request and takes up to `replySize` bytes of its answer within 2 s.
  static Bytes Transact(TestLink& link, std::uint16_t tid, const Bytes& pdu, std::size_t replySize,
                        std::uint8_t unit = kUnitId) {
    EXPECT_TRUE(link.Send(TcpFrame(tid, unit, pdu)));
    // Returns fewer bytes, or none, if the whole reply does not come within 2 s.
    return link.Receive(replySize, 2s);
  }

  Simulator converter;
  std::uint16_t port = 0;
};

TEST_F(SimulatorTcp, ReadsRegistersFromTheStore) {
  converter.Registers().Set(32, 0x1234);
  converter.Registers().Set(33, 0x5678);
  TestLink link = Connect();
  // Transaction 7, protocol 0, length 7 (unit + function + byte count + four data bytes), unit 1:
  // 13 bytes in all.
  EXPECT_EQ(Transact(link, 7, ReadHoldingPdu(32, 2), 13),
            (Bytes{0x00, 0x07, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78}));

  // 209 bytes = 7-byte header + function + byte count + 200 data bytes; byte 8 is the byte count
  // and bytes 9–10 are register 101.
  const Bytes block = Transact(link, 8, ReadHoldingPdu(101, 100), 209);
  ASSERT_EQ(block.size(), 209u);
  EXPECT_EQ(block[8], 200);
  EXPECT_EQ(GetU16(block, 9), 4002);  // register 101
}

TEST_F(SimulatorTcp, WritesAreStoredAndEchoed) {
  TestLink link = Connect();
  const Bytes single = WriteSinglePdu(650, 1);
  // 12 bytes: the 7-byte header and the 5-byte echoed PDU.
  EXPECT_EQ(Transact(link, 1, single, 12), TcpFrame(1, kUnitId, single));
  EXPECT_EQ(converter.Registers().Get(650), 1);

  const std::uint16_t battery[] = {900, 0xFF85};
  // The reply gives start 0x032B (811) and count 2 with a length of 6; 0xFF85 is stored as the raw
  // 16-bit value.
  EXPECT_EQ(Transact(link, 2, WriteMultiplePdu(811, battery), 12),
            (Bytes{0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x01, 0x10, 0x03, 0x2B, 0x00, 0x02}));
  EXPECT_EQ(converter.Registers().Get(811), 900);
  EXPECT_EQ(converter.Registers().Get(812), 0xFF85);
}

TEST_F(SimulatorTcp, RefusesBadRequestsWithTheirExceptionCodes) {
  const std::uint16_t twoValues[] = {1, 2};
  Bytes badByteCount = WriteMultiplePdu(808, twoValues);
  // Index 5 of this PDU is the byte count: 3 where two registers need 4, with one more data byte
  // appended.
  badByteCount[5] = 3;
  badByteCount.push_back(0);
  struct Case {
    const char* name;
    Bytes pdu;
    std::uint8_t code;
  } cases[] = {
      {"function 4", Bytes{0x04, 0x00, 0x65, 0x00, 0x01}, kExIllegalFunction},
      {"function 8 (no handler)", Bytes{0x08, 0x00, 0x01}, kExIllegalFunction},
      {"block read of 99 registers", Bytes{0x07, 0x2A, 0xF9, 0x00, 0x63}, kExIllegalValue},
      {"block read outside every store", Bytes{0x07, 0x2A, 0xF8, 0x00, 0x64}, kExIllegalAddress},
      {"unknown register", ReadHoldingPdu(34, 1), kExIllegalAddress},
      {"block running into unknown registers", ReadHoldingPdu(199, 3), kExIllegalAddress},
      {"write to an unknown register", WriteSinglePdu(2701, 1), kExIllegalAddress},
      {"multiple write into unknown registers", WriteMultiplePdu(4008, twoValues),
       kExIllegalAddress},
      {"read of 0 registers", ReadHoldingPdu(101, 0), kExIllegalValue},
      {"read of 126 registers", ReadHoldingPdu(101, 126), kExIllegalValue},
      {"multiple write of 0 registers", WriteMultiplePdu(808, {}), kExIllegalValue},
      {"byte count not twice the count", badByteCount, kExIllegalValue},
  };
  TestLink link = Connect();
  std::uint16_t tid = 0x100;
  for (const Case& c : cases) {
    ++tid;
    // An exception reply is 9 bytes: the header, the function with its high bit set, and the code;
    // the log's last record must carry the same code.
    EXPECT_EQ(Transact(link, tid, c.pdu, 9), TcpFrame(tid, kUnitId, ExceptionPdu(c.pdu[0], c.code)))
        << c.name;
    const auto log = converter.Log().Records();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().exception, c.code) << c.name;
  }
  // Neither refused multiple write changed the store: 808 still holds 7500 and 4008 still holds 0.
  EXPECT_EQ(converter.Registers().Get(808), 7500);
  EXPECT_EQ(converter.Registers().Get(4008), 0);
}

TEST_F(SimulatorTcp, NonRemoteModeRefusesWritesButServesReads) {
  converter.SetNonRemote(true);
  TestLink link = Connect();
  const std::uint16_t values[] = {5};
  EXPECT_EQ(Transact(link, 1, WriteSinglePdu(650, 1), 9),
            (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x86, 0xF0}));
  EXPECT_EQ(Transact(link, 2, WriteMultiplePdu(135, values), 9),
            TcpFrame(2, kUnitId, ExceptionPdu(kFnWriteMultiple, kExNonRemote)));
  // Reads are still answered in full while writes are refused.
  EXPECT_EQ(Transact(link, 3, ReadHoldingPdu(650, 1), 11).size(), 11u);
  EXPECT_EQ(converter.Registers().Get(650), 0);
  EXPECT_EQ(converter.Registers().Get(135), 0);

  converter.SetNonRemote(false);
  // Once non-remote mode is off, the same write is echoed again.
  EXPECT_EQ(Transact(link, 4, WriteSinglePdu(650, 1), 12), TcpFrame(4, 1, WriteSinglePdu(650, 1)));
}

TEST_F(SimulatorTcp, AnswersNoOtherUnit) {
  TestLink link = Connect();
  ASSERT_TRUE(link.Send(TcpFrame(1, /*unit=*/2, ReadHoldingPdu(101, 1))));
  // No reply to unit 2 within 500 ms, yet the connection serves the next request and the unit 2
  // request is the first log record.
  EXPECT_TRUE(link.Receive(11, 500ms).empty());
  EXPECT_EQ(Transact(link, 2, ReadHoldingPdu(101, 1), 11).size(), 11u);
  const auto log = converter.Log().Records();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].unit, 2);
}

TEST_F(SimulatorTcp, LogsEveryRequest) {
  TestLink first = Connect();
  TestLink second = Connect();
  // 33 bytes = 7-byte header + function + byte count + 24 data bytes for 12 registers.
  Transact(first, 0x0A0B, ReadHoldingPdu(36, 12), 33);
  const std::uint16_t values[] = {192, 168, 1, 7};
  Transact(second, 3, WriteMultiplePdu(300, values), 12);
  // Waits for both records, because the second request's record may be written after its reply has
  // been read.
  ASSERT_TRUE(converter.Log().WaitFor(2, 1s));

  const auto log = converter.Log().Records();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].transport, Transport::Tcp);
  // Connection numbers follow the order in which the connections were accepted: first 1, then
  // second 2.
  EXPECT_EQ(log[0].connection, 1);
  EXPECT_EQ(log[0].transactionId, 0x0A0B);
  EXPECT_EQ(log[0].function, kFnReadHolding);
  EXPECT_EQ(log[0].start, 36);
  EXPECT_EQ(log[0].count, 12);
  EXPECT_EQ(log[0].frame, TcpFrame(0x0A0B, 1, ReadHoldingPdu(36, 12)));
  EXPECT_EQ(log[1].connection, 2);
  EXPECT_EQ(log[1].function, kFnWriteMultiple);
  EXPECT_EQ(log[1].values, (std::vector<std::uint16_t>{192, 168, 1, 7}));
  EXPECT_LE(log[0].time, log[1].time);

  converter.Log().Clear();
  EXPECT_EQ(converter.Log().Size(), 0u);
  // After Clear, waiting for one record times out, since no request came since.
  EXPECT_FALSE(converter.Log().WaitFor(1, 50ms));
}

TEST_F(SimulatorTcp, ServesSeveralClientsAtOnce) {
  constexpr int kClients = 4;
  constexpr int kRounds = 25;
  std::vector<TestLink> links;
  for (int i = 0; i < kClients; ++i) links.push_back(Connect());
  std::vector<std::thread> clients;
  std::vector<int> good(kClients, 0);
  for (int i = 0; i < kClients; ++i) {
    // Each client writes and reads back only its own register, 808 + i, so a read can only show
    // that client's last write; r stays below 25, so the value fits the low byte of the expected
    // reply.
    clients.emplace_back([&, i] {
      for (int r = 0; r < kRounds; ++r) {
        const auto tid = static_cast<std::uint16_t>(i * 1000 + r);
        const auto reg = static_cast<std::uint16_t>(808 + i);
        const auto value = static_cast<std::uint16_t>(r);
        if (Transact(links[i], tid, WriteSinglePdu(reg, value), 12) ==
                TcpFrame(tid, 1, WriteSinglePdu(reg, value)) &&
            Transact(links[i], tid, ReadHoldingPdu(reg, 1), 11) ==
                TcpFrame(tid, 1, Bytes{0x03, 0x02, 0x00, static_cast<std::uint8_t>(r)})) {
          ++good[i];
        }
      }
    });
  }
  for (auto& t : clients) t.join();
  // The connections stay open after the client threads end, since the links are still held.
  EXPECT_EQ(converter.OpenTcpConnections(), kClients);
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(good[i], kRounds) << "client " << i;
}

TEST_F(SimulatorTcp, ResetAndCloseEndTheConnectionAndANewOneIsServed) {
  struct Case {
    Fault fault;
    TestLink::End end;
  } cases[] = {{Fault::Reset(), TestLink::End::Reset}, {Fault::Close(), TestLink::End::Closed}};
  for (const Case& c : cases) {
    converter.Faults().QueueNext(c.fault);
    TestLink link = Connect();
    EXPECT_TRUE(Transact(link, 1, WriteSinglePdu(650, 1), 12).empty());
    EXPECT_EQ(link.LastEnd(), c.end);
    EXPECT_EQ(converter.Registers().Get(650), 0);  // dropped before it was carried out

    // A connection made after the dropped one is accepted and served.
    TestLink again = Connect();
    EXPECT_EQ(Transact(again, 2, ReadHoldingPdu(650, 1), 11).size(), 11u);
  }
}

TEST_F(SimulatorTcp, StopClosesEverythingAndServingCanStartAgain) {
  TestLink link = Connect();
  EXPECT_EQ(Transact(link, 1, ReadHoldingPdu(101, 1), 11).size(), 11u);
  // A second start is refused while serving, and the running server is left as it was.
  EXPECT_EQ(converter.StartTcp(), 0);  // already serving
  converter.Stop();
  // Stop closed the open connection: the receive ends with nothing and the end is an orderly
  // close.
  EXPECT_TRUE(link.Receive(1, 1s).empty());
  EXPECT_EQ(link.LastEnd(), TestLink::End::Closed);
  EXPECT_EQ(converter.TcpPort(), 0);

  // Registers survive Stop; Start() stores the new port, which Connect then uses.
  converter.Registers().Set(101, 4100);
  ASSERT_NE(Start(), 0);
  TestLink fresh = Connect();
  EXPECT_EQ(GetU16(Transact(fresh, 2, ReadHoldingPdu(101, 1), 11), 9), 4100);
}

// Faults over TCP. Prime() makes two clean transactions, whose replies the stale-reply faults
// send again.
class SimulatorTcpFaults : public SimulatorTcp {
 protected:
  void SetUp() override {
    SimulatorTcp::SetUp();
    link = Connect();
    // Register 32 gets a value of its own, so the older reply differs from the previous one in its
    // data.
    converter.Registers().Set(32, 0x0102);
    // Register 101 holds 4002, which is 0x0FA2.
    expected = TcpFrame(3, kUnitId, Bytes{0x03, 0x02, 0x0F, 0xA2});  // register 101 = 4002
  }

  void Prime() {
    // older is the reply to transaction 1 (register 32), previous the reply to transaction 2
    // (register 101).
    older = Transact(link, 1, ReadHoldingPdu(32, 1), 11);
    previous = Transact(link, 2, ReadHoldingPdu(101, 1), 11);
    ASSERT_EQ(previous.size(), 11u);
  }

  // Sends request 3 (read 101) and returns all that comes until 400 ms of quiet.
  Bytes Request3() {
    EXPECT_TRUE(link.Send(TcpFrame(3, kUnitId, ReadHoldingPdu(101, 1))));
    // The 400 ms of quiet collects the repeats and stale copies that some faults send behind the
    // reply.
    return link.ReceiveUntilQuiet(400ms);
  }

  static Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
  }

  TestLink link;
  Bytes older;
  Bytes previous;
  Bytes expected;
};

TEST_F(SimulatorTcpFaults, AlterTheReply) {
  Prime();
  Bytes wrongTid = expected;
  // The transaction id that the faulted reply is expected to carry instead of 3.
  wrongTid[0] = 0xFF;
  wrongTid[1] = 0xFC;
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    Bytes received;
  } cases[] = {
      {"wrong transaction id", {Fault::WrongTransactionId()}, wrongTid},
      {"truncated to 9 bytes", {Fault::Truncate(9)}, Bytes(expected.begin(), expected.begin() + 9)},
      {"CRC corruption has nothing to corrupt", {Fault::CorruptCrc()}, expected},
      {"exception 4", {Fault::Exception(4)}, TcpFrame(3, 1, ExceptionPdu(kFnReadHolding, 4))},
      {"exception code 0", {Fault::Exception(0)}, TcpFrame(3, 1, Bytes{0x83, 0x00})},
      {"exception of another function",
       {Fault::ExceptionWithFunction(0x86, 2)},
       TcpFrame(3, 1, Bytes{0x86, 0x02})},
      {"trickled", {Fault::Trickle(20ms)}, expected},
      {"silent", {Fault::Silent()}, {}},
      {"repeated", {Fault::Repeat()}, Join(expected, expected)},
      {"repeated with a wrong transaction id",
       {Fault::Repeat(), Fault::WrongTransactionId()},
       Join(wrongTid, wrongTid)},
  };
  // Each case's faults act on one request only, so the queue is empty after every case and the
  // closing request is clean.
  for (const Case& c : cases) {
    converter.Faults().QueueNext(c.faults);
    EXPECT_EQ(Request3(), c.received) << c.name;
  }
  // Served cleanly again once the queue is empty.
  EXPECT_EQ(Request3(), expected);
}

TEST_F(SimulatorTcpFaults, SendStaleReplies) {
  struct Case {
    const char* name;
    Fault fault;
    bool olderOne;
    bool staleFirst;
  } cases[] = {
      {"copy of the previous reply first", Fault::StaleBefore(), false, true},
      {"copy of the previous reply after", Fault::StaleAfter(), false, false},
      {"reply to an older request first", Fault::StaleBefore(2), true, true},
  };
  for (const Case& c : cases) {
    // Priming again every round makes previous the reply to transaction 2 and older the one to
    // transaction 1 in each case; StaleBefore(2) sends the older one.
    Prime();
    const Bytes& stale = c.olderOne ? older : previous;
    converter.Faults().QueueNext(c.fault);
    EXPECT_EQ(Request3(), c.staleFirst ? Join(stale, expected) : Join(expected, stale)) << c.name;
  }
}

// A gateway that repeats: every reply comes twice, the copy in the same write or on its own a
// little later, and the next request is answered only after the copy (so that a master that
// asks again at once gets the copy first).
TEST_F(SimulatorTcpFaults, AGatewayThatRepeatsSendsEveryReplyTwice) {
  const Bytes reply4 = TcpFrame(4, kUnitId, Bytes{0x03, 0x02, 0x0F, 0xA2});
  // The copy's delay is tried both as zero and as 150 ms.
  for (const auto late : {0ms, 150ms}) {
    SCOPED_TRACE(late.count());
    converter.SetGateway(GatewayMode::Repeating(late));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, ReadHoldingPdu(101, 1))));
    // The reply to transaction 3 comes now, and the next receive gets its copy, which must come
    // before the reply to transaction 4.
    EXPECT_EQ(link.Receive(11, 2s), expected);
    ASSERT_TRUE(link.Send(TcpFrame(4, kUnitId, ReadHoldingPdu(101, 1))));
    EXPECT_EQ(link.Receive(11, 2s), expected);
    // The copy cannot have been sent before its delay had passed.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, late);
    // The reply and its copy, however slowly a loaded machine sends them; then nothing more.
    EXPECT_EQ(link.Receive(22, 5s), Join(reply4, reply4));
    // After the reply to transaction 4 and its copy, nothing more is sent within the delay plus
    // 200 ms.
    EXPECT_TRUE(link.ReceiveUntilQuiet(late + 200ms).empty());
  }
  converter.SetGateway({});
  EXPECT_EQ(Request3(), expected);
}

// A gateway whose copies leave on their own timer: the requests that come before a copy is due
// are answered at once, so each copy comes behind the later replies, in the order of its timer.
// (The copy's delay is far above the time a request takes, so the order shows it.)
TEST_F(SimulatorTcpFaults, AGatewayThatCopiesLateAnswersLaterRequestsBeforeTheCopies) {
  const Bytes reply4 = TcpFrame(4, kUnitId, Bytes{0x03, 0x02, 0x0F, 0xA2});
  // Copies wait 1500 ms, far longer than a request takes, so both replies come first and the
  // copies follow in the order of their timers.
  converter.SetGateway(GatewayMode::CopyingLate(1500ms));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, ReadHoldingPdu(101, 1))));
  EXPECT_EQ(link.Receive(11, 2s), expected);
  ASSERT_TRUE(link.Send(TcpFrame(4, kUnitId, ReadHoldingPdu(101, 1))));
  EXPECT_EQ(link.Receive(11, 2s), reply4);
  EXPECT_EQ(link.Receive(22, 5s), Join(expected, reply4));
  // The copies cannot have come before their 1500 ms delay.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 1500ms);

  // A copy for one request only, from the fault queue.
  converter.SetGateway({});
  // LateCopy acts on one request only: the copy of reply 3 follows reply 4, and no copy of reply 4
  // comes.
  converter.Faults().QueueNext(Fault::LateCopy(1500ms));
  ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, ReadHoldingPdu(101, 1))));
  EXPECT_EQ(link.Receive(11, 2s), expected);
  ASSERT_TRUE(link.Send(TcpFrame(4, kUnitId, ReadHoldingPdu(101, 1))));
  EXPECT_EQ(link.Receive(11, 2s), reply4);
  EXPECT_EQ(link.Receive(11, 3s), expected);
  EXPECT_TRUE(link.ReceiveUntilQuiet(300ms).empty());
}

TEST_F(SimulatorTcpFaults, DelayTheReplyBelowAndAboveTheToolsWait) {
  // Both delays are tried; the receive is given the delay plus 2 s.
  for (auto delay : {300ms, 1500ms}) {
    converter.Faults().QueueNext(Fault::Delay(delay));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, ReadHoldingPdu(101, 1))));
    // The receive returns with the reply's arrival: an early reply would show as an early return.
    EXPECT_EQ(link.Receive(11, delay + 2s), expected) << delay.count();
    EXPECT_GE(std::chrono::steady_clock::now() - sent, delay);
  }
}

TEST_F(SimulatorTcpFaults, SplitTheReplyWithAGap) {
  // The gap is long enough that a loaded machine's late timer still ends the first receive
  // inside it.
  converter.Faults().QueueNext(Fault::Split(5, 1000ms));
  ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, ReadHoldingPdu(101, 1))));
  // The first receive's 400 ms limit ends well inside the 1000 ms gap, so it gets only the first 5
  // bytes; the other 6 follow.
  EXPECT_EQ(link.Receive(11, 400ms), Bytes(expected.begin(), expected.begin() + 5));
  EXPECT_EQ(link.Receive(6, 2s), Bytes(expected.begin() + 5, expected.end()));
}

TEST_F(SimulatorTcpFaults, RefuseAWriteInRtuForm) {
  converter.Faults().QueueNext(Fault::RtuFormRefusal(kExNonRemote));
  // The refusal comes in RTU form even over TCP: unit, 0x86, 0xF0 and a CRC, 5 bytes, and the
  // write is not carried out.
  EXPECT_EQ(Transact(link, 3, WriteSinglePdu(650, 1), 5), RtuFrame(1, Bytes{0x86, 0xF0}));
  EXPECT_EQ(converter.Registers().Get(650), 0);
}

TEST_F(SimulatorTcpFaults, SilenceLeavesAWriteUndoneAndTheConnectionUsable) {
  converter.Faults().QueueNext(Fault::Silent());
  ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, WriteSinglePdu(650, 1))));
  // Silent leaves the write undone, and the same connection carries out the next one.
  EXPECT_TRUE(link.Receive(12, 500ms).empty());
  EXPECT_EQ(converter.Registers().Get(650), 0);
  EXPECT_EQ(Transact(link, 4, WriteSinglePdu(650, 1), 12).size(), 12u);
  EXPECT_EQ(converter.Registers().Get(650), 1);
}

TEST_F(SimulatorTcpFaults, ALostReplyLeavesAWriteDoneButUnanswered) {
  // A per-register fault on writes of 948 that lasts until it is cleared: the write is stored and
  // logged, but no reply is sent.
  converter.Faults().SetForWritesOf(948, Fault::LostReply());
  ASSERT_TRUE(link.Send(TcpFrame(3, kUnitId, WriteSinglePdu(948, 1010))));
  EXPECT_TRUE(link.ReceiveUntilQuiet(500ms).empty());
  EXPECT_EQ(converter.Registers().Get(948), 1010);
  ASSERT_EQ(converter.Log().Size(), 1u);
  EXPECT_EQ(converter.Log().Records()[0].values, std::vector<std::uint16_t>{1010});
  // Its reads are answered, with what the write left, and so is the next write once cleared.
  EXPECT_EQ(Transact(link, 4, ReadHoldingPdu(948, 1), 11),
            TcpFrame(4, 1, Bytes{0x03, 0x02, 0x03, 0xF2}));
  // Once the register's fault is cleared, writes to 948 are echoed again.
  converter.Faults().ClearRegister(948);
  const Bytes write = WriteSinglePdu(948, 1000);
  EXPECT_EQ(Transact(link, 5, write, 12), TcpFrame(5, 1, write));
}

TEST_F(SimulatorTcpFaults, RegisterFaultsHitEveryRequestTouchingTheRegister) {
  converter.Faults().SetForRegister(135, Fault::Exception(kExIllegalValue));
  const Bytes refused = TcpFrame(3, 1, ExceptionPdu(kFnWriteSingle, kExIllegalValue));
  EXPECT_EQ(Transact(link, 3, WriteSinglePdu(135, 300), refused.size()), refused);
  EXPECT_EQ(Transact(link, 4, WriteSinglePdu(136, 300), 12).size(), 12u);
  // Registers 101 to 200 include 135, so the register's fault refuses the whole read; a single
  // write of 136 is not touched.
  EXPECT_EQ(Transact(link, 5, ReadHoldingPdu(101, 100), 9),
            TcpFrame(5, 1, ExceptionPdu(kFnReadHolding, kExIllegalValue)));
  EXPECT_EQ(converter.Registers().Get(135), 0);
  EXPECT_EQ(converter.Registers().Get(136), 300);

  converter.Faults().ClearRegister(135);
  EXPECT_EQ(Transact(link, 6, WriteSinglePdu(135, 300), 12).size(), 12u);
}

TEST_F(SimulatorTcpFaults, AReadFaultLeavesTheWritesOfTheRegisterAlone) {
  // The fault hits reads that include 948 (948 to 967), but not its writes nor a read of 949
  // alone.
  converter.Faults().SetForReadsOf(948, Fault::Exception(4));
  EXPECT_EQ(Transact(link, 3, ReadHoldingPdu(948, 20), 9),
            TcpFrame(3, 1, ExceptionPdu(kFnReadHolding, 4)));
  EXPECT_EQ(Transact(link, 4, WriteSinglePdu(948, 1100), 12).size(), 12u);
  EXPECT_EQ(converter.Registers().Get(948), 1100);
  EXPECT_EQ(Transact(link, 5, ReadHoldingPdu(949, 1), 11).size(), 11u);
}

TEST_F(SimulatorTcpFaults, ZerosHoldZeroInTheRegistersReadWhileTheStoreKeepsItsValues) {
  converter.Registers().Set(948, 1100);
  converter.Faults().SetForReadsOf(948, Fault::Zeros());
  // Zeros replaces both values read, 948 and 949, with zero, while the store keeps 948 at 1100.
  EXPECT_EQ(Transact(link, 3, ReadHoldingPdu(948, 2), 13),
            TcpFrame(3, 1, Bytes{0x03, 0x04, 0x00, 0x00, 0x00, 0x00}));
  // The measurement that 948 calibrates reads as the value kept: 4002 x 1.1.
  EXPECT_EQ(Transact(link, 4, ReadHoldingPdu(101, 1), 11),
            TcpFrame(4, 1, Bytes{0x03, 0x02, 0x11, 0x32}));
  // A write is served and echoed as it was sent.
  const Bytes write = WriteSinglePdu(948, 1000);
  EXPECT_EQ(Transact(link, 5, write, 12), TcpFrame(5, 1, write));
  EXPECT_EQ(converter.Registers().Get(948), 1000);
}

TEST_F(SimulatorTcpFaults, ACountOfRequestsIsFaulted) {
  // The count 2 faults the next two requests; the third gets a full 11-byte reply.
  converter.Faults().QueueNext(Fault::Exception(4), 2);
  for (std::uint16_t tid : {3, 4}) {
    EXPECT_EQ(Transact(link, tid, ReadHoldingPdu(101, 1), 9),
              TcpFrame(tid, 1, ExceptionPdu(kFnReadHolding, 4)));
  }
  EXPECT_EQ(Transact(link, 5, ReadHoldingPdu(101, 1), 11).size(), 11u);
}

}  // namespace
}  // namespace sim
