// The settings page's commits against the simulated converter: Enter in its edits and the
// selection of its setting combos write their registers with their scales through the page's
// slot and worker, the serial number is written at once, values that their registers cannot
// hold and texts that are no number are refused, an empty edit commits nothing, and every
// result is told in a box that holds the slot until it is closed.

#include <thread>

#include "pages/settings/setting_controls.h"
#include "setting_fixture.h"

namespace setting_test {
namespace {

struct EnterCase {
  const char* text;
  int edit;
  int batteryItem;  // the item chosen in 1040 first, -1 for none
  std::uint16_t reg;
  std::uint16_t value;
};

TEST_F(SettingTest, EnterInAnEditWritesTheTypedNumberWithItsScale) {
  ConnectWithCommands();
  const EnterCase cases[] = {
      {"12.99997", sp::kEmsTimeout, -1, 327, 13},
      {"-3.5", sp::kEmsTimeout, -1, 327, 0xFFFD},  // -3
      {" 45 ", sp::kBmsTimeout, -1, 329, 45},
      {"90.5", sp::kBatteryValue, 3, 811, 905},
      {"750", sp::kBatteryValue, 0, 808, 7500},
      {"0.299999", sp::kBatteryValue, 6, 814, 3},
      {"-12.3", sp::kActivePower, -1, 135, 0xFF85},  // -123
      {"12.99", sp::kActivePower, -1, 135, 129},     // cut, not rounded
  };
  std::size_t n = 0;
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.batteryItem >= 0) {
      ASSERT_TRUE(backend.Select(*page, sp::kBatteryParam, c.batteryItem));
    }
    ASSERT_TRUE(EnterIn(c.edit, c.text));
    const auto write = WaitForWrite(++n);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->start, c.reg);
    EXPECT_EQ(write->values, std::vector<std::uint16_t>{c.value});
    EXPECT_EQ(converter.Registers().Get(c.reg), c.value);
    // Success is told too.
    ASSERT_EQ(BoxTexts().size(), n);
    ExpectLastBox(kSuccessText);
    ASSERT_TRUE(WaitFor([&] { return backend.Focus().id == sp::kPasswordLabel; }));
  }
  EXPECT_FALSE(main->Ended());
}

TEST_F(SettingTest, TheFocusMovesOnAfterThePauseOfTheEdit) {
  ConnectWithCommands();
  for (const auto& [edit, pause] : {std::pair{sp::kEmsTimeout, 800ms}, {sp::kBmsTimeout, 80ms}}) {
    ASSERT_TRUE(EnterIn(edit, "1"));
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(backend.Focus().id, edit);
    ASSERT_TRUE(WaitFor([&] { return backend.Focus().id == sp::kPasswordLabel; }));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, pause - 30ms);
  }
  // Enter anywhere else moves it at once, and Esc is swallowed.
  ASSERT_TRUE(backend.PressKey(*page, sp::kSaveFactory, ui::Key::Enter));
  EXPECT_EQ(backend.Focus().id, sp::kPasswordLabel);
  ASSERT_TRUE(backend.PressKey(*page, sp::kActivePower, ui::Key::Escape));
  EXPECT_EQ(backend.Focus().id, sp::kActivePower);
  EXPECT_FALSE(main->Ended());
  ASSERT_TRUE(WaitForWrite(2));
  EXPECT_EQ(Writes().size(), 2u);  // Enter on a button of the page is no click
}

TEST_F(SettingTest, AValueItsRegisterCannotHoldIsRefusedAndNothingIsWritten) {
  ConnectWithCommands();
  const std::pair<int, const char*> cases[] = {
      {sp::kEmsTimeout, "32768"},   {sp::kBmsTimeout, "-32769"}, {sp::kActivePower, "3276.8"},
      {sp::kBatteryValue, "1e999"}, {sp::kBmsTimeout, "nan"},    {sp::kEmsTimeout, "-inf"},
  };
  std::size_t boxes = 0;
  for (const auto& [edit, text] : cases) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(EnterIn(edit, text));
    EXPECT_TRUE(NoCommandHoldsTheSlot());
    ASSERT_EQ(BoxTexts().size(), ++boxes);
    EXPECT_EQ(BoxTexts().back(), kLimitText);
  }
  std::this_thread::sleep_for(100ms);  // three worker periods
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingTest, ATextThatIsNotWhollyANumberIsRefusedAndAnEmptyEditWritesNothing) {
  ConnectWithCommands();
  // A typo in a battery limit, say.
  ASSERT_TRUE(backend.Select(*page, sp::kBatteryParam, 5));  // "电池电压保护下限"
  const std::pair<int, const char*> typos[] = {
      {sp::kBatteryValue, "20o"}, {sp::kEmsTimeout, "12abc"}, {sp::kBmsTimeout, "4 5"},
      {sp::kActivePower, "1,5"},  {sp::kEmsTimeout, "abc"},   {sp::kSerial, "12abc"},
      {sp::kSerial, "300123.5"},
  };
  std::size_t boxes = 0;
  for (const auto& [edit, text] : typos) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(EnterIn(edit, text));
    ASSERT_EQ(BoxTexts().size(), ++boxes);
    ExpectLastBox(kLimitText);
    EXPECT_TRUE(NoCommandHoldsTheSlot());
  }
  // Nothing typed: nothing written and nothing told.
  for (const int edit :
       {sp::kBatteryValue, sp::kEmsTimeout, sp::kBmsTimeout, sp::kActivePower, sp::kSerial}) {
    SCOPED_TRACE(edit);
    ASSERT_TRUE(EnterIn(edit, edit == sp::kSerial ? " " : ""));
  }
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  EXPECT_TRUE(page->IsEnabled(sp::kSerial));
  std::this_thread::sleep_for(100ms);  // three worker periods
  EXPECT_EQ(BoxTexts().size(), boxes);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(converter.Registers().Get(813), 6000);
}

TEST_F(SettingTest, WithoutABatteryParameterChosenEnterWritesNothing) {
  ConnectWithCommands();
  // Text typed into the combo's edit part chooses no item.
  ASSERT_TRUE(backend.Type(*page, sp::kBatteryParam, "最大"));
  ASSERT_EQ(page->ComboGetSel(sp::kBatteryParam), -1);
  ASSERT_TRUE(EnterIn(sp::kBatteryValue, "90"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请先选择电池参数！"});
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingTest, EachSettingComboWritesTheIndexOfTheChosenItem) {
  ConnectWithCommands();
  struct Case {
    const char* item;
    int combo;
    int index;
    std::uint16_t reg;
  };
  const Case cases[] = {
      {"480V", sp::kVoltageLevel, 2, 748},        {"60HZ", sp::kFrequency, 1, 749},
      {"三相三线制", sp::kVoltageSystem, 1, 750}, {"双CPU", sp::kModel, 1, 755},
      {"CHN认证", sp::kGridCode, 7, 800},         {"1741SA", sp::kGridCode, 0, 800},
      {"离网", sp::kDefaultGridMode, 1, 331},     {"DRM0", sp::kInputIo, 2, 328},
      {"使能", sp::kDcSoftStart, 1, 757},         {"RS-485", sp::kInterface, 0, 325},
      {"使能", sp::kOffGridParallel, 1, 756},     {"协能", sp::kBmsProtocol, 3, 330},
  };
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(page->ComboItem(c.combo, c.index), c.item);
    ASSERT_TRUE(backend.Select(*page, c.combo, c.index));
    const auto write = WaitForWrite(++n);
    ASSERT_TRUE(write);
    EXPECT_EQ(write->start, c.reg);
    EXPECT_EQ(write->values, std::vector<std::uint16_t>{static_cast<std::uint16_t>(c.index)});
    EXPECT_EQ(BoxTexts().back(), kSuccessText);
  }
  // A box left without a selection sends nothing; neither do the other combos.
  backend.RunOnLoop([&] {
    page->ComboSetSel(sp::kGridCode, -1);
    Page().OnCommand(sp::kGridCode, ui::Notify::SelChange, -1);
  });
  ASSERT_TRUE(backend.Select(*page, sp::kBatteryParam, 2));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Writes().size(), n);
  EXPECT_EQ(BoxTexts().size(), n);
}

TEST_F(SettingTest, TheSerialNumberIsWrittenAtOnceInTwoParts) {
  ConnectWithCommands();
  struct Case {
    const char* text;
    std::uint16_t high;
    std::uint16_t low;
  };
  const Case cases[] = {{"300123", 3, 123}, {" 6553565535 ", 65535, 65535}, {"0", 0, 0}};
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(EnterIn(sp::kSerial, c.text));
    // Written before Enter returned.
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), n + 2);
    EXPECT_EQ(writes[n].start, 700);
    EXPECT_EQ(writes[n].values, std::vector<std::uint16_t>{c.high});
    EXPECT_EQ(writes[n + 1].start, 701);
    EXPECT_EQ(writes[n + 1].values, std::vector<std::uint16_t>{c.low});
    n += 2;
    EXPECT_EQ(BoxTexts().back(), "发送完成!");
    EXPECT_TRUE(NoCommandHoldsTheSlot());
    EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
    EXPECT_TRUE(page->IsEnabled(sp::kSerial));
  }
  // The refresh shows it back as typed once the focus has moved on.
  converter.Registers().Set(700, 3);
  converter.Registers().Set(701, 123);
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kSerial) == "300123"; }));
}

TEST_F(SettingTest, ASerialNumberThatCannotBeWrittenAsTypedIsRefused) {
  ConnectWithCommands();
  std::size_t boxes = 0;
  for (const char* text : {"-5", "65536", "6553665535", "99999999999999999999999"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(EnterIn(sp::kSerial, text));
    ASSERT_EQ(BoxTexts().size(), ++boxes);
    EXPECT_EQ(BoxTexts().back(), kLimitText);
    EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
    EXPECT_TRUE(page->IsEnabled(sp::kSerial));
  }
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingTest, ASerialNumberWriteThatFailsIsToldAndSkipsWhatFollows) {
  ConnectWithCommands();
  converter.Faults().SetForRegister(700, sim::Fault::Exception(4));
  ASSERT_TRUE(EnterIn(sp::kSerial, "300123"));
  ASSERT_EQ(Writes().size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"通讯忙，序列号发送失败！"});

  converter.Faults().Clear();
  converter.Faults().SetForRegister(701, sim::Fault::Exception(3));
  ASSERT_TRUE(EnterIn(sp::kSerial, "300123"));
  ASSERT_EQ(Writes().size(), 3u);
  EXPECT_EQ(BoxTexts().back(), "通讯忙，序列号发送失败！");
  EXPECT_EQ(BoxTexts().size(), 2u);
  EXPECT_TRUE(NoCommandHoldsTheSlot());
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);

  // With the slot taken the number is not sent at all.
  converter.Faults().Clear();
  PendingCommandSlot::Claim held;
  ASSERT_TRUE(WaitFor([&] {
    held = Page().m_slot.TryClaim(PendingCommandSlot::kRefreshing);
    return static_cast<bool>(held);
  }));
  ASSERT_TRUE(EnterIn(sp::kSerial, "300123"));
  EXPECT_EQ(BoxTexts().back(), "通讯忙，稍后再试！");
  EXPECT_EQ(Page().m_slot.pendingOp.load(), PendingCommandSlot::kRefreshing);
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  EXPECT_EQ(Writes().size(), 3u);
}

using control_test::ResultCase;

class SettingResultTest : public SettingTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SettingResultTest, TheWorkerTellsTheResultOfAWriteInChinese) {
  const ResultCase& c = GetParam();
  ConnectWithCommands();
  // The refresh reads register 327 too: a silent converter would keep the slot from the commit.
  Page().m_refreshEnabled.store(0);
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
  AnswerWritesAs(c, 327);
  ASSERT_TRUE(EnterIn(sp::kEmsTimeout, "5"));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(c.text));
  EXPECT_EQ(converter.Registers().Get(327), c.fault || c.nonRemote ? 60 : 5);
  // A command button's write is told the same way.
  AnswerWritesAs(c, 650);
  ASSERT_TRUE(backend.Click(*page, sp::kPowerOn));
  ASSERT_TRUE(WaitForBoxes(2));
  ExpectLastBox(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Results, SettingResultTest,
    ::testing::Values(
        ResultCase{"Success", std::nullopt, false, "参数下设成功"},
        ResultCase{"NonRemote", std::nullopt, true, "0xF0:非远程模式"},
        ResultCase{"IllegalRegister", sim::Fault::Exception(2), false, "0x02:非法寄存器"},
        ResultCase{"OverLimit", sim::Fault::Exception(3), false, "0x03:参数超限幅"},
        ResultCase{"DeviceFailure", sim::Fault::Exception(4), false, "0x04:从设备故障"},
        ResultCase{"UnlockRanOut", sim::Fault::Exception(1), false, "硬件参数密码超时错误！"},
        ResultCase{"GatewayCode", sim::Fault::Exception(0x0B), false, "功能码错误"},
        ResultCase{"Silent", sim::Fault::Silent(), false, "等待超时||密码超时90s"}),
    control_test::CaseName());

TEST_F(SettingTest, TheSlotIsHeldUntilTheResultBoxIsClosedAndTheRefreshWaitsMeanwhile) {
  ConnectWithCommands();
  // The engineer leaves the result box open; any other box is answered at once.
  backend.SetAnswerer([](const ui::BoxRequest& r) -> std::optional<ui::Answer> {
    if (r.text == kSuccessText) return std::nullopt;
    return ui::Answer::Ok;
  });
  ASSERT_TRUE(EnterIn(sp::kEmsTimeout, "7"));
  const auto open = backend.WaitForOpenBoxes(1, 5s);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].request.text, kSuccessText);
  EXPECT_EQ(converter.Registers().Get(327), 7);
  EXPECT_EQ(Page().m_slot.pendingOp.load(), PendingCommandSlot::kQueuedWrite);

  converter.Log().Clear();
  std::this_thread::sleep_for(300ms);  // some fifteen refresh passes
  EXPECT_EQ(converter.Log().Size(), 0u);
  // The box blocks the page's input; a commit that reached the page meanwhile is refused.
  backend.RunOnLoop([&] {
    page->SetFocus(sp::kBmsTimeout);
    page->SetText(sp::kBmsTimeout, "9");
    Page().OnKey(ui::Key::Enter);
  });
  EXPECT_EQ(BoxTexts().back(), "Communication busy, try again later！");
  EXPECT_EQ(converter.Log().Size(), 0u);

  ASSERT_TRUE(backend.AnswerBox(open[0].id, ui::Answer::Ok));
  EXPECT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle() && converter.Log().Size() > 0; }));
  EXPECT_FALSE(WasWritten(329));
}

}  // namespace
}  // namespace setting_test
