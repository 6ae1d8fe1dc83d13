#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "comm/comm_test_support.h"
#include "comm/modbus_master.h"
#include "sim/simulator.h"
#include "support/wait_until.h"

namespace comm::testing {

// A master talking to the simulated converter; each test fixture makes the link it needs.
class MasterFixture : public ::testing::Test {
 protected:
  // The master on these links, with registers 32 and 33 holding 0x1234 and 0x5678.
  void MakeMaster(uint8_t linkMode, TcpLink* tcpLink, SerialHandle* serial) {
    m_linkMode.store(linkMode);
    m_master = std::make_unique<ModbusMaster>(&m_linkMode, tcpLink, serial);
    m_sim.Registers().Set(32, 0x1234);
    m_sim.Registers().Set(33, 0x5678);
  }

  // The bytes a read left in a buffer that started as 0xAA everywhere.
  Bytes Read(uint16_t start, uint16_t count, int* result) {
    Bytes out(2u * count, 0xAA);
    *result = m_master->ReadHoldingRegisters(start, count, out.data());
    return out;
  }

  // The one request the converter received so far, as it arrived.
  Bytes SoleRequestFrame() {
    const auto records = m_sim.Log().Records();
    EXPECT_EQ(records.size(), 1u);
    return records.size() == 1 ? records[0].frame : Bytes{};
  }

  // While a read holds the link's busy `word` (the converter answers it late), a write waits for
  // the word and then runs.
  void ExpectSecondCallerWaits(const std::atomic<uint32_t>& word) {
    m_sim.Faults().QueueNext(sim::Fault::Delay(std::chrono::milliseconds(400)));
    int first = 99;
    std::thread reader([&] { first = m_master->ReadHoldingRegisters(32, 2, nullptr); });
    EXPECT_TRUE(test::WaitUntil([&] { return word.load() != 0; }, std::chrono::seconds(2)));
    EXPECT_EQ(m_master->WriteSingleRegister(650, 9), 0);
    reader.join();
    EXPECT_EQ(first, 0);
    const auto records = m_sim.Log().Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].function, 3);
    EXPECT_EQ(records[1].function, 6);
  }

  // Each case's faults on one write of 650; the write returns the case's result, and only a
  // write that returns 0 has been carried out.
  struct WriteReplyCase {
    const char* name;
    std::vector<sim::Fault> faults;
    int result;
  };
  void ExpectWriteResults(const std::vector<WriteReplyCase>& cases) {
    uint16_t value = 100;
    for (const WriteReplyCase& c : cases) {
      SCOPED_TRACE(c.name);
      m_sim.Faults().QueueNext(c.faults);
      m_sim.Registers().Set(650, 0);
      EXPECT_EQ(m_master->WriteSingleRegister(650, ++value), c.result);
      EXPECT_EQ(m_sim.Registers().Get(650), c.result == 0 ? value : 0);
    }
  }

  sim::Simulator m_sim;
  std::atomic<uint8_t> m_linkMode{0};
  std::unique_ptr<ModbusMaster> m_master;
};

}  // namespace comm::testing
