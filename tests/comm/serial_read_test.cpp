// The serial receive on a pseudo-terminal standing in for the cable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "comm/comm_test_support.h"
#include "comm/serial_handle.h"
#include "comm/serial_read.h"
#include "platform/serial/serial_port.h"
#include "support/pty_pair.h"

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

TEST_F(SerialReadTest, ClosingThePortDuringAReadLeavesTheReadItsPort) {
  SerialHandle com;
  com.Set(m_port);
  m_port.reset();
  std::thread reader([&] {
    const SerialHandle::PortPtr held = com.Get();
    uint8_t buffer[4] = {};
    EXPECT_EQ(SerialRead(held.get(), buffer, 4), 4u);
    EXPECT_EQ(buffer[3], 4);
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(com.Close());
  EXPECT_FALSE(com.Close());
  EXPECT_EQ(com.Get(), nullptr);
  Converter({1, 2, 3, 4});
  reader.join();
}

}  // namespace
}  // namespace comm
