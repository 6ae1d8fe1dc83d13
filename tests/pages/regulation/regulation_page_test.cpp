// The control and regulation page against the simulated converter: run commands, modes and
// setpoints written through the page's slot and worker, the result messages, the busy refusal,
// and the refresh of modes and setpoints.

#include "pages/regulation/regulation_page.h"

#include <array>
#include <thread>

#include "regulation_fixture.h"

namespace regulation_test {
namespace {

constexpr std::array<int, 9> kLinkControls = {
    rp::kStart,       rp::kStop,          rp::kGridTied,   rp::kOffGrid,     rp::kClearFault,
    rp::kActivePower, rp::kReactivePower, rp::kActiveMode, rp::kReactiveMode};

TEST_F(RegulationTest, ControlsFollowTheLinkAndTheHiddenOnesStayHidden) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
  ShowTheTab();
  for (const int id : kLinkControls) EXPECT_FALSE(page->IsEnabled(id)) << id;
  EXPECT_FALSE(backend.Click(*page, rp::kStart));

  ASSERT_TRUE(ClickConnect());
  for (const int id : kLinkControls) EXPECT_TRUE(page->IsEnabled(id)) << id;
  EXPECT_EQ(Page().m_enabled.load(), 1);
  for (const int id : {rp::kStandby, rp::kExitStandby, rp::kPowerFactor}) {
    EXPECT_FALSE(page->IsVisible(id)) << id;
  }
  EXPECT_FALSE(page->IsEnabled(rp::kPowerFactor));

  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  for (const int id : kLinkControls) EXPECT_FALSE(page->IsEnabled(id)) << id;
  EXPECT_EQ(Page().m_enabled.load(), 0);
  EXPECT_EQ(Page().m_linkIsTcp.load(), 1);
}

struct CommandCase {
  const char* name;
  int id;
  int select;  // the item to select in a combo, -1 for a button's click
  std::uint16_t reg;
  std::uint16_t value;
};

TEST_F(RegulationTest, EachRunButtonAndModeComboWritesItsRegister) {
  ConnectOnTheTab();
  const CommandCase cases[] = {
      {"Start", rp::kStart, -1, 650, 1},
      {"Stop", rp::kStop, -1, 651, 1},
      {"Grid-tied", rp::kGridTied, -1, 653, 1},
      {"Off grid", rp::kOffGrid, -1, 654, 1},
      {"Clear Fault", rp::kClearFault, -1, 652, 1},
      {"Freq-Watt", rp::kActiveMode, 2, 794, 2},
      {"Constant Active Power", rp::kActiveMode, 0, 794, 0},
      {"Watt-PF(VDE)", rp::kReactiveMode, 3, 792, 3},
      {"Volt-VAR", rp::kReactiveMode, 1, 792, 1},
  };
  std::size_t n = 0;
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.select < 0) {
      ASSERT_TRUE(backend.Click(*page, c.id));
    } else {
      EXPECT_EQ(page->ComboItem(c.id, c.select), c.name);
      ASSERT_TRUE(backend.Select(*page, c.id, c.select));
    }
    const auto write = WaitForWrite(++n);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->start, c.reg);
    EXPECT_EQ(write->values, std::vector<std::uint16_t>{c.value});
    EXPECT_EQ(converter.Registers().Get(c.reg), c.value);
  }
  // Success shows nothing.
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(Writes().size(), n);
}

TEST_F(RegulationTest, AComboWithoutASelectionWritesNothing) {
  ConnectOnTheTab();
  backend.RunOnLoop([&] {
    page->ComboSetSel(rp::kActiveMode, -1);
    Page().OnCommand(rp::kActiveMode, ui::Notify::SelChange, -1);
  });
  EXPECT_TRUE(Page().m_slot.IsIdle());
  std::this_thread::sleep_for(50ms);  // five worker periods
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BoxTexts().empty());
}

struct SetpointCase {
  const char* text;
  int edit;
  std::uint16_t reg;
  std::uint16_t value;
};

TEST_F(RegulationTest, EnterInASetpointWritesTenTimesTheTypedNumberThenMovesTheFocus) {
  ConnectOnTheTab();
  const SetpointCase cases[] = {
      {"12.34", rp::kActivePower, 135, 123},
      {"-12.36", rp::kActivePower, 135, 0xFF85},  // -123
      {" 7.55 ", rp::kReactivePower, 136, 75},
      {"-3276.8", rp::kActivePower, 135, 0x8000},  // -32768, the lowest that fits
  };
  std::size_t n = 0;
  for (const SetpointCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(FocusAndPublish(c.edit));
    ASSERT_TRUE(backend.Type(*page, c.edit, c.text));
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_TRUE(backend.PressKey(*page, c.edit, ui::Key::Enter));
    // The focus stays in the edit for a moment after the commit.
    EXPECT_EQ(backend.Focus().id, c.edit);
    const auto write = WaitForWrite(++n);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->start, c.reg);
    EXPECT_EQ(write->values, std::vector<std::uint16_t>{c.value});
    ASSERT_TRUE(WaitFor([&] { return backend.Focus().id == rp::kActiveModeLabel; }));
    const auto moved = std::chrono::steady_clock::now();
    EXPECT_GE(moved - pressed, 750ms);
    EXPECT_GT(moved, write->time);
  }
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(main->Ended());
}

TEST_F(RegulationTest, ASetpointThatIsNoNumberOrDoesNotFitItsRegisterIsRefused) {
  ConnectOnTheTab();
  std::size_t boxes = 0;
  for (const char* text :
       {"3276.8", "-3276.9", "1e999", "inf", "nan", "no number", "7.55 kvar", "12abc", "1.2.3"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(FocusAndPublish(rp::kActivePower));
    ASSERT_TRUE(Commit(rp::kActivePower, text));
    // Nothing was queued: the box came before any wait for the slot.
    EXPECT_TRUE(Page().m_slot.IsIdle());
    ASSERT_EQ(backend.Journal().size(), ++boxes);
    ExpectLastBox("Parameter exceeds limit value!");
  }
  // An empty edit sets nothing and says nothing.
  ASSERT_TRUE(FocusAndPublish(rp::kActivePower));
  ASSERT_TRUE(Commit(rp::kActivePower, "  "));
  EXPECT_TRUE(Page().m_slot.IsIdle());
  EXPECT_EQ(backend.Journal().size(), boxes);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(RegulationTest, EnterElsewhereMovesTheFocusAtOnceAndEscIsSwallowed) {
  ConnectOnTheTab();
  ASSERT_TRUE(backend.PressKey(*page, rp::kStart, ui::Key::Enter));
  EXPECT_EQ(backend.Focus().id, rp::kActiveModeLabel);
  ASSERT_TRUE(backend.PressKey(*page, rp::kActivePower, ui::Key::Escape));
  EXPECT_EQ(backend.Focus().id, rp::kActivePower);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Writes().empty());  // Enter on a button of the page is no click
  EXPECT_FALSE(main->Ended());
}

using control_test::ResultCase;

class RegulationResultTest : public RegulationTest,
                             public ::testing::WithParamInterface<ResultCase> {};

TEST_P(RegulationResultTest, TheWorkerTellsTheResultOfAWrite) {
  const ResultCase& c = GetParam();
  ConnectOnTheTab();
  AnswerWritesAs(c, 650);
  ASSERT_TRUE(backend.Click(*page, rp::kStart));
  if (c.text == nullptr) {
    ASSERT_TRUE(WaitForWrite(1));
    EXPECT_TRUE(BoxTexts().empty());
    return;
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(c.text));
  EXPECT_EQ(converter.Registers().Get(650), 0);  // nothing carried out
}

INSTANTIATE_TEST_SUITE_P(
    Results, RegulationResultTest,
    ::testing::Values(
        ResultCase{"Success", std::nullopt, false, nullptr},
        ResultCase{"NonRemote", std::nullopt, true, "Non-remote mode!"},
        ResultCase{"IllegalRegister", sim::Fault::Exception(2), false, "Illegal register!"},
        ResultCase{"OverLimit", sim::Fault::Exception(3), false, "Parameter exceeds limit value!"},
        ResultCase{"DeviceFailure", sim::Fault::Exception(4), false, "Slave equipment failure!"},
        ResultCase{"IllegalFunction", sim::Fault::Exception(1), false, "Function code error！"},
        ResultCase{"GatewayCode", sim::Fault::Exception(0x0B), false, "Function code error！"},
        ResultCase{"Silent", sim::Fault::Silent(), false, "Waiting to receive data timeout!"}),
    control_test::CaseName());

TEST_F(RegulationTest, ACommandIsRefusedAsBusyWhileTheWriteBeforeItIsPending) {
  ConnectOnTheTab();
  // The converter takes its time with the first command.
  converter.Faults().SetForRegister(650, sim::Fault::Delay(600ms));
  ASSERT_TRUE(backend.Click(*page, rp::kStart));
  ASSERT_TRUE(WaitFor([&] { return WasWritten(650); }));
  ASSERT_FALSE(Page().m_slot.IsIdle());

  const auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(backend.Click(*page, rp::kStop));
  EXPECT_GE(std::chrono::steady_clock::now() - clicked, 25ms);  // it waited about 30 ms
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Communication busy, try again later！"});
  const auto box = backend.Journal().back().request;
  EXPECT_EQ(box.caption, "Tolvane");
  EXPECT_EQ(box.ownerId, rp::kDialogId);

  // Enter in a setpoint is refused too, and the focus still moves on afterwards.
  ASSERT_TRUE(Commit(rp::kActivePower, "5"));
  EXPECT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts().back(), "Communication busy, try again later！");
  EXPECT_TRUE(WaitFor([&] { return backend.Focus().id == rp::kActiveModeLabel; }));

  // The pending command went out as it was queued, and nothing else.
  const auto first = WaitForWrite(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->start, 650);
  EXPECT_EQ(first->values, std::vector<std::uint16_t>{1});
  EXPECT_EQ(converter.Registers().Get(650), 1);
  // Success shows no box, so the slot is free at once for the next command.
  ASSERT_TRUE(backend.Click(*page, rp::kStop));
  const auto second = WaitForWrite(2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->start, 651);
  EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(RegulationTest, TheRefreshShowsModesAndSetpointsAndNeverWritesBack) {
  converter.Registers().Set(792, 2);
  converter.Registers().Set(794, 1);
  converter.Registers().Set(135, 123);
  converter.Registers().Set(136, 0xFFFB);  // -5
  ConnectOnTheTab();
  EXPECT_TRUE(WaitFor([&] {
    return page->ComboGetSel(rp::kReactiveMode) == 2 && page->ComboGetSel(rp::kActiveMode) == 1 &&
           page->GetText(rp::kActivePower) == "12.3" && page->GetText(rp::kReactivePower) == "-0.5";
  }));
  EXPECT_EQ(page->GetText(rp::kReactiveMode), "Constant PF");
  // A mode outside the list leaves the box without a selection.
  converter.Registers().Set(794, 9);
  EXPECT_TRUE(WaitFor([&] { return page->ComboGetSel(rp::kActiveMode) == -1; }));
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RegulationTest, TheRefreshLeavesAloneTheControlThatHasTheFocus) {
  ConnectOnTheTab();
  ASSERT_TRUE(WaitFor([&] { return page->GetText(rp::kActivePower) == "0.0"; }));
  ASSERT_TRUE(FocusAndPublish(rp::kActivePower));
  ASSERT_TRUE(backend.Type(*page, rp::kActivePower, "55"));
  converter.Registers().Set(135, 200);
  converter.Registers().Set(136, 77);
  // Both come in one read: once 136 is shown, 135 has been passed over.
  ASSERT_TRUE(WaitFor([&] { return page->GetText(rp::kReactivePower) == "7.7"; }));
  EXPECT_EQ(page->GetText(rp::kActivePower), "55");
  // After the focus has left, the value comes with the next reset of the shown values (at the
  // latest the seventh display).
  ASSERT_TRUE(FocusAndPublish(rp::kActiveModeLabel));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(rp::kActivePower) == "20.0"; }, 15s));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(RegulationTest, FailedReadsCountAsTimeoutsAndShowNothing) {
  converter.Faults().SetForRegister(792, sim::Fault::Exception(4));
  converter.Faults().SetForRegister(135, sim::Fault::Exception(4));
  ConnectOnTheTab();
  EXPECT_TRUE(WaitFor([&] { return dlg->m_analog.m_timeoutErrorCount.load() >= 2; }));
  EXPECT_EQ(page->GetText(rp::kActivePower), "");
  converter.Faults().Clear();
  EXPECT_TRUE(WaitFor([&] { return page->GetText(rp::kActivePower) == "0.0"; }));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RegulationTest, ASetpointShowsOnlyAValueReadFromTheConverter) {
  converter.Registers().Set(792, 2);
  converter.Registers().Set(794, 1);
  converter.Registers().Set(135, 123);
  converter.Registers().Set(136, 0xFFFB);  // -5
  // The modes can be read, the setpoints cannot.
  converter.Faults().SetForRegister(135, sim::Fault::Exception(4));
  ConnectOnTheTab();
  ASSERT_TRUE(WaitFor([&] {
    return page->ComboGetSel(rp::kReactiveMode) == 2 && page->ComboGetSel(rp::kActiveMode) == 1;
  }));
  // Some more displays of both blocks: nothing is made up for the setpoints.
  EXPECT_FALSE(WaitFor(
      [&] {
        return !page->GetText(rp::kActivePower).empty() ||
               !page->GetText(rp::kReactivePower).empty();
      },
      4500ms));
  converter.Faults().Clear();
  EXPECT_TRUE(WaitFor([&] {
    return page->GetText(rp::kActivePower) == "12.3" && page->GetText(rp::kReactivePower) == "-0.5";
  }));
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(RegulationTest, OverTheComPortCommandsAreWrittenAndNothingIsRefreshed) {
  ASSERT_NO_FATAL_FAILURE(OpenOverTheComPort());
  ShowTheTab();
  converter.Log().Clear();
  converter.Registers().Set(135, 123);

  ASSERT_TRUE(backend.Click(*page, rp::kStart));
  const auto write = WaitForWrite(1);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->transport, sim::Transport::Rtu);
  EXPECT_EQ(write->start, 650);
  EXPECT_EQ(write->values, std::vector<std::uint16_t>{1});
  ASSERT_TRUE(FocusAndPublish(rp::kActivePower));
  ASSERT_TRUE(Commit(rp::kActivePower, "-1.5"));
  const auto setpoint = WaitForWrite(2);
  ASSERT_TRUE(setpoint);
  EXPECT_EQ(setpoint->values, std::vector<std::uint16_t>{0xFFF1});  // -15

  // Both register blocks would have been read twice over by now over TCP.
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(WasRead(792));
  EXPECT_FALSE(WasRead(135));
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
}  // namespace regulation_test
