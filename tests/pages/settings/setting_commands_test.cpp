// The settings page's command buttons against the simulated converter: each writes 1 to its
// register through the page's slot and worker, which tells the result; the factory functions
// that destroy something ask first, and nothing is written when the engineer says no; a command
// that finds the slot taken is refused.

#include <thread>

#include "setting_fixture.h"

namespace setting_test {
namespace {

// A question box of the program: OK or Cancel, owned by the main window.
struct Box {
  const char* text;
  bool question;
};

struct CommandCase {
  const char* name;
  int button;
  std::uint16_t reg;
  std::vector<Box> asks;  // the boxes shown before the write, in order
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

const Box kClearDataWarning{"Warning: You will clear the data record of the monitoring system!",
                            false};
const Box kClearDataQuestion{"警告：该操作会清除机器的所有记录数据！", true};
const Box kFactoryResetWarning{"Warning this will perform a factory reset!", false};
const Box kClearFlagsQuestion{"警告：该操作会恢复机器到初始状态！", true};

class SettingCommandTest : public SettingTest, public ::testing::WithParamInterface<CommandCase> {
 protected:
  // The boxes shown from the `first`th on are `asks` (as their owners show them), then `then`.
  void ExpectBoxes(std::size_t first, const std::vector<Box>& asks, const char* then) {
    const auto journal = backend.Journal();
    ASSERT_EQ(journal.size(), first + asks.size() + (then != nullptr ? 1 : 0));
    for (std::size_t k = 0; k < asks.size(); ++k) {
      const ui::BoxRequest& r = journal[first + k].request;
      EXPECT_EQ(r.text, asks[k].text);
      EXPECT_EQ(r.caption, "Tolvane");
      EXPECT_EQ(r.buttons, asks[k].question ? ui::Buttons::OkCancel : ui::Buttons::Ok);
      EXPECT_EQ(r.ownerId, asks[k].question ? md::kDialogId : sp::kDialogId);
    }
    if (then != nullptr) ExpectLastBox(then);
  }
};

TEST_P(SettingCommandTest, ThePressedCommandIsWrittenOnceTheEngineerAgrees) {
  const CommandCase& c = GetParam();
  ConnectWithCommands();
  ASSERT_TRUE(backend.Click(*page, c.button));
  const auto write = WaitForWrite(1);
  ASSERT_TRUE(write);
  EXPECT_EQ(WrittenValues(), (Written{{c.reg, 1}}));
  EXPECT_EQ(converter.Registers().Get(c.reg), 1);
  ASSERT_TRUE(WaitForBoxes(c.asks.size() + 1));
  ExpectBoxes(0, c.asks, kSuccessText);
}

TEST_P(SettingCommandTest, ACommandTheEngineerCallsOffWritesNothing) {
  const CommandCase& c = GetParam();
  ConnectWithCommands();
  AnswerQuestionsWith(ui::Answer::Cancel);
  ASSERT_TRUE(backend.Click(*page, c.button));
  const bool asked =
      std::any_of(c.asks.begin(), c.asks.end(), [](const Box& b) { return b.question; });
  if (asked) {
    std::this_thread::sleep_for(100ms);  // three worker periods
    EXPECT_TRUE(Writes().empty());
    ExpectBoxes(0, c.asks, nullptr);
  } else {
    // Nothing to call off: the warning of the factory reset only warns.
    ASSERT_TRUE(WaitForWrite(1));
    EXPECT_EQ(WrittenValues(), (Written{{c.reg, 1}}));
  }
  EXPECT_TRUE(NoCommandHoldsTheSlot());
}

TEST_P(SettingCommandTest, ACommandThatFindsTheSlotTakenIsRefused) {
  const CommandCase& c = GetParam();
  ConnectWithCommands();
  ASSERT_NO_FATAL_FAILURE(PressWhileTheSlotIsHeld(c.button, c.asks.size() + 1));
  // The questions come first, so the refusal can follow an OK.
  ExpectBoxes(0, c.asks, "Communication busy, try again later！");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SettingCommandTest,
    ::testing::Values(
        CommandCase{"Restart", sp::kRestart, 657, {}},
        CommandCase{"SaveFactory", sp::kSaveFactory, 704, {}},
        CommandCase{"ClearData", sp::kClearData, 705, {kClearDataWarning, kClearDataQuestion}},
        CommandCase{"FactoryReset", sp::kFactoryReset, 333, {kFactoryResetWarning}},
        CommandCase{"ClearFlags", sp::kClearFlags, 702, {kClearFlagsQuestion}},
        CommandCase{"PowerOn", sp::kPowerOn, 650, {}},
        CommandCase{"PowerOff", sp::kPowerOff, 651, {}},
        CommandCase{"GridTied", sp::kGridTied, 653, {}},
        CommandCase{"OffGrid", sp::kOffGrid, 654, {}},
        CommandCase{"ClearFault", sp::kClearFault, 652, {}},
        CommandCase{"DcSoftStartFlag", sp::kDcSoftStartFlag, 656, {}}),
    control_test::CaseName());

TEST_F(SettingTest, ACommandPressedWhileTheLastResultIsOpenIsRefused) {
  ConnectWithCommands();
  backend.SetAnswerer([](const ui::BoxRequest& r) -> std::optional<ui::Answer> {
    if (r.text == kSuccessText) return std::nullopt;  // the engineer leaves it open
    return ui::Answer::Ok;
  });
  ASSERT_TRUE(backend.Click(*page, sp::kPowerOn));
  const auto open = backend.WaitForOpenBoxes(1, 5s);
  ASSERT_EQ(open.size(), 1u);
  // The box blocks the page's input; a press that reached the page meanwhile is refused.
  backend.RunOnLoop([&] { Page().OnCommand(sp::kPowerOff, ui::Notify::Clicked, 0); });
  EXPECT_EQ(BoxTexts().back(), "Communication busy, try again later！");
  ASSERT_TRUE(backend.AnswerBox(open[0].id, ui::Answer::Ok));
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
  EXPECT_EQ(WrittenValues(), (Written{{650, 1}}));
}

TEST_F(SettingTest, ButtonsWithoutBehaviourWriteNothing) {
  ConnectWithFullAccess();
  // Hidden and disabled, they cannot be pressed; a click that reached the page does nothing.
  for (const int id : {sp::kAgingPreset, sp::kSaveData, sp::kDynamicPower}) {
    EXPECT_FALSE(backend.Click(*page, id)) << id;
    backend.RunOnLoop([&] { Page().OnCommand(id, ui::Notify::Clicked, 0); });
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
}  // namespace setting_test
