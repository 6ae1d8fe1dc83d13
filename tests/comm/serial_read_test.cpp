// The serial receive on a pseudo-terminal standing in for the cable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "comm/comm_test_support.h"
#include "comm/serial_handle.h"
#include "comm/serial_read.h"
#include "platform/serial/serial_port.h"
#include "platform/thread/stop_flag.h"
#include "support/pty_pair.h"
#include "support/wait_until.h"

namespace comm {
namespace {

using namespace std::chrono_literals;
using namespace comm::testing;

class SerialReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pty.Ok());
    m_port = std::make_shared<platform::serial::Port>();
    ASSERT_EQ(m_port->Open(m_pty.SlavePath()), platform::serial::Error::None);
    ASSERT_EQ(m_port->Configure(19200), platform::serial::Error::None);
  }

  void Converter(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(m_pty.MasterFd(), bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  test::PtyPair m_pty;
  std::shared_ptr<platform::serial::Port> m_port;
};

TEST_F(SerialReadTest, NothingAskedReturnsAtOnce) {
  uint8_t buffer[1];
  const auto start = Clock::now();
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 0), 0u);
  EXPECT_EQ(SerialRead(nullptr, buffer, 0), 0u);
  EXPECT_LT(MsSince(start), 500);
}

TEST_F(SerialReadTest, ChunksWithAPauseAreReadWhole) {
  std::thread converter([&] {
    Converter({1, 2, 3});
    std::this_thread::sleep_for(200ms);
    Converter({4, 5, 6, 7, 8});
  });
  uint8_t buffer[8] = {};
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 8), 8u);
  converter.join();
  EXPECT_EQ(buffer[7], 8);
}

TEST_F(SerialReadTest, AReplyThatStopsEndsAfterASecondOfSilence) {
  Converter({1, 2, 3, 4, 5});
  uint8_t buffer[9] = {};
  const auto start = Clock::now();
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 9), 5u);
  EXPECT_GE(MsSince(start), 900);
  EXPECT_LT(MsSince(start), 4000);
}

TEST_F(SerialReadTest, NoMoreThanAskedIsTaken) {
  Converter({1, 2, 3, 4, 5, 6});
  uint8_t buffer[4] = {};
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 4), 4u);
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 4), 2u);
  EXPECT_EQ(buffer[1], 6);
}

TEST_F(SerialReadTest, WithoutAnOpenPortTheFirstByteBudgetRunsOut) {
  SerialHandle none;
  uint8_t buffer[8];
  const auto start = Clock::now();
  EXPECT_EQ(SerialRead(none.Get().get(), buffer, 8), 0u);
  EXPECT_GE(MsSince(start), 4900);
  EXPECT_LT(MsSince(start), 8000);
}

TEST_F(SerialReadTest, ClosingThePortEndsAWaitingReadAndLetsTheDeviceBeOpenedAtOnce) {
  SerialHandle com;
  com.Set(m_port);
  m_port.reset();
  uint32_t got = 99;
  long long waitedMs = 0;
  std::atomic<bool> reading{false};
  std::jthread reader([&] {
    const SerialHandle::PortPtr held = com.Get();
    uint8_t buffer[4] = {};
    reading.store(true);
    const auto start = Clock::now();
    got = SerialRead(held.get(), buffer, 4);
    waitedMs = MsSince(start);
  });
  ASSERT_TRUE(test::WaitUntil([&] { return reading.load(); }, 5s));
  std::this_thread::sleep_for(100ms);  // well inside the read's 5-s wait for a first byte
  EXPECT_TRUE(com.Close());
  EXPECT_FALSE(com.Close());
  EXPECT_EQ(com.Get(), nullptr);
  // The device is free again while the reader may still hold its port object.
  platform::serial::Port again;
  EXPECT_EQ(again.Open(m_pty.SlavePath()), platform::serial::Error::None);
  reader.join();
  EXPECT_EQ(got, 0u);
  EXPECT_LT(waitedMs, 2500);  // not the 5-s budget
  // What comes now is the reopened port's.
  ASSERT_EQ(again.Configure(19200), platform::serial::Error::None);
  Converter({1, 2, 3, 4});
  uint8_t buffer[4] = {};
  EXPECT_EQ(SerialRead(&again, buffer, 4), 4u);
  EXPECT_EQ(buffer[3], 4);
}

TEST_F(SerialReadTest, ATrickleEndsAtTheOverallBound) {
  // One byte every 300 ms: 30 bytes would take 9 s, beyond the 6016 ms that 30 bytes at 19200
  // baud may take in all.
  std::atomic<bool> done{false};
  std::thread converter([&] {
    for (uint8_t k = 1; k <= 30 && !done.load(); ++k) {
      std::this_thread::sleep_for(300ms);
      Converter({k});
    }
  });
  uint8_t buffer[30] = {};
  const auto start = Clock::now();
  const uint32_t got = SerialRead(m_port.get(), buffer, 30);
  const long long elapsed = MsSince(start);
  done.store(true);
  converter.join();
  EXPECT_GT(got, 0u);
  EXPECT_LT(got, 30u);
  EXPECT_GE(elapsed, SerialReadBoundMs(30, 19200) - 100);
  EXPECT_LT(elapsed, SerialReadBoundMs(30, 19200) + 1500);
}

// The rest of a reply that noise pushed beyond the length first asked for: what is there is taken
// at once, a silence of about a second ends the wait, and the first read's bound ends it too.
TEST_F(SerialReadTest, ReadingOnTakesTheRestAndEndsBySilenceOrByTheFirstReadsBound) {
  uint8_t buffer[4] = {};
  Converter({7, 8});
  auto start = Clock::now();
  EXPECT_EQ(SerialReadMore(m_port.get(), buffer, 2, start, 8), 2u);
  EXPECT_EQ(buffer[1], 8);

  start = Clock::now();
  EXPECT_EQ(SerialReadMore(m_port.get(), buffer, 2, start, 8), 0u);
  EXPECT_GE(MsSince(start), 900);
  EXPECT_LT(MsSince(start), 4000);

  // Begun so long ago that its bound has passed: no wait at all.
  const auto begun = Clock::now() - std::chrono::milliseconds(SerialReadBoundMs(8, 19200));
  start = Clock::now();
  EXPECT_EQ(SerialReadMore(m_port.get(), buffer, 2, begun, 8), 0u);
  EXPECT_LT(MsSince(start), 500);
}

// Bytes that keep coming (noise without end) cannot hold a reader that goes on and on: once the
// first read's bound has passed, even bytes already waiting are left for whoever reads next.
TEST_F(SerialReadTest, ReadingOnTakesNothingOnceTheFirstReadsBoundHasPassed) {
  Converter({1, 2, 3, 4});
  ASSERT_GT(m_port->WaitReadable(5000), 0);
  const auto begun = Clock::now() - std::chrono::milliseconds(SerialReadBoundMs(8, 19200));
  uint8_t buffer[4] = {};
  EXPECT_EQ(SerialReadMore(m_port.get(), buffer, 4, begun, 8), 0u);
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 4), 4u);
  EXPECT_EQ(buffer[3], 4);
}

TEST(SerialReadBound, IsTheFirstByteAndSilenceBudgetsAndTheBytesAtTheLineRate) {
  EXPECT_EQ(SerialReadBoundMs(0, 19200), 6000);
  EXPECT_EQ(SerialReadBoundMs(8, 19200), 6005);     // 4.2 ms, rounded up
  EXPECT_EQ(SerialReadBoundMs(205, 9600), 6214);    // 213.5 ms
  EXPECT_EQ(SerialReadBoundMs(205, 115200), 6018);  // 17.8 ms
  EXPECT_EQ(SerialReadBoundMs(96, 0), 6100);        // a port not configured runs at 9600
}

TEST_F(SerialReadTest, AStopEndsTheWaitOfAMissingPort) {
  platform::StopFlag stop;
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop.Request();
  });
  uint8_t buffer[8];
  const auto start = Clock::now();
  EXPECT_EQ(SerialRead(nullptr, buffer, 8, &stop), 0u);
  stopper.join();
  EXPECT_LT(MsSince(start), 2500);  // not the 5-s budget
  // Once requested, a read gives up at once, also on an open port.
  Converter({1, 2});
  EXPECT_EQ(SerialRead(m_port.get(), buffer, 8, &stop), 0u);
}

}  // namespace
}  // namespace comm
