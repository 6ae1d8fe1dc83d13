// The communication page's poll against the simulated converter: the four blocks shown in
// their boxes, the focused box left alone, the gates of tab and link, failed reads, the pause
// while a write's result box is open, and the last block kept for the debug export.

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

#include "monitor_fixture.h"
#include "pages/communication/monitor_page.h"
#include "pages/live/analog_page.h"

namespace monitor_test {
namespace {

// The poll's blocks in the order it reads them.
struct Block {
  std::uint16_t start;
  std::uint16_t count;
};
constexpr std::array<Block, 4> kBlocks = {{{300, 33}, {544, 8}, {1017, 6}, {706, 1}}};

// The blocks the converter was asked for, in order.
std::vector<std::uint16_t> BlocksRead(sim::Simulator& converter) {
  std::vector<std::uint16_t> starts;
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    const bool isBlock = std::any_of(kBlocks.begin(), kBlocks.end(), [&](const Block& b) {
      return b.start == r.start && b.count == r.count;
    });
    if (r.function == 3 && isBlock) starts.push_back(r.start);
  }
  return starts;
}

std::uint16_t BlockAfter(std::uint16_t start) {
  for (std::size_t k = 0; k < kBlocks.size(); ++k) {
    if (kBlocks[k].start == start) return kBlocks[(k + 1) % kBlocks.size()].start;
  }
  return 0;
}

TEST_F(MonitorTest, ThePollShowsTheConvertersValuesBlockByBlock) {
  sim::RegisterStore& regs = converter.Registers();
  regs.Set(300, std::vector<std::uint16_t>{10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 2, 254});
  regs.Set(312, std::vector<std::uint16_t>{0x0011, 0x2233, 0x4455});
  regs.Set(316, 0xFFFF);
  regs.Set(320, 2);
  regs.Set(327, 30);
  regs.Set(329, 45);
  regs.Set(332, 0);
  // "ARM2.00", a zero byte, then bytes that are no part of the text.
  regs.Set(544, std::vector<std::uint16_t>{0x4152, 0x4D32, 0x2E30, 0x3000, 0x5858, 0x5858, 0, 0});
  regs.Set(1017, std::vector<std::uint16_t>{5, 1, 2, 9, 5, 0});
  regs.Set(706, 1955);
  ConnectOnTheTab();

  const std::pair<int, const char*> shown[] = {
      {mp::kIpAddress, "10.1.2.3"},    {mp::kMask, "255.255.0.0"}, {mp::kGateway, "10.1.2.254"},
      {mp::kMac, "00-11-22-33-44-55"}, {mp::kModbusAddress, "-1"}, {mp::kBaudRate, "2"},
      {mp::kTcpTimeout, "30"},         {mp::kBmsTimeout, "45"},    {mp::kBeep, "0"},
      {mp::kVersion, "ARM2.00"},       {mp::kRtcDate, "2005.1.2"}, {mp::kRtcTime, "9.5.0"},
      {mp::kMachineKind, "GD"},
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        return std::all_of(std::begin(shown), std::end(shown),
                           [&](const auto& s) { return page->GetText(s.first) == s.second; });
      },
      15s));
  for (const auto& [id, text] : shown) EXPECT_EQ(page->GetText(id), text) << id;
  // One block a pass, in turn.
  const std::vector<std::uint16_t> read = BlocksRead(converter);
  ASSERT_GE(read.size(), 4u);
  for (std::size_t k = 1; k < read.size(); ++k) EXPECT_EQ(read[k], BlockAfter(read[k - 1]));
  EXPECT_EQ(read[0], 300);

  regs.Set(706, 65);
  EXPECT_TRUE(WaitFor([&] { return page->GetText(mp::kMachineKind) == "ST"; }, 10s));
  regs.Set(706, 0);
  EXPECT_TRUE(WaitFor([&] { return page->GetText(mp::kMachineKind) == "NULL"; }, 10s));
  EXPECT_TRUE(AcceptedWrites().empty());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MonitorTest, ThePollLeavesTheFocusedBoxAloneButNotTheVersionBox) {
  ConnectOnTheTab();
  ASSERT_TRUE(FocusAndPublish(mp::kVersion));
  ASSERT_TRUE(backend.Type(*page, mp::kVersion, "typed"));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(mp::kVersion) == "ARM1.02-DSP1.05"; }, 10s));

  ASSERT_TRUE(FocusAndPublish(mp::kTcpTimeout));
  ASSERT_TRUE(backend.Type(*page, mp::kTcpTimeout, "77"));
  converter.Registers().Set(327, 31);
  converter.Registers().Set(329, 46);
  // Both come in one block: once 329 is shown, 327 has been passed over.
  ASSERT_TRUE(WaitFor([&] { return page->GetText(mp::kBmsTimeout) == "46"; }, 10s));
  EXPECT_EQ(page->GetText(mp::kTcpTimeout), "77");

  ASSERT_TRUE(FocusAndPublish(mp::kVersionLabel));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(mp::kTcpTimeout) == "31"; }, 10s));
  EXPECT_TRUE(AcceptedWrites().empty());
}

TEST_F(MonitorTest, ThePollReadsOnlyWhileTheTabIsShown) {
  ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
  std::this_thread::sleep_for(2500ms);  // more than a pass of the poll
  EXPECT_TRUE(BlocksRead(converter).empty());

  ShowTheTab();
  ASSERT_TRUE(WaitFor([&] { return page->GetText(mp::kIpAddress) == "192.168.1.100"; }));
  ASSERT_TRUE(backend.Select(*main, md::kTab, 2));
  EXPECT_EQ(Page().m_active.load(), 0);
  // A read that had begun ends; then nothing more.
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
  std::this_thread::sleep_for(100ms);
  const std::size_t before = BlocksRead(converter).size();
  std::this_thread::sleep_for(4500ms);
  EXPECT_EQ(BlocksRead(converter).size(), before);
}

TEST_F(MonitorTest, AFailedReadRaisesTheFailureCountAndChangesNoBox) {
  for (const Block& b : kBlocks)
    converter.Faults().SetForRegister(b.start, sim::Fault::Exception(4));
  ConnectOnTheTab();
  std::atomic<int>& failures = dlg->m_analog.m_timeoutErrorCount;
  EXPECT_TRUE(WaitFor([&] { return failures.load() >= 2; }, 10s));
  EXPECT_EQ(page->GetText(mp::kIpAddress), "");
  EXPECT_EQ(page->GetText(mp::kVersion), "");
  EXPECT_TRUE(BoxTexts().empty());

  // The main dialog's supervision may drop and remake the link meanwhile; the poll goes on
  // over the new one.
  converter.Faults().Clear();
  EXPECT_TRUE(WaitFor([&] { return failures.load() == 0; }, 10s));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(mp::kIpAddress) == "192.168.1.100"; }, 20s));
}

TEST_F(MonitorTest, ThePollWaitsWhileAWritesResultBoxIsOpenThenReadsTheBlockDue) {
  ConnectOnTheTab();
  ASSERT_TRUE(WaitFor([&] { return !BlocksRead(converter).empty(); }));
  backend.SetManualBoxes();
  ASSERT_TRUE(Commit(mp::kTcpTimeout, "30"));
  const auto open = backend.WaitForOpenBoxes(1, 5s);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].request.text, kWritten);
  EXPECT_FALSE(Page().m_slot.IsIdle());

  const std::vector<std::uint16_t> before = BlocksRead(converter);
  std::this_thread::sleep_for(4500ms);
  EXPECT_EQ(BlocksRead(converter), before);

  ASSERT_TRUE(backend.AnswerBox(open[0].id, ui::Answer::Ok));
  ASSERT_TRUE(WaitFor([&] { return BlocksRead(converter).size() > before.size(); }));
  EXPECT_EQ(BlocksRead(converter)[before.size()], BlockAfter(before.back()));
}

TEST_F(MonitorTest, TheLastBlockReadIsKeptInTheRegisterWords) {
  ConnectOnTheTab();
  ASSERT_TRUE(WaitFor([&] { return BlocksRead(converter).size() >= 2; }, 10s));
  // The poll stops with the tab; the words then hold the last block it read.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 0));
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
  std::this_thread::sleep_for(100ms);
  const std::uint16_t last = BlocksRead(converter).back();
  const auto block =
      std::find_if(kBlocks.begin(), kBlocks.end(), [&](const Block& b) { return b.start == last; });
  const auto expected = converter.Registers().Read(block->start, block->count);
  ASSERT_TRUE(expected);
  const Monitor::RegisterWords::Array words = Page().m_registerWords.Snapshot();
  EXPECT_TRUE(std::equal(expected->begin(), expected->end(), words.begin()));
}

}  // namespace
}  // namespace monitor_test
