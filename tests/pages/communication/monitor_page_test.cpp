// The communication settings page against the simulated converter: the controls that follow
// the link, Enter in the number boxes with their limits (a text that is no number is over
// them, an empty box commits nothing), the write worker's result texts, the busy refusal, the
// keys, and the page over the COM port.

#include "pages/communication/monitor_page.h"

#include <array>
#include <optional>
#include <thread>

#include "monitor_fixture.h"

namespace monitor_test {
namespace {

// The thirteen controls the test expects to follow the link: disabled before Connect, enabled
// after it, and disabled again once the TCP button is clicked.
constexpr std::array<int, 13> kLinkControls = {
    mp::kBmsTimeout, mp::kTcpTimeout, mp::kModbusAddress, mp::kBaudRate,
    mp::kRtcDate,    mp::kIpAddress,  mp::kMask,          mp::kGateway,
    mp::kBeep,       mp::kRtcTime,    mp::kMac,           mp::kDetectedAddress,
    mp::kDetection};

// Walks the page through three states in order: opened with the tab shown but no link, connected,
// then after the TCP button. Each step rechecks the same thirteen controls, so a control added to
// or dropped from the link's set shows up here.
TEST_F(MonitorTest, ControlsFollowTheLinkAndTheTemplatesOwnStatesStay) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
  ShowTheTab();
  for (const int id : kLinkControls) EXPECT_FALSE(page->IsEnabled(id)) << id;

  ASSERT_TRUE(ClickConnect());
  for (const int id : kLinkControls) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_EQ(Page().m_enabled.load(), 1);
  // Never filled, never enabled; hidden controls stay hidden.
  EXPECT_FALSE(page->IsEnabled(mp::kServer));
  EXPECT_FALSE(page->IsEnabled(mp::kSerialNumber));
  EXPECT_FALSE(page->IsEnabled(mp::kResetPcs));
  // The detection controls are in the link's set and so become enabled, yet they must stay hidden;
  // enabling and showing are checked apart.
  for (const int id : {mp::kResetPcs, mp::kDetection, mp::kDetectedAddress}) {
    EXPECT_FALSE(page->IsVisible(id)) << id;
  }

  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  for (const int id : kLinkControls) EXPECT_FALSE(page->IsEnabled(id)) << id;
  EXPECT_EQ(Page().m_linkIsTcp.load(), 1);
  // The version and machine-kind boxes are not the link's.
  EXPECT_TRUE(page->IsEnabled(mp::kVersion));
  EXPECT_TRUE(page->IsEnabled(mp::kMachineKind));
}

// One Enter in a number box; the written value can differ from the text, as the baud box turns
// "9600" into code 1.
struct NumberCase {
  int box;
  const char* text;
  std::optional<Written> write;  // none: over the limit
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.box << " \"" << c.text << '"';
}

// The cases fix each box's limits: the BMS timeout takes 0 to 600, the Modbus address 1 to 247,
// and the baud box 9600, 19200 or a code 0 to 2. Fractions are truncated, so "600.4" writes 600
// and "-0.4" writes 0, while "1e10" in the beep box is refused.
TEST_F(MonitorTest, EnterInANumberBoxWritesItsValueWhenWithinItsLimits) {
  ConnectOnTheTab();
  const NumberCase cases[] = {
      {mp::kBmsTimeout, "600", Written{329, 600}}, {mp::kBmsTimeout, "600.4", Written{329, 600}},
      {mp::kBmsTimeout, "601", std::nullopt},      {mp::kBmsTimeout, "-0.4", Written{329, 0}},
      {mp::kBmsTimeout, "-1", std::nullopt},       {mp::kBmsTimeout, " 30 ", Written{329, 30}},
      {mp::kTcpTimeout, "45", Written{327, 45}},   {mp::kModbusAddress, "0", std::nullopt},
      {mp::kModbusAddress, "248", std::nullopt},   {mp::kModbusAddress, "no number", std::nullopt},
      {mp::kModbusAddress, "1", Written{316, 1}},  {mp::kModbusAddress, "247", Written{316, 247}},
      {mp::kBaudRate, "9600", Written{320, 1}},    {mp::kBaudRate, "19200", Written{320, 0}},
      {mp::kBaudRate, "2", Written{320, 2}},       {mp::kBaudRate, "115200", std::nullopt},
      {mp::kBaudRate, "3", std::nullopt},          {mp::kBeep, "0", Written{332, 0}},
      {mp::kBeep, "1e10", std::nullopt},
  };
  // Every commit, written or refused, opens exactly one result box, so the journal grows by one
  // per case.
  std::size_t boxes = 0;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    // Counted before the commit so that a refused case can be shown to add no accepted write.
    const std::size_t writes = AcceptedWrites().size();
    ASSERT_TRUE(Commit(c.box, c.text));
    ASSERT_TRUE(WaitForBoxes(++boxes));
    ASSERT_EQ(backend.Journal().size(), boxes);
    if (c.write) {
      ExpectLastBox(kWritten);
      ASSERT_EQ(AcceptedWrites().size(), writes + 1);
      EXPECT_EQ(AcceptedWrites().back(), *c.write);
      // The converter's register is checked as well, not only the logged request.
      EXPECT_EQ(converter.Registers().Get(c.write->reg), c.write->value);
    } else {
      ExpectLastBox(kOverLimit);
      EXPECT_EQ(AcceptedWrites().size(), writes);
    }
  }
}

// Each typo opens one over-limit box; afterwards the empty commits must add neither a box nor any
// request.
TEST_F(MonitorTest, ATextThatIsNotWhollyANumberIsOverTheLimitAndAnEmptyBoxWritesNothing) {
  ConnectOnTheTab();
  const std::pair<int, const char*> typos[] = {
      {mp::kBmsTimeout, "12abc"},   {mp::kTcpTimeout, "4 5"}, {mp::kModbusAddress, "1x"},
      {mp::kBaudRate, "9600 baud"}, {mp::kBeep, "0,5"},
  };
  std::size_t boxes = 0;
  for (const auto& [box, text] : typos) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Commit(box, text));
    ASSERT_TRUE(WaitForBoxes(++boxes));
    ExpectLastBox(kOverLimit);
  }
  // Nothing typed: nothing written and nothing told.
  for (const int box :
       {mp::kBmsTimeout, mp::kTcpTimeout, mp::kModbusAddress, mp::kBaudRate, mp::kBeep}) {
    SCOPED_TRACE(box);
    // The baud box gets only spaces and the others an empty text; both count as nothing typed.
    ASSERT_TRUE(Commit(box, box == mp::kBaudRate ? "  " : ""));
  }
  std::this_thread::sleep_for(100ms);  // ten worker periods
  // Still only the typos' boxes: an empty commit is dropped before any box is opened.
  EXPECT_EQ(backend.Journal().size(), boxes);
  EXPECT_TRUE(AcceptedWrites().empty());
  // Writes() also holds requests the converter refused, so this shows that nothing was sent at
  // all.
  EXPECT_TRUE(Writes().empty());
}

TEST_F(MonitorTest, EnterMovesTheFocusOffTheBoxAMomentAfterTheCommit) {
  ConnectOnTheTab();
  ASSERT_TRUE(FocusAndPublish(mp::kTcpTimeout));
  const auto pressed = std::chrono::steady_clock::now();
  // "601" is refused as over the limit, yet the focus still moves off the box afterwards.
  ASSERT_TRUE(Commit(mp::kTcpTimeout, "601"));
  EXPECT_EQ(backend.Focus().id, mp::kTcpTimeout);
  ASSERT_TRUE(WaitFor([&] { return backend.Focus().id == mp::kVersionLabel; }));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 750ms);
  // Nothing was written, and the poll shows the converter's value again in the box.
  EXPECT_EQ(page->GetText(mp::kTcpTimeout), "601");
  // The poll leaves a focused box alone, so the converter's 60 comes back only after the focus has
  // moved.
  EXPECT_TRUE(WaitFor([&] { return page->GetText(mp::kTcpTimeout) == "60"; }, 12s));
  EXPECT_TRUE(AcceptedWrites().empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kOverLimit});
}

TEST_F(MonitorTest, EnterElsewhereWritesNothingAndEscIsSwallowed) {
  ConnectOnTheTab();
  // The version box's text is no setting: Enter in it writes nothing.
  ASSERT_TRUE(backend.Type(*page, mp::kVersion, "5"));
  // Enter moves the focus to the version label here too, yet none of these boxes writes or opens a
  // box.
  for (const int id : {mp::kMac, mp::kMachineKind, mp::kVersion}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(backend.PressKey(*page, id, ui::Key::Enter));
    EXPECT_EQ(backend.Focus().id, mp::kVersionLabel);
  }
  ASSERT_TRUE(backend.Type(*page, mp::kTcpTimeout, "5"));
  // Escape keeps the focus in the box and, as checked below, does not end the main dialog.
  ASSERT_TRUE(backend.PressKey(*page, mp::kTcpTimeout, ui::Key::Escape));
  EXPECT_EQ(backend.Focus().id, mp::kTcpTimeout);
  std::this_thread::sleep_for(100ms);  // ten worker periods
  EXPECT_TRUE(AcceptedWrites().empty());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(main->Ended());
}

using control_test::ResultCase;

class MonitorResultTest : public MonitorTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MonitorResultTest, TheWorkerTellsTheResultOfAQueuedWrite) {
  const ResultCase& c = GetParam();
  ConnectWithoutThePoll();
  // Sets up the converter to answer writes to register 329 as the case gives.
  AnswerWritesAs(c, 329);
  ASSERT_TRUE(Commit(mp::kBmsTimeout, "30"));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(c.text));
  // Only a success changes 329 from 60 to 30; any refusal or silence leaves the converter's prior
  // value.
  EXPECT_EQ(converter.Registers().Get(329), c.text == std::string(kWritten) ? 30 : 60);
}

INSTANTIATE_TEST_SUITE_P(
    Results, MonitorResultTest,
    ::testing::Values(
        ResultCase{"Success", std::nullopt, false, kWritten},
        ResultCase{"NonRemote", std::nullopt, true, "Non-remote mode!"},
        ResultCase{"IllegalRegister", sim::Fault::Exception(2), false, "Illegal register!"},
        ResultCase{"OverLimit", sim::Fault::Exception(3), false, "Parameter exceeds limit value!"},
        ResultCase{"DeviceFailure", sim::Fault::Exception(4), false, "Slave equipment failure!"},
        ResultCase{"IllegalFunction", sim::Fault::Exception(1), false, "Function code error！"},
        ResultCase{"Silent", sim::Fault::Silent(), false, "Waiting to receive data timeout!"}),
    control_test::CaseName());

TEST_F(MonitorTest, ACommitIsRefusedAsBusyWhileTheWriteBeforeItIsPending) {
  ConnectWithoutThePoll();
  // The converter takes its time with the first write.
  converter.Faults().SetForRegister(329, sim::Fault::Delay(700ms));
  ASSERT_TRUE(Commit(mp::kBmsTimeout, "30"));
  // The write has been accepted, but its answer is delayed by 700 ms, so the slot is still held.
  ASSERT_TRUE(WaitFor([&] { return !AcceptedWrites().empty(); }));
  ASSERT_FALSE(Page().m_slot.IsIdle());

  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(Commit(mp::kTcpTimeout, "40"));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 25ms);  // it waited about 30 ms
  // The beep box and the editors are refused as well.
  ASSERT_TRUE(Commit(mp::kBeep, "0"));
  ASSERT_TRUE(Commit(mp::kIpAddress, "10.0.0.2"));
  // Each refused commit opens its busy box at once, before the pending write's own box.
  ASSERT_EQ(BoxTexts(), (std::vector<std::string>{kBusy, kBusy, kBusy}));
  EXPECT_EQ(backend.Journal().back().request.ownerId, mp::kDialogId);

  // The pending write went out as it was queued, and nothing else.
  ASSERT_TRUE(WaitForBoxes(4));
  EXPECT_EQ(BoxTexts().back(), kWritten);
  // Refused commits queue nothing: the only accepted write is the one made before them.
  EXPECT_EQ(AcceptedWrites(), std::vector<Written>{Written({329, 30})});
}

// Over the COM port every request goes as RTU; writes work, but the poll never reads.
TEST_F(MonitorTest, OverTheComPortCommitsAreWrittenAndNothingIsPolled) {
  ASSERT_NO_FATAL_FAILURE(OpenOverTheComPort());
  ShowTheTab();
  converter.Log().Clear();

  ASSERT_TRUE(Commit(mp::kTcpTimeout, "120"));
  ASSERT_TRUE(WaitForBoxes(1));
  ASSERT_TRUE(Commit(mp::kGateway, "192.168.1.254"));
  ASSERT_TRUE(WaitForBoxes(2));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kWritten, kWritten}));
  EXPECT_EQ(AcceptedWrites(),
            (std::vector<Written>{{327, 120}, {308, 192}, {309, 168}, {310, 1}, {311, 254}}));
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    EXPECT_EQ(r.transport, sim::Transport::Rtu);
  }
  // Every block would have been read by now over TCP.
  std::this_thread::sleep_for(8500ms);
  // These are the starts of the poll's four blocks; none of them has been read even once.
  for (const std::uint16_t start : {300, 544, 1017, 706}) EXPECT_EQ(ReadsOf(start), 0u) << start;
  // Block 300 was never read, so the address box keeps the empty text it opened with.
  EXPECT_EQ(page->GetText(mp::kIpAddress), "");
}

}  // namespace
}  // namespace monitor_test
