// The master over Modbus RTU against the simulated converter on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/master_fixture.h"
#include "comm/modbus_master.h"
#include "comm/serial_handle.h"
#include "comm/serial_read.h"
#include "comm/tcp_link.h"
#include "platform/serial/serial_port.h"
#include "support/wait_until.h"

namespace comm {
namespace {

using namespace std::chrono_literals;
using namespace comm::testing;

class MasterRtuTest : public MasterFixture {
 protected:
  void SetUp() override {
    const std::string path = m_sim.StartRtu();
    ASSERT_FALSE(path.empty()) << m_sim.LastError();
    auto port = std::make_shared<platform::serial::Port>();
    ASSERT_EQ(port->Open(path), platform::serial::Error::None);
    ASSERT_EQ(port->Configure(19200), platform::serial::Error::None);
    m_com.Set(std::move(port));
    MakeMaster(0, &m_unusedLink, &m_com);
  }

  // Behind `noise`, a corrupted echo, one cut short or none at all is no answer, and the master
  // says so within the receive's bound.
  void ExpectNoAnswerBehind(const Bytes& noise) {
    m_sim.SetGateway(sim::GatewayMode::NoisyRtu(noise));
    const struct {
      const char* name;
      sim::Fault fault;
    } bad[] = {{"a corrupted echo", sim::Fault::CorruptCrc()},
               {"an echo cut short", sim::Fault::Truncate(6)},
               {"no answer", sim::Fault::Silent()}};
    for (const auto& c : bad) {
      SCOPED_TRACE(std::string(c.name) + " behind " + std::to_string(noise.size()) + " bytes");
      m_sim.Faults().QueueNext(c.fault);
      const auto start = Clock::now();
      EXPECT_EQ(m_master->WriteSingleRegister(650, 5), -2);
      EXPECT_LT(MsSince(start), SerialReadBoundMs(8, 19200) + 1500);
    }
  }

  // With `faults` on the converter's reply, a write is no answer, told at the receive's bound.
  void ExpectWriteEndsAtTheReceiveBound(std::vector<sim::Fault> faults) {
    m_sim.Faults().QueueNext(std::move(faults));
    const auto start = Clock::now();
    EXPECT_EQ(m_master->WriteSingleRegister(650, 3), -2);
    const long long elapsed = MsSince(start);
    EXPECT_GE(elapsed, SerialReadBoundMs(8, 19200) - 100);
    EXPECT_LT(elapsed, SerialReadBoundMs(8, 19200) + 1500);
    EXPECT_EQ(m_master->m_serialBusy.load(), 0u);
  }

  SerialHandle m_com;
  TcpLink m_unusedLink{0};  // never connected
};

TEST_F(MasterRtuTest, ReadSendsTheWorkedFrameAndCopiesRegisters) {
  int result = 99;
  EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(SoleRequestFrame(), (Bytes{0x01, 0x03, 0x00, 0x20, 0x00, 0x02, 0xC5, 0xC1}));
  EXPECT_EQ(m_master->m_serialBusy.load(), 0u);
}

TEST_F(MasterRtuTest, WriteSendsTheWorkedFrame) {
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 0);
  EXPECT_EQ(m_sim.Registers().Get(650), 1);
  EXPECT_EQ(SoleRequestFrame(), (Bytes{0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58}));
}

TEST_F(MasterRtuTest, RefusalsAndBadRepliesAreReported) {
  m_sim.SetNonRemote(true);
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 0xF0);
  m_sim.SetNonRemote(false);
  m_sim.Faults().QueueNext(sim::Fault::Exception(3));
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 3);
  m_sim.Faults().QueueNext(sim::Fault::CorruptCrc());
  int result = 0;
  EXPECT_EQ(Read(32, 2, &result), Bytes(4, 0xAA));
  EXPECT_EQ(result, -2);
}

TEST_F(MasterRtuTest, SplitReplyIsReadWholeAndLeftoversArePurged) {
  m_sim.Faults().QueueNext({sim::Fault::Split(3, 200ms), sim::Fault::StaleAfter()});
  int result = 0;
  EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(result, 0);
  std::this_thread::sleep_for(200ms);  // the stale reply behind it has arrived
  EXPECT_EQ(m_master->WriteSingleRegister(650, 4), 0);
}

TEST_F(MasterRtuTest, SecondCallerWaitsForTheSerialWord) {
  ExpectSecondCallerWaits(m_master->m_serialBusy);
}

TEST_F(MasterRtuTest, ClosedPortGivesNoAnswerAfterTheFirstByteBudget) {
  EXPECT_TRUE(m_com.Close());
  const auto start = Clock::now();
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), -2);
  EXPECT_GE(MsSince(start), 4900);
  EXPECT_EQ(m_sim.Log().Size(), 0u);
}

TEST_F(MasterRtuTest, OnlyTheWritesOwnWellFormedRefusalGivesAnExceptionCode) {
  ExpectWriteResults({
      {"exception code 0", {sim::Fault::Exception(0)}, -2},
      {"exception of a read", {sim::Fault::ExceptionWithFunction(0x83, 2)}, -2},
      {"exception without its CRC", {sim::Fault::Exception(3), sim::Fault::CorruptCrc()}, -2},
      // Measured on a cable: this noise, with no answer, was taken as a done write every time.
      {"line noise and no answer",
       {sim::Fault::Silent(),
        sim::Fault::NoiseBefore({0x37, 0xA1, 0x01, 0x86, 0x00, 0x5C, 0x13, 0xEE})},
       -2},
      {"exception", {sim::Fault::Exception(3)}, 3},
      {"echo", {}, 0},
      // Noise after a whole reply is no part of it.
      {"echo with noise behind it", {sim::Fault::NoiseAfter({0x01, 0x86, 0x00, 0x5C, 0x13})}, 0},
  });
}

// Bytes that a noisy line puts in front of a reply push its end beyond the length the receive
// asks for: the receive goes on for the rest, and the reply is taken; what is no reply stays
// none.
TEST_F(MasterRtuTest, NoiseBeforeTheReplyIsPassedOver) {
  const std::vector<Bytes> noises = {{0xFF}, {0x00, 0x01}, {0x01, 0x06, 0x02}, {0x01, 0x01, 0x03}};
  uint16_t value = 20;
  for (const Bytes& noise : noises) {
    SCOPED_TRACE(noise.size());
    m_sim.SetGateway(sim::GatewayMode::NoisyRtu(noise));
    EXPECT_EQ(m_master->WriteSingleRegister(650, ++value), 0);
    EXPECT_EQ(m_sim.Registers().Get(650), value);
    int result = 99;
    EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(result, 0);
    m_sim.Faults().QueueNext(sim::Fault::Exception(3));
    EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 3);
  }
  // Behind noise that looks like the start of an echo, a reply that is no answer stays none.
  ExpectNoAnswerBehind({0x01, 0x06});
  EXPECT_EQ(m_master->WriteSingleRegister(650, 6), 0);
}

// As many noise bytes as a line at this port's 19200 baud carries within the bound of a write's
// receive, less the echo.
std::size_t LongestNoise() {
  return LineBytesIn(SerialReadBoundMs(8, 19200), 19200) - 8;
}

// Noise of any length in front of every reply, up to what the receive's bound allows: plain line
// noise as pcs-sim makes it, and noise made of the starts of frames (an echo's, a long read's).
// Every write is done and reported done, every read brings its registers.
TEST_F(MasterRtuTest, NoiseOfAnyLengthBeforeTheReplyIsPassedOver) {
  const struct {
    const char* name;
    Bytes pattern;
  } noises[] = {{"line noise", {0xFF, 0x00, 0x01}},
                {"starts of echoes", {0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x01, 0x10, 0x00}},
                {"starts of long reads", {0x01, 0x03, 0xFF}}};
  const std::size_t lengths[] = {1, 7, 8, 9, 13, 16, 64, 300, LongestNoise()};
  uint16_t value = 100;
  for (const auto& noise : noises) {
    for (const std::size_t length : lengths) {
      SCOPED_TRACE(std::string(noise.name) + ", " + std::to_string(length) + " bytes");
      m_sim.SetGateway(sim::GatewayMode::NoisyRtu(NoiseOf(noise.pattern, length)));
      ++value;
      EXPECT_EQ(m_master->WriteSingleRegister(650, value), 0);
      EXPECT_EQ(m_sim.Registers().Get(650), value);
      const uint8_t data[4] = {0x00, static_cast<uint8_t>(value), 0x01,
                               static_cast<uint8_t>(value)};
      EXPECT_EQ(m_master->WriteMultipleRegisters(4001, 2, data), 0);
      EXPECT_EQ(m_sim.Registers().Get(4001), value);
      EXPECT_EQ(m_sim.Registers().Get(4002), 0x100 + value);
      int result = 99;
      EXPECT_EQ(Read(32, 2, &result), (Bytes{0x12, 0x34, 0x56, 0x78}));
      EXPECT_EQ(result, 0);
    }
  }
}

// Behind long noise that looks like starts of echoes, a reply that is no answer stays none.
TEST_F(MasterRtuTest, NoAnswerBehindLongNoiseStaysNone) {
  for (const std::size_t length : {std::size_t{64}, LongestNoise()}) {
    ExpectNoAnswerBehind(NoiseOf({0x01, 0x06, 0x02, 0x8A}, length));
  }
  m_sim.SetGateway({});
  EXPECT_EQ(m_master->WriteSingleRegister(650, 6), 0);
}

// A line that picks up noise without end (a byte every millisecond, for longer than the
// receive's bound, and no answer) holds the master no longer than that bound.
TEST_F(MasterRtuTest, NoiseWithoutEndEndsAtTheReceiveBound) {
  ExpectWriteEndsAtTheReceiveBound(
      {sim::Fault::Silent(), sim::Fault::NoiseBefore(Bytes(20000, 0xFF), 1ms)});
}

TEST_F(MasterRtuTest, AReplyThatTricklesIsNoAnswerOnceTheReceiveBoundHasPassed) {
  // 25 bytes (10 registers), one every 300 ms, would take 7.5 s.
  for (uint16_t reg = 32; reg < 42; ++reg) m_sim.Registers().Set(reg, reg);
  m_sim.Faults().QueueNext(sim::Fault::Trickle(300ms));
  Bytes out(20, 0xAA);
  const auto start = Clock::now();
  EXPECT_EQ(m_master->ReadHoldingRegisters(32, 10, out.data()), -2);
  const long long elapsed = MsSince(start);
  EXPECT_EQ(out, Bytes(20, 0xAA));
  EXPECT_GE(elapsed, SerialReadBoundMs(25, 19200) - 100);
  EXPECT_LT(elapsed, SerialReadBoundMs(25, 19200) + 1500);
  EXPECT_EQ(m_master->m_serialBusy.load(), 0u);
}

TEST_F(MasterRtuTest, GoingOnPastNoiseEndsWithinTheReceiveBound) {
  // Two noise bytes, then the echo one byte every 800 ms: its first six bytes fill the 8 asked
  // for after 4.8 s, and the last two would come after the bound.
  m_sim.SetGateway(sim::GatewayMode::NoisyRtu({0x01, 0x06}));
  ExpectWriteEndsAtTheReceiveBound({sim::Fault::Trickle(800ms)});
}

TEST_F(MasterRtuTest, StopEndsTheWaitOnAClosedPortAndOfACallerWaitingItsTurn) {
  EXPECT_TRUE(m_com.Close());
  std::atomic<int> first{99};
  std::atomic<int> second{99};
  std::jthread a([&] { first = m_master->WriteSingleRegister(650, 1); });  // 5 s without a port
  ASSERT_TRUE(test::WaitUntil(
      [&] { return m_master->m_serialBusy.load() == ModbusMaster::kAwaitingReply; }, 2000ms));
  std::jthread b([&] { second = m_master->ReadHoldingRegisters(32, 2, nullptr); });
  std::this_thread::sleep_for(200ms);
  const auto start = Clock::now();
  m_master->Stop();
  a.join();
  b.join();
  EXPECT_LT(MsSince(start), 900);
  EXPECT_EQ(first.load(), -2);
  EXPECT_EQ(second.load(), -2);
  EXPECT_EQ(m_master->m_serialBusy.load(), 0u);
}

TEST_F(MasterRtuTest, LinkModeIsTakenAfreshForEachTransaction) {
  EXPECT_EQ(m_master->WriteSingleRegister(650, 1), 0);
  m_linkMode.store(1);  // TCP, but that link was never connected
  EXPECT_EQ(m_master->WriteSingleRegister(650, 2), -2);
  m_linkMode.store(0);
  EXPECT_EQ(m_master->WriteSingleRegister(650, 3), 0);
  EXPECT_EQ(m_sim.Registers().Get(650), 3);
}

}  // namespace
}  // namespace comm
