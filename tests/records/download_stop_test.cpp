// A download against a converter that trickles its replies: bounded, and stopped at once by the
// program's end without a further request.

#include <chrono>
#include <thread>
#include <vector>

#include "records/record_page_fixture.h"
#include "records/record_texts.h"

namespace records_test {
namespace {

namespace txt = records::text;
using Clock = std::chrono::steady_clock;

TEST_F(RecordPageTest, ABlockThatTricklesIsAskedAgainAndTheDownloadEndsAfterItsAttempts) {
  ConnectOnTheTab();
  // 209 bytes, one every 100 ms, would take 21 s; each attempt ends at its receive's bound.
  converter.Faults().SetForRegister(11001, sim::Fault::Trickle(100ms));
  ASSERT_TRUE(RunDownload(dp::kDownloadAnalog, 30s));
  EXPECT_EQ(BlockRequests(), std::vector<std::uint16_t>(Download::kBlockAttempts, 11001));
  ASSERT_FALSE(BoxTexts().empty());
  EXPECT_EQ(BoxTexts().back(), txt::kNoValidReply);
}

TEST_F(RecordPageTest, ClosingTheProgramDuringATrickledBlockEndsAtOnceAndSendsNothingMore) {
  ConnectOnTheTab();
  // The first block holds the end marker: once it is in, the reader would ask for 16760.
  converter.Records().SetAnalog({});
  converter.Faults().SetForRegister(11001, sim::Fault::Trickle(100ms));
  ASSERT_TRUE(backend.Click(*page, dp::kDownloadAnalog));
  ASSERT_TRUE(WaitFor([&] { return BlockRequests().size() == 1; }));
  std::this_thread::sleep_for(500ms);  // a few bytes of the block are in

  const auto start = Clock::now();
  backend.RunOnLoop([&] { dlg.reset(); });
  EXPECT_LT(Clock::now() - start, 2s);
  // Whatever the page still sent would have come by now.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(BlockRequests(), std::vector<std::uint16_t>{11001});
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
}  // namespace records_test
