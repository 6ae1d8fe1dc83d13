// The block reader over real loopback sockets: through gateways that copy every reply (right
// behind, late on timers of their own, late while holding the next request, at random), that send
// odd frames or noise, or that reset the connection; against a clean converter; and against
// converters that do not serve the barrier read.

#include "records/record_block_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "records/lines/block_reader_fixture.h"
#include "sim/simulator.h"

namespace records_test {
namespace {

using namespace std::chrono_literals;
using records::RecordKind;
using Reader = records::RecordBlockReader;
using Result = Reader::Result;
using Pace = Reader::Pace;

class BlockReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_port = m_converter.StartTcp();
    ASSERT_NE(m_port, 0) << m_converter.LastError();
  }

  // The blocks the converter was asked for, in order.
  std::vector<std::uint16_t> BlockRequests() {
    std::vector<std::uint16_t> indexes;
    for (const sim::RequestRecord& r : m_converter.Log().Records()) {
      if (r.function == 7) indexes.push_back(r.start);
    }
    return indexes;
  }

  std::vector<std::uint16_t> EachOnce(RecordKind kind, std::size_t blocks) {
    std::vector<std::uint16_t> indexes;
    for (std::size_t k = 0; k < blocks; ++k) {
      indexes.push_back(static_cast<std::uint16_t>(records::InfoOf(kind).firstIndex + k));
    }
    return indexes;
  }

  sim::Simulator m_converter;
  std::uint16_t m_port = 0;
};

// A clean line reads every log in batches, each block asked for once, also where blocks recur
// (an idle converter's, the alarm log's empty blocks).
TEST_F(BlockReaderTest, ACleanLineAsksForEachBlockOnce) {
  struct Case {
    Log log;
    std::size_t blocks;  // read, up to the end marker's
  };
  for (const Case& c : {Case{Log::Distinct, 4 * 50 + 1}, Case{Log::Idle, 4 * 50 + 1},
                        Case{Log::FaultIds, 2 * 50 + 1}, Case{Log::Alarms, 10}}) {
    SCOPED_TRACE(NameOf(c.log));
    Fill(m_converter.Records(), c.log, 50);
    m_converter.Log().Clear();
    const ReadOutcome outcome = ReadOver(m_port, KindOf(c.log));
    EXPECT_TRUE(Whole(outcome, ExpectedText(m_converter.Records(), KindOf(c.log))));
    EXPECT_EQ(outcome.pace, Pace::Batches);
    EXPECT_EQ(BlockRequests(), EachOnce(KindOf(c.log), c.blocks));
  }
}

// A converter that refuses the barrier read, or keeps silent on it, is read as a plain loop of
// requests, whole.
TEST_F(BlockReaderTest, AConverterThatDoesNotServeTheBarrierIsReadPlainly) {
  for (const sim::Fault& fault : {sim::Fault::Exception(2), sim::Fault::Silent()}) {
    SCOPED_TRACE(fault.kind == sim::FaultKind::Silent ? "silent" : "refused");
    Fill(m_converter.Records(), Log::Distinct, 20);
    m_converter.Faults().SetForReadsOf(17, fault);
    const ReadOutcome outcome = ReadOver(m_port, RecordKind::Analog);
    EXPECT_TRUE(Whole(outcome, ExpectedText(m_converter.Records(), RecordKind::Analog)));
    EXPECT_EQ(outcome.pace, Pace::Plain);
  }
}

// A converter whose barrier a busy gateway refuses now and then is read whole, not plainly.
TEST_F(BlockReaderTest, ARefusedBarrierIsAskedAgain) {
  Fill(m_converter.Records(), Log::Distinct, 10);
  m_converter.Faults().QueueNext(std::vector<sim::Fault>{});  // the first block
  m_converter.Faults().QueueNext(sim::Fault::Exception(6));   // its barrier
  const ReadOutcome outcome = ReadOver(m_port, RecordKind::Analog);
  EXPECT_TRUE(Whole(outcome, ExpectedText(m_converter.Records(), RecordKind::Analog)));
  EXPECT_EQ(outcome.pace, Pace::Batches);
  EXPECT_EQ(BlockRequests(), EachOnce(RecordKind::Analog, 4 * 10 + 1));
}

class ThroughGatewayTest : public BlockReaderTest,
                           public ::testing::WithParamInterface<std::tuple<GatewayCase, Log>> {};

// Whatever the gateway does, the file is whole and exact, and the download completes.
TEST_P(ThroughGatewayTest, TheLogIsReadWhole) {
  const auto& [gateway, log] = GetParam();
  Fill(m_converter.Records(), log, gateway.records);
  m_converter.SetGateway(sim::GatewayMode::AnsweringAfter(gateway.answerTime));
  sim::GatewayProxy proxy(m_port, gateway.behaviour);
  std::string error;
  const std::uint16_t port = proxy.Start(0, error);
  ASSERT_NE(port, 0) << error;
  const ReadOutcome outcome = ReadOver(port, KindOf(log));
  const std::string expected = ExpectedText(m_converter.Records(), KindOf(log));
  EXPECT_TRUE(Whole(outcome, expected)) << Unsound(outcome, expected);
  proxy.Stop();
}

INSTANTIATE_TEST_SUITE_P(Gateways, ThroughGatewayTest,
                         ::testing::Combine(::testing::ValuesIn(Gateways()),
                                            ::testing::Values(Log::Distinct, Log::Idle,
                                                              Log::FaultIds, Log::Alarms)),
                         [](const ::testing::TestParamInfo<std::tuple<GatewayCase, Log>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  NameOf(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace records_test
