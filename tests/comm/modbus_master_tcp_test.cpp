// The master over Modbus TCP against the simulated converter on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/master_fixture.h"
#include "comm/modbus_master.h"
#include "comm/serial_handle.h"
#include "comm/tcp_link.h"
#include "support/wait_until.h"

namespace comm {
namespace {

using namespace std::chrono_literals;
using namespace comm::testing;

// Runs every test against a simulator on the loopback address, through a master whose serial side
// is an unopened SerialHandle, so each transaction travels over the TCP link alone.
class MasterTcpTest : public MasterFixture {
 protected:
  void SetUp() override {
    // A port of 0 means the simulator could not listen, and LastError carries the reason into the
    // failure message.
    const uint16_t port = m_sim.StartTcp();
    ASSERT_NE(port, 0) << m_sim.LastError();
    m_link = std::make_unique<TcpLink>(port);
    ASSERT_EQ(m_link->Connect(false, kLoopback, {}), 0);
    // Unit 1 is the 01 byte that follows the six header bytes in every expected request frame
    // below.
    MakeMaster(1, m_link.get(), &m_noSerial);
  }

  SerialHandle m_noSerial;
  std::unique_ptr<TcpLink> m_link;
};

TEST_F(MasterTcpTest, ReadCopiesRegistersInWireOrder) {
  int result = 99;
  // Registers 32 and 33 hold 0x1234 and 0x5678 in the simulator, and the bytes come back high byte
  // first, just as they were sent.
  EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(SoleRequestFrame(),
            (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x20, 0x00, 0x02}));
  // The busy word has to fall back to 0 after every transaction, or the next caller would wait out
  // its polls.
  EXPECT_EQ(m_master->m_tcpBusy.load(), 0u);
}

TEST_F(MasterTcpTest, WriteSendsTheWorkedFrameAndSetsTheRegister) {
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 0);
  EXPECT_EQ(m_sim.Registers().Get(650), 1);
  EXPECT_EQ(SoleRequestFrame(),
            (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x02, 0x8A, 0x00, 0x01}));
}

TEST_F(MasterTcpTest, WriteMultipleAndAReadWithoutBuffer) {
  const uint8_t data[4] = {0x00, 0x07, 0x00, 0x08};
  EXPECT_EQ(m_master->WriteMultipleRegisters(135, 2, data), 0);
  EXPECT_EQ(m_sim.Registers().Get(136), 8);
  EXPECT_EQ(m_master->ReadHoldingRegisters(135, 2, nullptr), 0);
  // The read with a null buffer still makes a transaction, so the log holds both requests.
  EXPECT_EQ(m_sim.Log().Size(), 2u);
}

TEST_F(MasterTcpTest, RefusalsReturnTheirExceptionCodes) {
  m_sim.SetNonRemote(true);
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 0xF0);
  m_sim.SetNonRemote(false);

  m_sim.Faults().QueueNext(sim::Fault::Exception(4));
  int result = 0;
  // A failed read hands back four 0xAA bytes, and result holds the refusal's exception code.
  EXPECT_EQ(Read(32, 2, &result), Bytes(4, 0xAA));
  EXPECT_EQ(result, 4);

  // A refusal in RTU form on the TCP connection still tells a write why.
  m_sim.Faults().QueueNext(sim::Fault::RtuFormRefusal(0xF0));
  EXPECT_EQ(m_master->WriteSingleRegister(650, 2), 0xF0);
  // That refusal's bytes are still in the receive buffer; a write that receives nothing must not
  // read them again.
  m_sim.Faults().QueueNext(sim::Fault::Silent());
  // The silent fault's -2 shows that the RTU-form refusal left over from the last write was not
  // taken again as this write's answer.
  EXPECT_EQ(m_master->WriteSingleRegister(650, 2), -2);
  m_sim.Faults().QueueNext(sim::Fault::RtuFormRefusal(0xF0));
  // An RTU-form refusal counts only for a single write, so a read gets -2 from it.
  Read(32, 2, &result);
  EXPECT_EQ(result, -2);

  m_sim.Registers().Undefine(40000);
  Read(40000, 1, &result);
  // The simulator refuses a register that is not defined with exception code 2.
  EXPECT_EQ(result, 2);
}

TEST_F(MasterTcpTest, OnlyTheWritesOwnWellFormedRefusalGivesAnExceptionCode) {
  // Each row names a case, the faults queued for one write, and the result that write should
  // return.
  ExpectWriteResults({
      {"exception code 0", {sim::Fault::Exception(0)}, -2},
      {"exception of a read", {sim::Fault::ExceptionWithFunction(0x83, 2)}, -2},
      {"exception of function 16", {sim::Fault::ExceptionWithFunction(0x90, 4)}, -2},
      {"exception with another transaction id",
       {sim::Fault::Exception(3), sim::Fault::WrongTransactionId()},
       -2},
      {"refusal in RTU form with code 0", {sim::Fault::RtuFormRefusal(0)}, -2},
      {"refusal in RTU form with a bad CRC",
       {sim::Fault::RtuFormRefusal(0xF0), sim::Fault::CorruptCrc()},
       -2},
      {"refusal in RTU form", {sim::Fault::RtuFormRefusal(0xF0)}, 0xF0},
      {"exception", {sim::Fault::Exception(3)}, 3},
      {"echo", {}, 0},
  });
}

TEST_F(MasterTcpTest, ABadReplyToAWriteWhoseIdEndsIn86IsNoAnswer) {
  // The id is incremented before sending, so 0x85 goes out as 0x0086; its low byte 0x86 matches
  // the first byte of a refused single write, which a truncated reply must not be taken for.
  m_master->m_tcp.m_transactionId = 0x85;  // the next request goes out with id 00 86
  m_sim.Faults().QueueNext(sim::Fault::Truncate(10));
  EXPECT_EQ(m_master->WriteSingleRegister(650, 7), -2);
  const auto records = m_sim.Log().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].transactionId, 0x86);
}

TEST_F(MasterTcpTest, AReplyThatTricklesIsNoAnswerOnceTheReceiveBoundHasPassed) {
  // 13 bytes, one every 300 ms, would take 3.9 s.
  m_sim.Faults().QueueNext(sim::Fault::Trickle(300ms));
  int result = 0;
  const auto start = Clock::now();
  EXPECT_EQ(Read(32, 2, &result), Bytes(4, 0xAA));
  const long long elapsed = MsSince(start);
  EXPECT_EQ(result, -2);
  // 13 bytes is the whole reply: the 7-byte header, function, byte count and 4 data bytes; the
  // elapsed time is held to the bound, give or take.
  EXPECT_GE(elapsed, TcpLink::ReceiveBoundMs(13) - 100);
  EXPECT_LT(elapsed, TcpLink::ReceiveBoundMs(13) + 1500);
  EXPECT_EQ(m_master->m_tcpBusy.load(), 0u);
}

TEST_F(MasterTcpTest, StopAndTheLinksShutdownEndATrickleAndEveryWaitingCaller) {
  m_sim.Faults().SetForEveryRequest({sim::Fault::Trickle(300ms)});
  std::atomic<int> read{99};
  std::atomic<int> write{99};
  std::jthread reader([&] { read = m_master->ReadHoldingRegisters(32, 2, nullptr); });
  ASSERT_TRUE(test::WaitUntil(
      [&] { return m_master->m_tcpBusy.load() == ModbusMaster::kAwaitingReply; }, 2000ms));
  std::jthread writer([&] { write = m_master->WriteSingleRegister(650, 1); });  // waits its turn
  std::this_thread::sleep_for(200ms);

  const auto start = Clock::now();
  m_master->Stop();
  m_link->Shutdown();
  reader.join();
  writer.join();
  // A trickled reply alone would take 3.9 s, so finishing within 900 ms shows that Stop and
  // Shutdown end both the receive and the poll.
  EXPECT_LT(MsSince(start), 900);  // neither the trickle nor the busy word is waited out
  EXPECT_EQ(read.load(), -2);
  EXPECT_EQ(write.load(), -2);
  EXPECT_EQ(m_master->m_tcpBusy.load(), 0u);
  // A stopped master sends nothing more.
  EXPECT_EQ(m_master->WriteSingleRegister(650, 2), -2);
  // Only the reader's request ever reached the simulator.
  EXPECT_EQ(m_sim.Log().Size(), 1u);
}

TEST_F(MasterTcpTest, ReplyWithFewerDataBytesThanAskedIsNoAnswer) {
  m_sim.SetFunctionHandler(3, [](const sim::Request&, sim::RegisterStore&) {
    // The byte count 02 announces two data bytes, where the request for two registers needs four.
    return sim::Reply{{0x03, 0x02, 0x12, 0x34}};  // one register where two were asked
  });
  int result = 0;
  EXPECT_EQ(Read(32, 2, &result), Bytes(4, 0xAA));
  EXPECT_EQ(result, -2);
}

TEST_F(MasterTcpTest, BadRepliesAreNoAnswer) {
  const sim::Fault faults[] = {sim::Fault::WrongTransactionId(), sim::Fault::Truncate(10),
                               sim::Fault::Close()};
  for (const sim::Fault& fault : faults) {
    m_sim.Faults().QueueNext(fault);
    int result = 0;
    // The kind is printed so that a failure names the fault in this loop that caused it.
    EXPECT_EQ(Read(32, 2, &result), Bytes(4, 0xAA)) << static_cast<int>(fault.kind);
    EXPECT_EQ(result, -2) << static_cast<int>(fault.kind);
  }
}

TEST_F(MasterTcpTest, SilentPeerGivesNoAnswerAfterTheReceiveWait) {
  m_sim.Faults().QueueNext(sim::Fault::Silent());
  const auto start = Clock::now();
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), -2);
  // A silent peer is given up on only after the receive wait, about a second.
  EXPECT_GE(MsSince(start), 950);
  EXPECT_EQ(m_master->m_tcpBusy.load(), 0u);
}

TEST_F(MasterTcpTest, ReplySplitInTwoChunksIsTakenWhole) {
  // The reply arrives as 5 bytes, then the rest 200 ms later, and must be put together into one
  // reply.
  m_sim.Faults().QueueNext(sim::Fault::Split(5, 200ms));
  int result = 0;
  EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(result, 0);
}

TEST_F(MasterTcpTest, LateReplyIsNotTakenForTheNextOne) {
  // 1400 ms is past the receive bound, so the read fails and its reply shows up later, during the
  // sleep below.
  m_sim.Faults().QueueNext(sim::Fault::Delay(1400ms));
  int result = 0;
  Read(32, 2, &result);
  EXPECT_EQ(result, -2);
  std::this_thread::sleep_for(700ms);  // the late reply is in by now
  m_sim.Registers().Set(32, 0x0102);
  // Register 33 still holds 0x5678; the stale reply would carry the old 0x1234 for register 32.
  EXPECT_EQ(Read(32, 2, &result), (Bytes{0x01, 0x02, 0x56, 0x78}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(m_master->WriteSingleRegister(650, 3), 0);
}

// A gateway that sends every reply twice: the copy waits on the link, or comes while the next
// request is on its way, and must not make that request's own answer read as no answer.
TEST_F(MasterTcpTest, AGatewayThatRepeatsEveryReplyLeavesEveryAnswerTaken) {
  // The delay before the repeated copy is sent: none, short, and longer than it takes to send the
  // next request.
  for (const auto late : {0ms, 5ms, 50ms}) {
    SCOPED_TRACE(late.count());
    m_sim.SetGateway(sim::GatewayMode::Repeating(late));
    for (uint16_t value = 1; value <= 4; ++value) {
      EXPECT_EQ(m_master->WriteSingleRegister(650, value), 0);
      EXPECT_EQ(m_sim.Registers().Get(650), value);
      // A read between the writes: the copies differ in length from the answers awaited.
      m_sim.Registers().Set(32, value);
      int result = 99;
      EXPECT_EQ(Read(32, 2, &result), (Bytes{0x00, static_cast<uint8_t>(value), 0x56, 0x78}));
      EXPECT_EQ(result, 0);
    }
  }
}

// Replies of other transactions in front of the answer are passed over; nothing but the request's
// own answer is taken, and the search ends within the receive's bound.
TEST_F(MasterTcpTest, StaleRepliesBeforeTheAnswerArePassedOverWithinTheReceiveBound) {
  struct Case {
    const char* name;
    std::vector<sim::Fault> faults;
    int result;
  } cases[] = {
      {"the previous reply first", {sim::Fault::StaleBefore()}, 0},
      {"an older reply first", {sim::Fault::StaleBefore(2)}, 0},
      {"a stale reply and a refusal", {sim::Fault::StaleBefore(), sim::Fault::Exception(3)}, 3},
      {"a stale reply and an answer cut short",
       {sim::Fault::StaleBefore(), sim::Fault::Truncate(8)},
       -2},
      {"the answer with another transaction id", {sim::Fault::WrongTransactionId()}, -2},
  };
  uint16_t value = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two clean transactions of another length first, whose replies the faults send again.
    ASSERT_EQ(m_master->ReadHoldingRegisters(32, 2, nullptr), 0);
    ASSERT_EQ(m_master->ReadHoldingRegisters(32, 1, nullptr), 0);
    m_sim.Registers().Set(650, 0);
    m_sim.Faults().QueueNext(c.faults);
    const auto start = Clock::now();
    EXPECT_EQ(m_master->WriteSingleRegister(650, ++value), c.result);
    // 12 bytes is a single write's echo: the 7-byte header and five more bytes.
    EXPECT_LT(MsSince(start), TcpLink::ReceiveBoundMs(12) + 1500);
    EXPECT_EQ(m_master->m_tcpBusy.load(), 0u);
  }
}

TEST_F(MasterTcpTest, HeldBusyWordFailsAfterItsPollsWithoutSending) {
  m_master->m_tcpBusy.store(ModbusMaster::kAwaitingReply);
  const auto start = Clock::now();
  // 200 polls of 10 ms come to 2 s, which is why at least 1900 ms has to pass.
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), -1);  // 200 polls of 10 ms
  EXPECT_GE(MsSince(start), 1900);
  // A caller that never got the busy word leaves it as it was.
  EXPECT_EQ(m_master->m_tcpBusy.load(), ModbusMaster::kAwaitingReply);
  EXPECT_EQ(m_sim.Log().Size(), 0u);
}

TEST_F(MasterTcpTest, SecondCallerWaitsForTheFirstTransaction) {
  ExpectSecondCallerWaits(m_master->m_tcpBusy);
}

TEST_F(MasterTcpTest, ResetIsFollowedByTheRemadeConnection) {
  m_sim.Faults().QueueNext(sim::Fault::Reset());
  int result = 0;
  Read(32, 2, &result);
  EXPECT_EQ(result, -2);
  // The reset marks the link for reconnecting, and the flag goes back to 0 once the connection has
  // been made again.
  EXPECT_EQ(m_link->m_reconnectRequested.load(), 1);
  ASSERT_TRUE(test::WaitUntil([&] { return m_link->m_reconnectRequested.load() == 0; }, 4000ms));
  EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(result, 0);
  const auto records = m_sim.Log().Records();
  ASSERT_EQ(records.size(), 2u);
  // The second request travels over a new connection, not the one that was reset.
  EXPECT_NE(records[1].connection, records[0].connection);
}

TEST_F(MasterTcpTest, DisconnectedLinkGivesNoAnswer) {
  // A return of 1 from Connect with true is taken here as the link no longer having a connection.
  ASSERT_EQ(m_link->Connect(true, kLoopback, {}), 1);
  const auto start = Clock::now();
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), -2);
  // Without a connection the write fails well before 3 s.
  EXPECT_LT(MsSince(start), 3000);
}

}  // namespace
}  // namespace comm
