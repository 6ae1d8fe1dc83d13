// Downloads over and over through each gateway over real loopback sockets, for a while a gateway:
// none may end with a wrong block. TOLVANE_SOAK_SECONDS sets the while (default 2 s a gateway);
// the counts go to the test's output.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "records/lines/block_reader_fixture.h"
#include "sim/simulator.h"

namespace records_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::duration<double> SoakTime() {
  const char* text = std::getenv("TOLVANE_SOAK_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0;
  return std::chrono::duration<double>(seconds > 0 ? seconds : 2);
}

class SoakTest : public ::testing::TestWithParam<GatewayCase> {};

TEST_P(SoakTest, NoDownloadEndsWithAWrongBlock) {
  const GatewayCase& gateway = GetParam();
  sim::Simulator converter;
  converter.SetGateway(sim::GatewayMode::AnsweringAfter(gateway.answerTime));
  const std::uint16_t converterPort = converter.StartTcp();
  ASSERT_NE(converterPort, 0) << converter.LastError();
  sim::GatewayProxy proxy(converterPort, gateway.behaviour);
  std::string error;
  const std::uint16_t port = proxy.Start(0, error);
  ASSERT_NE(port, 0) << error;

  const Log logs[] = {Log::Distinct, Log::Idle, Log::FaultIds, Log::Alarms};
  int downloads = 0;
  int whole = 0;
  int wrong = 0;
  int inWindows = 0;  // read window by window from some block on
  const auto until = Clock::now() + SoakTime();
  for (int k = 0; Clock::now() < until || k < 4; ++k) {
    const Log log = logs[k % 4];
    Fill(converter.Records(), log, gateway.records);
    const std::string expected = ExpectedText(converter.Records(), KindOf(log));
    const ReadOutcome outcome = ReadOver(port, KindOf(log));
    ++downloads;
    whole += Whole(outcome, expected) ? 1 : 0;
    inWindows += outcome.pace == records::RecordBlockReader::Pace::Windows ? 1 : 0;
    const std::string fault = Unsound(outcome, expected);
    if (!fault.empty()) {
      ++wrong;
      ADD_FAILURE() << NameOf(log) << ": " << fault;
    }
  }
  std::printf("soak %s: %d downloads, %d whole, %d wrong, %d in windows, %ld replies, %ld copies\n",
              gateway.name, downloads, whole, wrong, inWindows, proxy.Replies(), proxy.Copies());
  EXPECT_EQ(wrong, 0);
  proxy.Stop();
}

INSTANTIATE_TEST_SUITE_P(Gateways, SoakTest, ::testing::ValuesIn(Gateways()),
                         [](const ::testing::TestParamInfo<GatewayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace records_test
