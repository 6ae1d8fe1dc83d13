// The settings page's access codes against the simulated converter: the three levels and the
// groups they show, the unlock writes of the full level and their failures, the counter that a
// full unlock starts, and the page's controls following the link.

#include <thread>

#include "pages/settings/setting_controls.h"
#include "setting_fixture.h"

namespace setting_test {
namespace {

namespace sc = setting_controls;

// Visibility of the three groups.
struct Groups {
  bool settings;
  bool commands;
  bool calibration;
};

template <typename Ids>
bool AllVisible(const ui::Window& w, const Ids& ids, bool visible) {
  for (const int id : ids) {
    if (w.IsVisible(id) != visible) return false;
  }
  return true;
}

void ExpectGroups(const ui::Window& w, Groups g) {
  EXPECT_TRUE(AllVisible(w, sc::kSettings, g.settings));
  EXPECT_TRUE(AllVisible(w, sc::kCommands, g.commands));
  EXPECT_TRUE(AllVisible(w, sc::kCalibration, g.calibration));
  // Whatever the level.
  EXPECT_TRUE(AllVisible(w, sc::kAlwaysOff, false));
  EXPECT_FALSE(w.IsVisible(sp::kAgingPreset));
}

TEST_F(SettingTest, OnlyThePasswordButtonShowsAtStartAndTheControlsFollowTheLink) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
  ShowTheTab();
  ExpectGroups(*page, {false, false, false});
  EXPECT_FALSE(page->IsVisible(sp::kPassword));
  EXPECT_TRUE(page->IsVisible(sp::kPasswordButton));
  EXPECT_FALSE(page->IsEnabled(sp::kPasswordButton));
  EXPECT_FALSE(backend.Click(*page, sp::kPasswordButton));

  ASSERT_TRUE(ClickConnect());
  for (const int id : sc::kSettings) EXPECT_TRUE(page->IsEnabled(id)) << id;
  for (const int id : sc::kCommands) EXPECT_TRUE(page->IsEnabled(id)) << id;
  for (const int id : sc::kCalibration) EXPECT_TRUE(page->IsEnabled(id)) << id;
  for (const int id : sc::kAlwaysOff) EXPECT_FALSE(page->IsEnabled(id)) << id;
  EXPECT_FALSE(page->IsEnabled(sp::kAgingPreset));
  EXPECT_EQ(Page().m_enabled.load(), 1);

  // The button gives way to the entry of a code, which takes the keyboard focus.
  ASSERT_TRUE(backend.Click(*page, sp::kPasswordButton));
  EXPECT_FALSE(page->IsVisible(sp::kPasswordButton));
  EXPECT_TRUE(page->IsVisible(sp::kPasswordLabel));
  EXPECT_TRUE(page->IsVisible(sp::kPassword));
  EXPECT_TRUE(page->IsEnabled(sp::kPassword));
  const ui::FocusInfo focus = backend.Focus();
  EXPECT_TRUE(focus.valid);
  EXPECT_EQ(focus.window, page);
  EXPECT_EQ(focus.id, sp::kPassword);

  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  for (const int id : sc::kSettings) EXPECT_FALSE(page->IsEnabled(id)) << id;
  EXPECT_FALSE(page->IsEnabled(sp::kPassword));
  EXPECT_EQ(Page().m_linkIsTcp.load(), 1);
  EXPECT_TRUE(Writes().empty());
}

struct CodeCase {
  const char* name;
  const char* code;
  Groups groups;
  bool unlocks;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingCodeTest : public SettingTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(SettingCodeTest, ACodeShowsTheGroupsOfItsLevel) {
  const CodeCase& c = GetParam();
  ConnectOnTheTab();
  ASSERT_TRUE(EnterCode(c.code));
  ExpectGroups(*page, c.groups);
  EXPECT_EQ(page->GetText(sp::kPassword), "");
  const auto writes = Writes();
  if (c.unlocks) {
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].start, 4007);
    EXPECT_EQ(writes[0].values, std::vector<std::uint16_t>{5831});
    EXPECT_EQ(writes[1].start, 4008);
    EXPECT_EQ(writes[1].values, std::vector<std::uint16_t>{4790});
    EXPECT_GE(Page().m_unlockCounter.load(), 0);
  } else {
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(Page().m_unlockCounter.load(), -1);
  }
  EXPECT_TRUE(NoCommandHoldsTheSlot());
  // The entry stays for another code after a level; a wrong code brings the button back.
  EXPECT_EQ(page->IsVisible(sp::kPassword), c.groups.settings);
  EXPECT_EQ(page->IsVisible(sp::kPasswordButton), !c.groups.settings);
  if (c.groups.settings) {
    EXPECT_TRUE(BoxTexts().empty());
  } else {
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Password Error!"});
    ExpectLastBox("Password Error!");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SettingCodeTest,
    ::testing::Values(CodeCase{"Full", "58314790", {true, true, true}, true},
                      CodeCase{"FullLetters", "MRTQV41", {true, true, true}, true},
                      CodeCase{"Commands", "DWNXB62", {true, true, false}, false},
                      CodeCase{"Settings", "KT80461937", {true, false, false}, false},
                      CodeCase{"SettingsOther", "RV53920814", {true, false, false}, false},
                      CodeCase{"TrailingBlank", "58314790 ", {false, false, false}, false},
                      CodeCase{"LowerCase", "dwnxb62", {false, false, false}, false},
                      CodeCase{"Empty", "", {false, false, false}, false}),
    control_test::CaseName());

TEST_F(SettingTest, ALowerLevelKeepsWhatAFullUnlockShowedAndAWrongCodeHidesIt) {
  ConnectOnTheTab();
  // Slow passes: the unlock does not run out in the middle.
  Page().SetRefreshPeriod(200ms);
  ASSERT_TRUE(EnterCode(kFullCode));
  ASSERT_TRUE(EnterCode(kCommandsCode));
  ExpectGroups(*page, {true, true, true});
  ASSERT_TRUE(EnterCode("KT80461937"));
  ExpectGroups(*page, {true, true, true});

  ASSERT_TRUE(EnterCode("nothing"));
  ExpectGroups(*page, {false, false, false});
  EXPECT_FALSE(page->IsVisible(sp::kPassword));
  EXPECT_TRUE(page->IsVisible(sp::kPasswordButton));
  EXPECT_EQ(Page().m_unlockCounter.load(), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Password Error!"});
  EXPECT_EQ(Writes().size(), 2u);  // the one unlock
}

TEST_F(SettingTest, AnUnlockTheConverterDoesNotTakeShowsNothingNewAndFreesTheSlot) {
  ConnectOnTheTab();
  struct Case {
    const char* name;
    std::uint16_t failing;
    sim::Fault fault;
    std::size_t requests;  // unlock writes the converter was asked for
  };
  const Case cases[] = {
      {"silent on 4007", 4007, sim::Fault::Silent(), 1},
      {"4008 refused", 4008, sim::Fault::Exception(4), 2},
  };
  std::size_t asked = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    converter.Faults().Clear();
    converter.Faults().SetForRegister(c.failing, c.fault);
    ASSERT_TRUE(EnterCode(kFullCode));
    asked += c.requests;
    EXPECT_EQ(Writes().size(), asked);
    EXPECT_EQ(BoxTexts().back(), "Communication busy, PassWord Send Error！");
    ExpectGroups(*page, {false, false, false});
    EXPECT_TRUE(page->IsVisible(sp::kPassword));
    EXPECT_EQ(page->GetText(sp::kPassword), "");
    EXPECT_EQ(Page().m_unlockCounter.load(), -1);
    EXPECT_TRUE(NoCommandHoldsTheSlot());
  }
  EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(SettingTest, AFullCodeThatFindsTheSlotTakenIsRefusedAndWritesNothing) {
  ConnectOnTheTab();
  // The refresh holds the slot for longer than the code waits.
  PendingCommandSlot::Claim held;
  ASSERT_TRUE(WaitFor([&] {
    held = Page().m_slot.TryClaim(PendingCommandSlot::kRefreshing);
    return static_cast<bool>(held);
  }));
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(EnterCode(kFullCode));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 25ms);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Communication busy, try again later！"});
  EXPECT_EQ(Page().m_slot.pendingOp.load(), PendingCommandSlot::kRefreshing);
  held.Release();
  ExpectGroups(*page, {false, false, false});
  EXPECT_EQ(Page().m_unlockCounter.load(), -1);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(Writes().empty());
}

// The page is locked again as at start: the groups and the entry gone, the button back.
void ExpectLocked(const ui::Window& w) {
  ExpectGroups(w, {false, false, false});
  EXPECT_FALSE(w.IsVisible(sp::kPassword));
  EXPECT_FALSE(w.IsVisible(sp::kPasswordLabel));
  EXPECT_TRUE(w.IsVisible(sp::kPasswordButton));
}

// The converter ends its unlock by itself and refuses the protected writes after it: the page
// only repaints at the counter's end, and its groups stay.
TEST_F(SettingTest, TheUnlockCounterEndsAfterAHundredPassesWithARepaintAndTheGroupsStay) {
  ConnectOnTheTab();
  ASSERT_TRUE(EnterCode(kFullCode));
  const std::uint64_t repaints = page->Repaints();
  ASSERT_TRUE(WaitFor([&] { return Page().m_unlockCounter.load() > 50; }, 20s));
  ExpectGroups(*page, {true, true, true});
  EXPECT_EQ(page->Repaints(), repaints);
  // A hundred passes of 20 ms.
  ASSERT_TRUE(WaitFor([&] { return Page().m_unlockCounter.load() == -1; }, 20s));
  ASSERT_TRUE(WaitFor([&] { return page->Repaints() > repaints; }));
  ExpectGroups(*page, {true, true, true});
  EXPECT_TRUE(page->IsVisible(sp::kPassword));
  EXPECT_FALSE(page->IsVisible(sp::kPasswordButton));
  // Once: the passes after it leave the counter and the page alone.
  std::this_thread::sleep_for(10 * kQuickRefresh);
  EXPECT_EQ(page->Repaints(), repaints + 1);
  EXPECT_EQ(Page().m_unlockCounter.load(), -1);
  EXPECT_TRUE(BoxTexts().empty());

  // A coefficient written now is refused as a protected write after the unlock's end.
  converter.Faults().SetForWritesOf(948, sim::Fault::Exception(1));
  ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox("硬件参数密码超时错误！"));
  ExpectGroups(*page, {true, true, true});
}

TEST_F(SettingTest, TheLinksEndHidesTheGroupsOfEveryLevelAndEndsTheUnlockCounter) {
  ConnectOnTheTab();
  // Slow passes: a hundred of them would take ten seconds.
  Page().SetRefreshPeriod(100ms);
  struct Case {
    const char* code;
    Groups groups;
  };
  const Case cases[] = {{"MRTQV41", {true, true, true}},
                        {kCommandsCode, {true, true, false}},
                        {"KT80461937", {true, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (dlg->m_tcpConnected.load() == 0) {
      ASSERT_TRUE(ClickConnect());
    }
    ASSERT_TRUE(EnterCode(c.code));
    ExpectGroups(*page, c.groups);
    const bool unlocked = c.groups.calibration;
    if (unlocked) {
      ASSERT_TRUE(WaitFor([&] { return Page().m_unlockCounter.load() > 0; }));
    }
    const std::uint64_t repaints = page->Repaints();
    ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
    // At once, and for good: the next link may reach another converter.
    ExpectLocked(*page);
    // The counter's next pass finds no link and ends it, with its repaint.
    ASSERT_TRUE(WaitFor([&] { return Page().m_unlockCounter.load() == -1; }, 3s));
    EXPECT_TRUE(WaitFor([&] { return page->Repaints() == repaints + (unlocked ? 1 : 0); }));
    ExpectLocked(*page);
  }
}

// A link that is only being remade, or the COM port in use, is no end of the link.
TEST_F(SettingTest, OnlyALinkThatEndsHidesTheGroups) {
  ConnectOnTheTab();
  Page().SetRefreshPeriod(100ms);
  ASSERT_TRUE(EnterCode(kFullCode));
  struct Case {
    const char* name;
    LinkState link;
    bool hides;
  };
  const Case cases[] = {
      {"TCP up", {true, true, true, false, false}, false},
      {"COM port open", {true, false, false, true, false}, false},
      {"dropped to be remade", {false, true, false, false, true}, false},
      {"no link", {false, true, false, false, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.RunOnLoop([&] { Page().LinkChanged(c.link); });
    if (c.hides) {
      ExpectLocked(*page);
    } else {
      ExpectGroups(*page, {true, true, true});
    }
  }
}

// With the COM port as the only link, a full unlock holds as long as over TCP (the page knows
// that a link is up), and the calibration group it shows writes over the COM port.
TEST_F(SettingTest, AFullUnlockOverTheComPortRunsItsHundredPassesAndCalibrationWritesThere) {
  ASSERT_NO_FATAL_FAILURE(OpenOverTheComPort());
  ASSERT_NO_FATAL_FAILURE(ShowTheTab());
  ASSERT_TRUE(EnterCode(kFullCode));
  ExpectGroups(*page, {true, true, true});
  EXPECT_EQ(WrittenValues(), (Written{{4007, 5831}, {4008, 4790}}));

  // "复位校准" for the quantity chosen at start (grid voltage A).
  ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
  const std::optional<sim::RequestRecord> reset = WaitForWrite(3);
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->transport, sim::Transport::Rtu);
  EXPECT_EQ(reset->start, 948);
  EXPECT_EQ(reset->values, std::vector<std::uint16_t>{1000});
  ExpectOnlyBox(kSuccessText);

  // Half of its passes (of 20 ms) later, the unlock still runs and every group is there.
  ASSERT_TRUE(WaitFor([&] { return Page().m_unlockCounter.load() > 50; }, 20s));
  ExpectGroups(*page, {true, true, true});
  // It ends after the hundred, with a repaint; the groups stay.
  const std::uint64_t repaints = page->Repaints();
  ASSERT_TRUE(WaitFor([&] { return Page().m_unlockCounter.load() == -1; }, 20s));
  EXPECT_TRUE(WaitFor([&] { return page->Repaints() == repaints + 1; }));
  ExpectGroups(*page, {true, true, true});
  EXPECT_EQ(converter.AcceptedTcpConnections(), 0);
}

}  // namespace
}  // namespace setting_test
