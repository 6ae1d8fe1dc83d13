// The communication page's address and clock editors against the simulated converter: each
// writes its group of registers, refuses a text that is not a whole address, date or time,
// stops at a refusal or a write without an answer with its text, and keeps the window going
// while it writes.

#include <optional>
#include <thread>

#include "monitor_fixture.h"
#include "pages/communication/monitor_page.h"

namespace monitor_test {
namespace {

constexpr char kTimeoutText[] = "Waiting to receive data timeout!";

struct EditorCase {
  int box;
  const char* text;
  std::vector<Written> writes;
};

void PrintTo(const EditorCase& c, std::ostream* os) {
  *os << c.box << " \"" << c.text << '"';
}

TEST_F(MonitorTest, EachEditorWritesItsRegistersInOrderAndTellsSuccess) {
  ConnectOnTheTab();
  const EditorCase cases[] = {
      {mp::kIpAddress, "192.168.001.100", {{300, 192}, {301, 168}, {302, 1}, {303, 100}}},
      {mp::kMask, "255.255.0.0", {{304, 255}, {305, 255}, {306, 0}, {307, 0}}},
      {mp::kGateway, " 10.0.0.1 ", {{308, 10}, {309, 0}, {310, 0}, {311, 1}}},
      {mp::kRtcDate, "2024.2.29", {{4001, 24}, {4002, 2}, {4003, 29}}},
      {mp::kRtcTime, "23.5.0", {{4004, 23}, {4005, 5}, {4006, 0}}},
  };
  std::size_t boxes = 0;
  for (const EditorCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    converter.Log().Clear();
    ASSERT_TRUE(Commit(c.box, c.text));
    ASSERT_TRUE(WaitForBoxes(++boxes));
    ASSERT_EQ(backend.Journal().size(), boxes);
    ExpectLastBox(kWritten);
    EXPECT_EQ(AcceptedWrites(), c.writes);
  }
}

TEST_F(MonitorTest, TheClockEditorsPauseAfterEachWriteWithoutHoldingTheWindow) {
  ConnectOnTheTab();
  ASSERT_TRUE(Commit(mp::kRtcDate, "2024.6.15"));
  // The window is the engineer's again at once; the editor holds the slot meanwhile.
  EXPECT_LT(AcceptedWrites().size(), 3u);
  EXPECT_FALSE(Page().m_slot.IsIdle());
  ASSERT_TRUE(Commit(mp::kTcpTimeout, "30"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kBusy});

  ASSERT_TRUE(WaitForBoxes(2));
  EXPECT_EQ(BoxTexts().back(), kWritten);
  const std::vector<sim::RequestRecord> writes = Writes();
  ASSERT_EQ(writes.size(), 3u);
  for (std::size_t k = 0; k < writes.size(); ++k) EXPECT_EQ(writes[k].start, 4001 + k);
  for (std::size_t k = 1; k < writes.size(); ++k) {
    EXPECT_GE(writes[k].time - writes[k - 1].time, 450ms);
  }
  EXPECT_EQ(converter.Registers().Get(4003), 15);
}

TEST_F(MonitorTest, AnEditorRefusesATextThatIsNotAWholeAddressDateOrTime) {
  ConnectOnTheTab();
  ASSERT_TRUE(Commit(mp::kMask, "255.255.255.0"));
  ASSERT_TRUE(WaitForBoxes(1));
  converter.Log().Clear();
  const std::pair<int, const char*> cases[] = {
      {mp::kIpAddress, "10"},  // would take the mask's numbers for the rest
      {mp::kIpAddress, "1.2.3.4.5"}, {mp::kIpAddress, "192.168.1.300"},
      {mp::kGateway, "a1b2.3.4.5"},  {mp::kGateway, " "},
      {mp::kGateway, "  "},          {mp::kRtcTime, "25.61.61"},
      {mp::kRtcTime, "300.0.0"},     {mp::kRtcDate, "2023.2.29"},
      {mp::kRtcDate, "2024.6"},
  };
  std::size_t boxes = 1;
  for (const auto& [box, text] : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Commit(box, text));
    // The box came before any claim of the slot.
    EXPECT_TRUE(Page().m_slot.IsIdle());
    ASSERT_EQ(backend.Journal().size(), ++boxes);
    EXPECT_EQ(BoxTexts().back(), kOverLimit);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(AcceptedWrites().empty());
}

struct EditorResultCase {
  const char* name;
  std::optional<sim::Fault> fault;  // on `reg`; none: the converter is not in remote mode
  const char* text;
  std::size_t written;  // registers written before the sequence stopped
  std::uint16_t reg = 302;
};

void PrintTo(const EditorResultCase& c, std::ostream* os) {
  *os << c.name;
}

class MonitorEditorResultTest : public MonitorTest,
                                public ::testing::WithParamInterface<EditorResultCase> {};

TEST_P(MonitorEditorResultTest, AWriteThatFailsStopsTheSequenceWithItsText) {
  const EditorResultCase& c = GetParam();
  ConnectWithoutThePoll();
  if (c.fault) {
    converter.Faults().SetForRegister(c.reg, *c.fault);
  } else {
    converter.SetNonRemote(true);
  }
  converter.Log().Clear();
  ASSERT_TRUE(Commit(mp::kIpAddress, "10.20.30.40"));
  // The sequence ends with the slot given back, after its box.
  ASSERT_TRUE(WaitFor([&] { return converter.Log().Size() > 0 && Page().m_slot.IsIdle(); }));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.text});
  const std::vector<Written> all = {{300, 10}, {301, 20}, {302, 30}, {303, 40}};
  EXPECT_EQ(AcceptedWrites(), std::vector<Written>(all.begin(), all.begin() + c.written));
  // The registers after the refusal are not written.
  EXPECT_EQ(converter.Registers().Get(303), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Results, MonitorEditorResultTest,
    ::testing::Values(
        EditorResultCase{"NonRemote", std::nullopt, "Non-remote mode!", 0},
        EditorResultCase{"IllegalRegister", sim::Fault::Exception(2), "Illegal register!", 2},
        EditorResultCase{"OverLimit", sim::Fault::Exception(3), "Parameter exceeds limit value!",
                         2},
        EditorResultCase{"DeviceFailure", sim::Fault::Exception(4), "Slave equipment failure!", 2},
        EditorResultCase{"IllegalFunction", sim::Fault::Exception(1), "Function code error！", 2},
        // No answer: the address may be half written. The silent request is logged but not
        // carried out.
        EditorResultCase{"Silent", sim::Fault::Silent(), kTimeoutText, 3},
        EditorResultCase{"SilentAtTheFirst", sim::Fault::Silent(), kTimeoutText, 1, 300}),
    control_test::CaseName());

}  // namespace
}  // namespace monitor_test
