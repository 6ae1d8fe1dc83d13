// The settings page's refresh against the simulated converter: the ten-step cycle shows the
// converter's settings and measurements, computes the rated voltage and the reference current,
// leaves alone the edit and the combo box that the engineer is in, and reads only while the
// tab is shown, the link is TCP and nothing else holds the page's slot.

#include <thread>

#include "setting_fixture.h"

namespace setting_test {
namespace {

TEST_F(SettingTest, TheCycleShowsTheConverterSettingsAndMeasurements) {
  const std::pair<std::uint16_t, std::uint16_t> registers[] = {
      {325, 0},    {327, 120},  {328, 2},      {329, 0xFFFF}, {330, 3},   {331, 7},
      {748, 2},    {749, 1},    {750, 1},      {755, 1},      {756, 1},   {757, 1},
      {800, 5},    {135, 300},  {811, 905},    {700, 3},      {701, 123}, {101, 3999},
      {102, 4010}, {103, 4020}, {104, 0xFFFE}, {105, 21},     {106, 22},
  };
  for (const auto& [reg, value] : registers) converter.Registers().Set(reg, value);
  ConnectWithCommands();
  ASSERT_TRUE(backend.Select(*page, sp::kBatteryParam, 3));  // 811

  struct Shown {
    int id;
    const char* text;
  };
  const Shown shown[] = {
      {sp::kInterface, "RS-485"},  {sp::kEmsTimeout, "120"},
      {sp::kInputIo, "DRM0"},      {sp::kBmsTimeout, "-1"},
      {sp::kBmsProtocol, "协能"},  {sp::kVoltageLevel, "480V"},
      {sp::kFrequency, "60HZ"},    {sp::kVoltageSystem, "三相三线制"},
      {sp::kModel, "双CPU"},       {sp::kOffGridParallel, "使能"},
      {sp::kDcSoftStart, "使能"},  {sp::kGridCode, "EN50549"},
      {sp::kActivePower, "30.0"},  {sp::kBatteryValue, "90.5"},
      {sp::kSerial, "300123"},     {sp::kShown, "3999"},
      {sp::kRatedVoltage, "4800"}, {sp::kReferenceCurrent, "-360"},
      {sp::kVoltageA, "3999"},     {sp::kVoltageB, "4010"},
      {sp::kVoltageC, "4020"},     {sp::kCurrentA, "-2"},
      {sp::kCurrentB, "21"},       {sp::kCurrentC, "22"},
  };
  for (const Shown& s : shown) {
    EXPECT_TRUE(WaitFor([&] { return page->GetText(s.id) == s.text; }))
        << s.id << ": " << page->GetText(s.id) << " instead of " << s.text;
  }
  // 331 = 7 names no item.
  EXPECT_EQ(page->ComboGetSel(sp::kDefaultGridMode), -1);
  EXPECT_EQ(Page().m_ratedVoltage.load(), 4800);
  EXPECT_EQ(Page().m_referenceCurrent.load(), -360);

  // A level without an item keeps the rated voltage; the current follows the setpoint.
  converter.Registers().Set(748, 5);
  converter.Registers().Set(135, 0xFED4);  // -300
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kReferenceCurrent) == "360"; }));
  EXPECT_EQ(page->GetText(sp::kRatedVoltage), "4800");
  EXPECT_EQ(Page().m_ratedVoltage.load(), 4800);
  converter.Registers().Set(748, 1);
  converter.Registers().Set(135, 300);
  EXPECT_TRUE(WaitFor([&] {
    return Page().m_ratedVoltage.load() == 4000 && Page().m_referenceCurrent.load() == -433;
  }));

  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SettingTest, TheBatteryValueFollowsTheChosenParameter) {
  ConnectWithCommands();
  ASSERT_TRUE(backend.Select(*page, sp::kBatteryParam, 0));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kBatteryValue) == "750.0"; }));
  ASSERT_TRUE(backend.Select(*page, sp::kBatteryParam, 2));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kBatteryValue) == "5.0"; }));
  // No parameter chosen: no neighbour's value is shown.
  ASSERT_TRUE(backend.Type(*page, sp::kBatteryParam, "?"));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kBatteryValue).empty(); }));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingTest, UntilTheRatedVoltageIsKnownTheReferenceCurrentIsLeftEmpty) {
  // Neither the level's own step nor the block that holds it can be read.
  converter.Faults().SetForRegister(748, sim::Fault::Exception(2));
  ConnectWithCommands();
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kActivePower) == "0.0"; }));
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kSerial) == "2460017"; }));
  EXPECT_EQ(page->GetText(sp::kReferenceCurrent), "");
  EXPECT_EQ(page->GetText(sp::kRatedVoltage), "");
  EXPECT_EQ(Page().m_ratedVoltage.load(), 0);
  EXPECT_EQ(Page().m_referenceCurrent.load(), 0);

  converter.Faults().Clear();
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kReferenceCurrent) == "0"; }));
  EXPECT_EQ(Page().m_ratedVoltage.load(), 4000);
}

TEST_F(SettingTest, TheRefreshLeavesAloneTheEditThatHasTheFocus) {
  ConnectWithCommands();
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kEmsTimeout) == "60"; }));
  ASSERT_TRUE(FocusAndPublish(sp::kEmsTimeout));
  ASSERT_TRUE(backend.Type(*page, sp::kEmsTimeout, "55"));
  converter.Registers().Set(327, 99);
  converter.Registers().Set(325, 0);
  // Both come in one read: once 325 is shown, 327 has been passed over.
  ASSERT_TRUE(WaitFor([&] { return page->ComboGetSel(sp::kInterface) == 0; }));
  EXPECT_EQ(page->GetText(sp::kEmsTimeout), "55");
  ASSERT_TRUE(FocusAndPublish(sp::kBmsTimeout));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kEmsTimeout) == "99"; }));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingTest, TheRefreshLeavesAloneTheComboThatHasTheFocus) {
  ConnectWithCommands();
  ASSERT_TRUE(WaitFor([&] { return page->ComboGetSel(sp::kGridCode) == 0; }));
  ASSERT_TRUE(FocusComboAndPublish(sp::kGridCode));
  converter.Registers().Set(800, 3);
  converter.Registers().Set(757, 1);
  ASSERT_TRUE(WaitFor([&] { return page->ComboGetSel(sp::kDcSoftStart) == 1; }));
  EXPECT_EQ(page->ComboGetSel(sp::kGridCode), 0);
  ASSERT_TRUE(FocusAndPublish(sp::kSerial));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kGridCode) == "G99"; }));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingTest, NothingIsReadWhileTheTabIsHiddenOrTheRefreshIsPaused) {
  ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
  std::this_thread::sleep_for(1200ms);  // the first pass's pause was the real one
  EXPECT_EQ(converter.Log().Size(), 0u);

  ShowTheTab();
  ASSERT_TRUE(WaitFor([&] { return WasRead(700) && WasRead(808); }));
  // Away from the tab the cycle stops where it is, and goes on from there.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 0));
  backend.Flush();
  std::this_thread::sleep_for(100ms);  // a read begun before the switch ends
  const int stoppedAt = Page().m_refreshStep.load();
  converter.Log().Clear();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(converter.Log().Size(), 0u);
  EXPECT_EQ(Page().m_refreshStep.load(), stoppedAt);

  ASSERT_TRUE(backend.Select(*main, md::kTab, kSettingTab));
  ASSERT_TRUE(WaitFor([&] { return converter.Log().Size() > 0; }));
  // A command that writes directly pauses it as well.
  Page().m_refreshEnabled.store(0);
  std::this_thread::sleep_for(100ms);
  converter.Log().Clear();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(converter.Log().Size(), 0u);
  Page().m_refreshEnabled.store(1);
  EXPECT_TRUE(WaitFor([&] { return converter.Log().Size() > 0; }));
}

TEST_F(SettingTest, FailedReadsCountAsTimeoutsAndShowNothing) {
  converter.Faults().SetForRegister(700, sim::Fault::Exception(4));
  ConnectWithCommands();
  ASSERT_TRUE(WaitFor([&] { return WasRead(700); }));
  ASSERT_TRUE(WaitFor([&] { return dlg->m_analog.m_timeoutErrorCount.load() >= 1; }));
  // The next good read sets the count back.
  EXPECT_TRUE(WaitFor([&] { return dlg->m_analog.m_timeoutErrorCount.load() == 0; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(page->GetText(sp::kSerial), "");
  converter.Faults().Clear();
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kSerial) == "2460017"; }));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SettingTest, OverTheComPortNothingIsRefreshedButCommitsAreWritten) {
  ASSERT_NO_FATAL_FAILURE(OpenOverTheComPort());
  ShowTheTab();
  converter.Log().Clear();

  ASSERT_TRUE(EnterCode(kCommandsCode));
  ASSERT_TRUE(EnterIn(sp::kBmsTimeout, "30"));
  const auto write = WaitForWrite(1);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->transport, sim::Transport::Rtu);
  EXPECT_EQ(write->start, 329);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kSuccessText});
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Writes().size(), converter.Log().Size());  // no read at all
  EXPECT_EQ(page->GetText(sp::kSerial), "");
}

}  // namespace
}  // namespace setting_test
