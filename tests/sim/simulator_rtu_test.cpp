/*
 * Tests the simulator's Modbus RTU side through a fresh pseudo-terminal per test, which SetUp
 * creates and opens on its slave side. It covers store reads and writes, exception replies, how
 * frames are cut by length, by silence and by a bad CRC, per-request faults, gateway noise and the
 * timing of trickled, delayed and split replies. Transact waits for 300 ms of quiet, longer than
 * both the server's 20 ms silence and its 250 ms wait for the rest of a frame, so an unanswered or
 * dropped frame shows as an empty reply.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sim/simulator.h"
#include "sim/test_link.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using testing::TestLink;

class SimulatorRtu : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT inside SetUp ends only SetUp; gtest then skips the test body, so no test runs on a
    // missing port.
    path = converter.StartRtu();
    ASSERT_FALSE(path.empty()) << converter.LastError();
    port = TestLink::OpenSerial(path);
    ASSERT_TRUE(port.IsOpen());
  }

  // Sends a frame and returns all that comes until 300 ms of quiet.
  Bytes Transact(const Bytes& frame) {
    EXPECT_TRUE(port.Send(frame));
    return port.ReceiveUntilQuiet(300ms);
  }

  // Receives up to `n` bytes, each on its own, a `step` after the one before (the first a step
  // after `sent`).
  Bytes ReceiveByteByByte(std::size_t n, std::chrono::milliseconds step,
                          std::chrono::steady_clock::time_point sent) {
    Bytes received;
    // The k-th byte must come no earlier than k steps after `sent`: with a 150 ms step a 7-byte
    // reply's last byte is due at 1050 ms at the earliest. A 2 s gap ends the loop and returns
    // what came.
    while (received.size() < n) {
      const Bytes one = port.Receive(1, 2s);
      if (one.empty()) break;
      received.insert(received.end(), one.begin(), one.end());
      EXPECT_GE(std::chrono::steady_clock::now() - sent, step * received.size()) << received.size();
    }
    return received;
  }

  Simulator converter;
  std::string path;
  TestLink port;
};

TEST_F(SimulatorRtu, ReadsAndWritesTheStore) {
  converter.Registers().Set(32, 0x1234);
  converter.Registers().Set(33, 0x5678);
  // Address 0x0020 is register 32 with a count of 2; the reply carries a byte count of 4 and the
  // two values.
  EXPECT_EQ(Transact({0x01, 0x03, 0x00, 0x20, 0x00, 0x02, 0xC5, 0xC1}),
            RtuFrame(1, Bytes{0x03, 0x04, 0x12, 0x34, 0x56, 0x78}));

  // Function 6 to register 0x028A (650) with value 1; a single write is answered by echoing the
  // request.
  const Bytes write{0x01, 0x06, 0x02, 0x8A, 0x00, 0x01, 0x68, 0x58};
  EXPECT_EQ(Transact(write), write);
  EXPECT_EQ(converter.Registers().Get(650), 1);

  const std::uint16_t values[] = {24, 6, 15};
  // The reply echoes function 0x10, start 0x0FA1 (4001) and count 3; the third value, 15, lands in
  // register 4003.
  EXPECT_EQ(Transact(RtuFrame(1, WriteMultiplePdu(4001, values))),
            RtuFrame(1, Bytes{0x10, 0x0F, 0xA1, 0x00, 0x03}));
  EXPECT_EQ(converter.Registers().Get(4003), 15);

  const Bytes block = Transact(RtuFrame(1, ReadHoldingPdu(101, 100)));
  // 205 bytes = unit + function + byte count + 200 data bytes for 100 registers + 2 CRC bytes.
  ASSERT_EQ(block.size(), 205u);
  EXPECT_TRUE(CrcMatches(block));

  const auto log = converter.Log().Records();
  // Four requests were logged, in order: the read, the single write, the multiple write and the
  // block read, so index 1 is the single write.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].transport, Transport::Rtu);
  EXPECT_EQ(log[1].frame, write);
  EXPECT_EQ(log[1].values, std::vector<std::uint16_t>{1});
}

TEST_F(SimulatorRtu, ExceptionsAndNonRemoteMode) {
  // The high bit marks an exception for function 3: register 34 gives code 2, and a count of 126
  // gives code 3.
  EXPECT_EQ(Transact(RtuFrame(1, ReadHoldingPdu(34, 1))), RtuFrame(1, Bytes{0x83, 0x02}));
  EXPECT_EQ(Transact(RtuFrame(1, ReadHoldingPdu(101, 126))), RtuFrame(1, Bytes{0x83, 0x03}));
  converter.SetNonRemote(true);
  EXPECT_EQ(Transact(RtuFrame(1, WriteSinglePdu(650, 1))), RtuFrame(1, Bytes{0x86, 0xF0}));
  // The refused write left register 650 at 0.
  EXPECT_EQ(converter.Registers().Get(650), 0);
}

TEST_F(SimulatorRtu, AFrameEndsAtItsLengthOrAtTheSilence) {
  // A frame that comes in pieces is one request.
  const Bytes read = RtuFrame(1, ReadHoldingPdu(706, 1));
  // The pause between the two pieces is well below the server's 20 ms silence, so the pieces are
  // joined into one request.
  ASSERT_TRUE(port.Send(Bytes(read.begin(), read.begin() + 3)));
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Transact(Bytes(read.begin() + 3, read.end())),
            RtuFrame(1, Bytes{0x03, 0x02, 0x00, 65}));

  // A function whose length the code does not give ends at the silence: exception 1.
  EXPECT_EQ(Transact(RtuFrame(1, Bytes{0x2B, 0x0E, 0x01, 0x00})), RtuFrame(1, Bytes{0xAB, 0x01}));

  // A broken frame is dropped, and the next one is served.
  Bytes broken = read;
  // Flipping the last CRC byte makes the CRC check fail, so the frame is dropped without a reply.
  broken.back() ^= 0xFF;
  EXPECT_TRUE(Transact(broken).empty());
  // 7 bytes: unit, function, byte count, two data bytes and two CRC bytes.
  EXPECT_EQ(Transact(read).size(), 7u);

  // Frames for another slave are not answered.
  EXPECT_TRUE(Transact(RtuFrame(2, ReadHoldingPdu(706, 1))).empty());
  // Logged: the pieced read, the 0x2B request, the good read and the unit 2 read, which is logged
  // though not answered.
  EXPECT_EQ(converter.Log().Size(), 4u);  // the broken frame is not a request
}

TEST_F(SimulatorRtu, Faults) {
  const Bytes request = RtuFrame(1, ReadHoldingPdu(706, 1));
  const Bytes reply = RtuFrame(1, Bytes{0x03, 0x02, 0x00, 65});
  // A clean transaction first gives StaleBefore a previous reply to send again.
  ASSERT_EQ(Transact(request), reply);
  Bytes badCrc = reply;
  // In the 7-byte reply the CRC is bytes 5 and 6, and CorruptCrc is expected to spoil both.
  badCrc[5] ^= 0xFF;
  badCrc[6] ^= 0xFF;
  const Bytes twice = [&] {
    Bytes b = reply;
    b.insert(b.end(), reply.begin(), reply.end());
    return b;
  }();
  struct Case {
    const char* name;
    Fault fault;
    Bytes received;
  } cases[] = {
      {"corrupt CRC", Fault::CorruptCrc(), badCrc},
      {"truncate", Fault::Truncate(4), Bytes(reply.begin(), reply.begin() + 4)},
      {"stale before", Fault::StaleBefore(), twice},
      {"exception", Fault::Exception(4), RtuFrame(1, Bytes{0x83, 0x04})},
      {"no transaction id to spoil", Fault::WrongTransactionId(), reply},
      {"silent", Fault::Silent(), {}},
      {"reset acts as silence", Fault::Reset(), {}},
      {"close acts as silence", Fault::Close(), {}},
  };
  for (const Case& c : cases) {
    // A queued fault applies to the next request only, so each case gets a fresh one and the last
    // Transact shows the queue empty again.
    converter.Faults().QueueNext(c.fault);
    EXPECT_EQ(Transact(request), c.received) << c.name;
  }
  EXPECT_EQ(Transact(request), reply);
}

TEST_F(SimulatorRtu, RepliesThatAreNoAnswer) {
  const Bytes request = RtuFrame(1, WriteSinglePdu(650, 1));
  const Bytes noise = {0x37, 0xA1, 0x01, 0x86, 0x00, 0x5C, 0x13, 0xEE};
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    Bytes received;
    bool carriedOut;
  } cases[] = {
      {"exception code 0", {Fault::Exception(0)}, RtuFrame(1, Bytes{0x86, 0x00}), false},
      {"exception of another function",
       {Fault::ExceptionWithFunction(0x83, 2)},
       RtuFrame(1, Bytes{0x83, 0x02}),
       false},
      {"noise and no answer", {Fault::Silent(), Fault::NoiseBefore(noise)}, noise, false},
      {"noise before the echo", {Fault::NoiseBefore(noise)}, join(noise, request), true},
      {"noise after the echo", {Fault::NoiseAfter(noise)}, join(request, noise), true},
  };
  for (const Case& c : cases) {
    // The register is reset every round, so carriedOut judges only this case's write.
    converter.Registers().Set(650, 0);
    // All faults in the list act on the same request, so Silent with NoiseBefore leaves only the
    // noise on the line and the write undone.
    converter.Faults().QueueNext(c.faults);
    EXPECT_EQ(Transact(request), c.received) << c.name;
    EXPECT_EQ(converter.Registers().Get(650), c.carriedOut ? 1 : 0) << c.name;
  }
}

// A noisy line: bytes in front of every RTU reply, none on a TCP connection.
TEST_F(SimulatorRtu, ANoisyGatewayPutsBytesBeforeEveryRtuReply) {
  const Bytes noise = {0xFF, 0x00, 0x01};
  // The noise leads every RTU reply until the gateway is removed; the loop shows it is not used up
  // after one reply.
  converter.SetGateway(GatewayMode::NoisyRtu(noise));
  const Bytes write = RtuFrame(1, WriteSinglePdu(650, 7));
  Bytes expected = noise;
  expected.insert(expected.end(), write.begin(), write.end());
  for (int n = 0; n < 2; ++n) EXPECT_EQ(Transact(write), expected);

  const std::uint16_t tcpPort = converter.StartTcp();
  ASSERT_NE(tcpPort, 0) << converter.LastError();
  TestLink tcp = TestLink::ConnectTcp(tcpPort);
  ASSERT_TRUE(tcp.Send(TcpFrame(9, kUnitId, WriteSinglePdu(650, 8))));
  // The TCP echo carries no noise while the noisy gateway is set.
  EXPECT_EQ(tcp.ReceiveUntilQuiet(300ms), TcpFrame(9, kUnitId, WriteSinglePdu(650, 8)));

  // An empty GatewayMode takes the gateway away.
  converter.SetGateway({});
  EXPECT_EQ(Transact(write), write);
}

TEST_F(SimulatorRtu, TrickleSendsOneByteAtATime) {
  const Bytes request = RtuFrame(1, ReadHoldingPdu(706, 1));
  const Bytes reply = RtuFrame(1, Bytes{0x03, 0x02, 0x00, 65});
  // With a 150 ms step, byte k of the 7-byte reply must not arrive before k × 150 ms after
  // sending.
  converter.Faults().QueueNext(Fault::Trickle(150ms));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Send(request));
  EXPECT_EQ(ReceiveByteByByte(reply.size(), 150ms, sent), reply);
}

// A line that keeps picking noise up: the noise comes a byte at a time, the reply behind it.
TEST_F(SimulatorRtu, PacedNoiseComesOneByteAtATimeBeforeTheReply) {
  const Bytes write = RtuFrame(1, WriteSinglePdu(650, 2));
  const Bytes noise = {0xFF, 0x00, 0x01};
  converter.Faults().QueueNext(Fault::NoiseBefore(noise, 150ms));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Send(write));
  EXPECT_EQ(ReceiveByteByByte(noise.size(), 150ms, sent), noise);
  // The noise is paced, but the echo behind it comes at once; register 650 holding 2 shows the
  // write was carried out.
  EXPECT_EQ(port.Receive(write.size(), 2s), write);
  EXPECT_EQ(converter.Registers().Get(650), 2);
}

TEST_F(SimulatorRtu, DelayAndSplit) {
  const Bytes request = RtuFrame(1, ReadHoldingPdu(706, 1));
  const Bytes reply = RtuFrame(1, Bytes{0x03, 0x02, 0x00, 65});
  converter.Faults().QueueNext(Fault::Delay(300ms));
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(port.Send(request));
  // The receive returns with the reply's arrival: an early reply would show as an early return.
  EXPECT_EQ(port.Receive(7, 2s), reply);
  // Measured from just before sending, so a reply sent earlier than the 300 ms delay would fail
  // here.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);

  // The gap is long enough that a loaded machine's late timer still ends the first receive
  // inside it.
  converter.Faults().QueueNext(Fault::Split(3, 1000ms));
  ASSERT_TRUE(port.Send(request));
  // The first receive's 400 ms limit ends well inside the 1000 ms gap, so it gets only the first 3
  // bytes; the other 4 follow.
  EXPECT_EQ(port.Receive(7, 400ms), Bytes(reply.begin(), reply.begin() + 3));
  EXPECT_EQ(port.Receive(4, 2s), Bytes(reply.begin() + 3, reply.end()));
}

TEST_F(SimulatorRtu, ThePortCanBeClosedAndOpenedAgain) {
  // Closing the test's side does not stop serving; the register is set while the port is closed
  // and is read after reopening the same path.
  port.Close();
  converter.Registers().Set(135, 123);
  std::this_thread::sleep_for(50ms);
  port = TestLink::OpenSerial(path);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(Transact(RtuFrame(1, ReadHoldingPdu(135, 1))),
            RtuFrame(1, Bytes{0x03, 0x02, 0x00, 123}));
}

TEST(SimulatorSerial, RefusesWhatItCannotServe) {
  Simulator converter;
  // Opening a path that does not exist fails, and the reason is left in LastError.
  EXPECT_FALSE(converter.StartSerial("/nonexistent/tty"));
  EXPECT_FALSE(converter.LastError().empty());
  const std::string path = converter.StartRtu();
  ASSERT_FALSE(path.empty());
  // A second start is refused while RTU is served and leaves RtuPath pointing at the first
  // terminal.
  EXPECT_TRUE(converter.StartRtu().empty());  // one line at a time
  EXPECT_EQ(converter.RtuPath(), path);
}

}  // namespace
}  // namespace sim
