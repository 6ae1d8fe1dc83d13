// The settings page's calibration against the simulated converter, whose measurements follow
// the coefficients written: the reference calibration and its resets, which take only a fresh
// reading of the quantity chosen from the list, and write no coefficient beyond its bound; the
// page's copy of the coefficients, read back from the converter whenever the group is shown or a
// link made, moved only by writes it took, and computed from only once read; the
// initialisations of the coefficients (one of them on its own thread, holding the page's slot);
// and the timer runs of the inverter calibration, which converge within their steps or fail on
// the tick after, and fail at once, putting back what they changed, rather than drive a
// coefficient off.

#include <thread>

#include "setting_fixture.h"

namespace setting_test {
namespace {

// The calibration timers' period in these tests: a run of 22 ticks takes well under a second.
constexpr auto kQuickTicks = 30ms;
constexpr char kDoneText[] = "校准完成!";
constexpr char kFailedText[] = "校准失败!";
constexpr char kInitDoneText[] = "初始化完成!";
constexpr char kBusyText[] = "Communication busy, try again later！";
constexpr char kChooseQuantityText[] = "请先选择校准项！";
constexpr char kUnreadText[] = "校准系数未读取，无法校准！";
// -300 in the active-power setpoint: a reference current of 433 (43.3 A) at 400 V.
constexpr std::uint16_t kDischarging = 0xFED4;

class SettingCalibrationTest : public SettingTest {
 protected:
  // Every group open, the calibration ticking quickly.
  void ConnectToCalibrate() {
    ASSERT_NO_FATAL_FAILURE(ConnectWithFullAccess());
    backend.RunOnLoop([&] { Page().SetCalibrationPeriod(kQuickTicks); });
  }

  // Chooses reference quantity `k` and waits until the refresh shows its reading.
  bool ChooseQuantity(int k, const std::string& shown) {
    return backend.Select(*page, sp::kReference, k) &&
           WaitFor([&] { return page->GetText(sp::kShown) == shown; });
  }

  // Types the instrument's reading and confirms it.
  bool Confirm(const std::string& actual) {
    return backend.Type(*page, sp::kActual, actual) &&
           backend.Click(*page, sp::kConfirmCalibration);
  }

  // Waits until the refresh knows the run's references, then stops it, so that only the run
  // reads from here. The page is taken for hidden rather than paused: a run's end lets a paused
  // refresh go on, and its read of the phases would count as one of the run's.
  void ReadyForARun(std::int16_t referenceCurrent = 0) {
    ASSERT_TRUE(WaitFor([&] {
      return Page().m_ratedVoltage.load() == 4000 &&
             Page().m_referenceCurrent.load() == referenceCurrent;
    }));
    Page().m_active.store(0);
    ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
    converter.Log().Clear();
  }

  // Sets the measurements (as read with every coefficient at 1000) and a discharging setpoint,
  // gets ready for a run and starts it with `button`.
  void StartRun(int button, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& plain) {
    converter.Registers().Set(135, kDischarging);
    for (const auto& [reg, value] : plain) converter.Registers().Set(reg, value);
    ASSERT_NO_FATAL_FAILURE(ConnectToCalibrate());
    ASSERT_NO_FATAL_FAILURE(ReadyForARun(433));
    ASSERT_TRUE(backend.Click(*page, button));
  }

  // Every group open and quantity 0 ("A相电网电压") chosen, reading 4000; the converter answers
  // the writes of `reg` as `fault` says and refuses its coefficients' read-backs for now.
  void ReadyToWriteWithoutAnAnswer(std::uint16_t reg, sim::Fault fault) {
    converter.Registers().Set(101, 4000);
    ASSERT_NO_FATAL_FAILURE(ConnectToCalibrate());
    ASSERT_TRUE(ChooseQuantity(0, "4000"));
    converter.Faults().SetForWritesOf(reg, std::move(fault));
    converter.Faults().SetForReadsOf(948, sim::Fault::Exception(4));
  }

  // The converter answers again: once the refresh has read the coefficients back, `actual`
  // confirmed at the reading `shown` writes `coefficient` to 948, computed from the copy read.
  void ExpectAConfirmFromTheReadBack(const std::string& shown, const std::string& actual,
                                     std::uint16_t coefficient) {
    converter.Faults().Clear();
    converter.Log().Clear();
    ASSERT_TRUE(WaitForCoefficientsRead(5s, true));
    ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == shown; }));
    ASSERT_TRUE(Confirm(actual));
    ASSERT_TRUE(WaitForWrite(1));
    EXPECT_EQ(WrittenValues(), (Written{{948, coefficient}}));
    EXPECT_EQ(converter.Registers().Get(948), coefficient);
  }

  // One read of the phases a tick, and one of the compared currents on the current run's.
  static std::size_t ReadsPerTick(int button) { return button == sp::kCalibrateCurrent ? 2 : 1; }

  // The reads of the runs' ticks: the phase block and the compared currents.
  std::size_t TickReads() {
    const auto records = converter.Log().Records();
    return std::count_if(records.begin(), records.end(), [](const sim::RequestRecord& r) {
      return r.function == 3 && ((r.start == 101 && r.count == 6) || r.start == 155);
    });
  }

  // The run has ended for good: the buttons are back, the refresh reads again, and no tick
  // reads any more.
  void ExpectTheRunOver() {
    EXPECT_TRUE(page->IsEnabled(sp::kCalibrateVoltage));
    EXPECT_TRUE(page->IsEnabled(sp::kCalibrateCurrent));
    EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
    Page().m_refreshEnabled.store(0);
    ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
    const std::size_t reads = TickReads();
    std::this_thread::sleep_for(10 * kQuickTicks);
    EXPECT_EQ(TickReads(), reads);
  }
};

// ------------------------------------------------------------------ reference calibration

TEST_F(SettingCalibrationTest, AConfirmedReadingScalesTheCoefficientAndAResetUndoesIt) {
  converter.Registers().Set(102, 2200);
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(1, "2200"));  // "B相电网电压"
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForWrite(1));
  EXPECT_EQ(WrittenValues(), (Written{{949, 1045}}));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kSuccessText));
  // The converter reads what the instrument read, near enough.
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "2299"; }));

  ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
  ASSERT_TRUE(WaitForWrite(2));
  EXPECT_EQ(WrittenValues().back(), (std::pair<std::uint16_t, std::uint16_t>{949, 1000}));
  EXPECT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "2200"; }));
  // The page's copy says 1000 again: the same reading scales from there.
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForWrite(3));
  EXPECT_EQ(WrittenValues().back(), (std::pair<std::uint16_t, std::uint16_t>{949, 1045}));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, kSuccessText));
}

TEST_F(SettingCalibrationTest, EachQuantityHasItsReadingAndItsCoefficient) {
  struct Case {
    int item;
    std::uint16_t measured;
    std::uint16_t coefficient;
  };
  const Case cases[] = {{0, 101, 948}, {2, 103, 950}, {3, 104, 960}, {5, 106, 962},
                        {6, 133, 963}, {7, 134, 964}, {8, 142, 965}, {10, 161, 967}};
  // Each reads a multiple of 256 of its own; the instrument reads an eighth more (1.125, exact).
  const auto reading = [](const Case& c) { return 256 * (c.item + 1); };
  for (const Case& c : cases) converter.Registers().Set(c.measured, reading(c));
  ConnectToCalibrate();
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(ChooseQuantity(c.item, std::to_string(reading(c))));
    ASSERT_TRUE(Confirm(std::to_string(reading(c) / 8 * 9)));
    ASSERT_TRUE(WaitForWrite(++n));
    EXPECT_EQ(WrittenValues().back(),
              (std::pair<std::uint16_t, std::uint16_t>{c.coefficient, 1125}));
  }
}

TEST_F(SettingCalibrationTest, TextTypedIntoTheQuantityBoxCalibratesNoQuantity) {
  converter.Registers().Set(143, 1500);  // "直流电流" reads 150.0 A
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(0, "4002"));  // "A相电网电压"
  struct Case {
    const char* typed;
    bool enter;
  };
  // Neither a text that is no item nor one that is, typed and entered, chooses a quantity.
  const Case cases[] = {{"xyz", false}, {"直流电流", true}, {"", false}};
  std::size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(backend.Type(*page, sp::kReference, c.typed));
    if (c.enter) {
      ASSERT_TRUE(backend.PressKey(*page, sp::kReference, ui::Key::Enter));
    }
    for (const int button : {sp::kConfirmCalibration, sp::kResetCalibration}) {
      ASSERT_TRUE(backend.Type(*page, sp::kActual, "4100"));
      ASSERT_TRUE(backend.Click(*page, button));
      ASSERT_TRUE(WaitForBoxes(++boxes));
      EXPECT_EQ(BoxTexts().back(), kChooseQuantityText);
      EXPECT_TRUE(NoCommandHoldsTheSlot());
    }
  }
  std::this_thread::sleep_for(100ms);  // three worker periods
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1000);
  EXPECT_EQ(Page().m_calCoefficients[9].load(), 1000);

  // Chosen from the list, the quantity is calibrated again.
  ASSERT_TRUE(ChooseQuantity(9, "1500"));
  ASSERT_TRUE(Confirm("1530"));
  ASSERT_TRUE(WaitForWrite(1));
  EXPECT_EQ(WrittenValues(), (Written{{966, 1020}}));
}

TEST_F(SettingCalibrationTest, AConfirmThatGivesNoCoefficientWithinTheBoundWritesNothing) {
  ConnectToCalibrate();
  struct Case {
    std::uint16_t shown;
    const char* actual;
    const char* text;
  };
  const Case cases[] = {
      {0, "4000", kFailedText},     // nothing to scale by
      {4000, "abc", kLimitText},    // no number
      {4000, "", kLimitText},       //
      {4000, "0", kFailedText},     // nothing measured
      {4000, "-5", kFailedText},    // no gain is negative
      {4000, "6000", kFailedText},  // 1.5 is no sensor's gain
      {1, "99999", kFailedText},    // nor what no register holds
  };
  std::size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actual);
    converter.Registers().Set(101, c.shown);
    ASSERT_TRUE(ChooseQuantity(0, std::to_string(c.shown)));
    ASSERT_TRUE(Confirm(c.actual));
    ASSERT_EQ(BoxTexts().size(), ++boxes);
    EXPECT_EQ(BoxTexts().back(), c.text);
    EXPECT_TRUE(NoCommandHoldsTheSlot());
    EXPECT_EQ(Page().m_calCoefficients[0].load(), 1000);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingCalibrationTest, ACoefficientAtItsBoundIsWrittenAndOnePastItIsNot) {
  // 1024 reads as a power of two, so that the ratios and the coefficients come out exact.
  converter.Registers().Set(101, 1024);
  ConnectToCalibrate();
  struct Case {
    const char* actual;
    std::optional<std::uint16_t> written;
  };
  const Case cases[] = {
      {"1230", std::nullopt}, {"819", std::nullopt}, {"1229", 1200}, {"820", 800}};
  std::size_t writes = 0;
  std::size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actual);
    ASSERT_TRUE(ChooseQuantity(0, "1024"));
    ASSERT_TRUE(Confirm(c.actual));
    ASSERT_TRUE(WaitForBoxes(++boxes));
    if (!c.written) {
      EXPECT_EQ(BoxTexts().back(), kFailedText);
      continue;
    }
    EXPECT_EQ(BoxTexts().back(), kSuccessText);
    ASSERT_EQ(Writes().size(), ++writes);
    EXPECT_EQ(WrittenValues().back(), (std::pair<std::uint16_t, std::uint16_t>{948, *c.written}));
    // Back to 1000 for the next case.
    ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
    ASSERT_TRUE(WaitForBoxes(++boxes));
    ASSERT_EQ(Writes().size(), ++writes);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Writes().size(), writes);
}

TEST_F(SettingCalibrationTest, ACopyOfZeroIsNotScaledAndAResetBringsItBack) {
  // A converter that holds 0 in every coefficient register, and measures as if they held 1000.
  for (std::uint16_t reg = 948; reg <= 967; ++reg) {
    converter.Faults().SetForReadsOf(reg, sim::Fault::Zeros());
  }
  ConnectToCalibrate();
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 0);
  ASSERT_TRUE(ChooseQuantity(0, "4002"));
  ASSERT_TRUE(Confirm("4100"));
  ASSERT_TRUE(WaitForBoxes(1));
  EXPECT_EQ(BoxTexts().back(), kFailedText);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(Writes().empty());

  // A reset writes 1000 whatever the copy says, and the same reading scales from there.
  ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
  ASSERT_TRUE(WaitForWrite(1));
  ASSERT_TRUE(ChooseQuantity(0, "4002"));
  ASSERT_TRUE(Confirm("4100"));
  ASSERT_TRUE(WaitForWrite(2));
  EXPECT_EQ(WrittenValues(), (Written{{948, 1000}, {948, 1024}}));
}

TEST_F(SettingCalibrationTest, AResetOrConfirmThatFindsTheSlotTakenChangesNothing) {
  converter.Registers().Set(101, 2200);
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(0, "2200"));
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForWrite(1));

  ASSERT_TRUE(backend.Type(*page, sp::kActual, "2400"));
  ASSERT_NO_FATAL_FAILURE(PressWhileTheSlotIsHeld(sp::kResetCalibration, 2));
  ASSERT_NO_FATAL_FAILURE(PressWhileTheSlotIsHeld(sp::kConfirmCalibration, 3));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kSuccessText, kBusyText, kBusyText}));
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1045);
}

TEST_F(SettingCalibrationTest, TheConverterRefusingACoefficientIsTold) {
  ConnectToCalibrate();
  // Its unlock ran out.
  converter.Faults().SetForRegister(948, sim::Fault::Exception(1));
  ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox("硬件参数密码超时错误！"));
}

TEST_F(SettingCalibrationTest, ARefusedConfirmOrResetLeavesTheCopyAsTheConverterHasIt) {
  converter.Registers().Set(101, 2200);
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(0, "2200"));
  // The converter's unlock has run out: it refuses the coefficient.
  converter.Faults().SetForRegister(948, sim::Fault::Exception(1));
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForBoxes(1));
  EXPECT_EQ(BoxTexts().back(), "硬件参数密码超时错误！");
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1000);

  // Unlocked again, the same reading gives the same coefficient, and the converter reads what
  // the instrument read.
  converter.Faults().Clear();
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "2200"; }));
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForWrite(2));
  EXPECT_EQ(WrittenValues(), (Written{{948, 1045}, {948, 1045}}));
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1045);
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "2299"; }));

  // A refused reset moves nothing either.
  converter.Faults().SetForRegister(948, sim::Fault::Exception(1));
  ASSERT_TRUE(backend.Click(*page, sp::kResetCalibration));
  ASSERT_TRUE(WaitForBoxes(3));
  EXPECT_EQ(BoxTexts().back(), "硬件参数密码超时错误！");
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1045);
  EXPECT_EQ(converter.Registers().Get(948), 1045);
}

TEST_F(SettingCalibrationTest, AConfirmTakesOnlyAReadingOfTheChosenQuantitySinceItsLastWrite) {
  converter.Registers().Set(101, 2200);
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(0, "2200"));  // "A相电网电压"
  // The refresh holds still: no new reading comes in.
  Page().m_refreshEnabled.store(0);
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));

  // Another quantity chosen, the last reading is not its own: nothing is shown, and a confirm
  // is refused.
  ASSERT_TRUE(backend.Select(*page, sp::kReference, 9));  // "直流电流", register 143
  EXPECT_EQ(page->GetText(sp::kShown), "");
  ASSERT_TRUE(Confirm("17"));
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{kLimitText});

  // Its own reading, once read, is taken.
  Page().m_refreshEnabled.store(1);
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "15"; }));
  Page().m_refreshEnabled.store(0);
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
  ASSERT_TRUE(Confirm("17"));
  ASSERT_TRUE(WaitForWrite(1));
  EXPECT_EQ(WrittenValues(), (Written{{966, 1133}}));
  // Written, its coefficient makes that reading stale in turn.
  EXPECT_EQ(page->GetText(sp::kShown), "");
  ASSERT_TRUE(Confirm("17"));
  EXPECT_EQ(BoxTexts().back(), kLimitText);
  std::this_thread::sleep_for(100ms);  // three worker periods
  EXPECT_EQ(Writes().size(), 1u);
  EXPECT_EQ(Page().m_calCoefficients[9].load(), 1133);
}

TEST_F(SettingCalibrationTest, TheCopyIsReadFromTheConverterAtEachShowingAndAfterAReconnect) {
  // Calibrated before this session: the converter reads what the instrument does.
  converter.Registers().Set(948, 1045);
  converter.Registers().Set(101, 2200);  // reads 2299
  converter.Registers().Set(953, 980);
  ConnectToCalibrate();
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1045);
  EXPECT_EQ(Page().m_calCoefficients[13].load(), 980);
  ASSERT_TRUE(ChooseQuantity(0, "2299"));
  ASSERT_TRUE(Confirm("2299"));
  ASSERT_TRUE(WaitForWrite(1));
  EXPECT_EQ(WrittenValues(), (Written{{948, 1045}}));

  // Changed by someone else while the group was hidden, it is read again when the group shows.
  converter.Log().Clear();
  ASSERT_TRUE(EnterCode("nothing"));
  converter.Registers().Set(950, 1020);
  ASSERT_TRUE(EnterCode(kFullCode));
  Page().m_unlockCounter.store(-1);
  ASSERT_TRUE(WaitForCoefficientsRead());
  EXPECT_EQ(Page().m_calCoefficients[2].load(), 1020);

  // Changed by someone else while the link was down, it is read again after the reconnect.
  converter.Log().Clear();
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  converter.Registers().Set(949, 1100);
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(EnterCode(kFullCode));
  Page().m_unlockCounter.store(-1);
  ASSERT_TRUE(WaitForCoefficientsRead());
  EXPECT_EQ(Page().m_calCoefficients[1].load(), 1100);
  EXPECT_EQ(Page().m_calCoefficients[0].load(), 1045);
}

struct UnreadCase {
  const char* name;
  sim::Fault fault;  // on the reads of 948
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingUnreadCopyTest : public SettingCalibrationTest,
                              public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(SettingUnreadCopyTest, NothingIsComputedFromACopyUntilTheRefreshHasReadIt) {
  // Calibrated before this session: 4000 reads 4400.
  converter.Registers().Set(948, 1100);
  converter.Registers().Set(101, 4000);
  converter.Faults().SetForReadsOf(948, GetParam().fault);
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(0, "4400"));
  ASSERT_TRUE(WaitFor([&] { return Page().m_ratedVoltage.load() == 4000; }));
  std::size_t boxes = 0;
  for (const int button : {sp::kConfirmCalibration, sp::kCalibrateVoltage}) {
    ASSERT_TRUE(backend.Type(*page, sp::kActual, "4000"));
    ASSERT_TRUE(backend.Click(*page, button));
    ASSERT_TRUE(WaitForBoxes(++boxes));
    EXPECT_EQ(BoxTexts().back(), kUnreadText);
  }
  EXPECT_TRUE(page->IsEnabled(sp::kCalibrateVoltage));
  std::this_thread::sleep_for(5 * kQuickTicks);
  EXPECT_TRUE(Writes().empty());

  // The refresh asks again, and from the coefficient the converter holds the reading comes out
  // as the instrument's.
  converter.Faults().ClearRegister(948);
  ASSERT_TRUE(WaitFor([&] { return Page().m_calCoefficients[0].load() == 1100; }));
  ASSERT_TRUE(WaitFor([&] { return NoCommandHoldsTheSlot(); }));
  ASSERT_TRUE(Confirm("4000"));
  ASSERT_TRUE(WaitForWrite(1));
  EXPECT_EQ(WrittenValues(), (Written{{948, 1000}}));
}

TEST_F(SettingCalibrationTest, TheCopyIsAskedForAtOnceThenOnceACycleWhileTheConverterRefusesIt) {
  ConnectToCalibrate();
  converter.Faults().SetForReadsOf(948, sim::Fault::Exception(4));
  auto readsOf = [&](std::uint16_t start) {
    const auto records = converter.Log().Records();
    return std::count_if(records.begin(), records.end(), [&](const sim::RequestRecord& r) {
      return r.function == 3 && r.start == start;
    });
  };
  // The group shown again (once the converter has taken the code): its copy is asked for at the
  // refresh's next pass (one pass may have been under way), not when the refresh has gone round
  // its ten steps.
  ASSERT_TRUE(EnterCode("nothing"));
  converter.Log().Clear();
  ASSERT_TRUE(EnterCode(kFullCode));
  Page().m_unlockCounter.store(-1);
  ASSERT_TRUE(WaitFor([&] { return readsOf(948) >= 1; }));
  const auto records = converter.Log().Records();
  const auto first = std::find_if(records.begin(), records.end(),
                                  [](const sim::RequestRecord& r) { return r.start == 948; });
  const auto unlocked = std::find_if(records.begin(), first, [](const sim::RequestRecord& r) {
    return r.function == 6 && r.start == 4008;
  });
  ASSERT_NE(unlocked, first);
  EXPECT_LE(std::count_if(unlocked, first,
                          [](const sim::RequestRecord& r) { return r.function == 3; }),
            1);
  // Refused, it is asked for once a cycle, and the settings go on being read meanwhile.
  ASSERT_TRUE(WaitFor([&] { return readsOf(700) >= 3; }, 10s));
  const auto cycles = readsOf(700);
  EXPECT_GE(readsOf(948), cycles);
  EXPECT_LE(readsOf(948), cycles + 2);
}

INSTANTIATE_TEST_SUITE_P(ReadBacks, SettingUnreadCopyTest,
                         ::testing::Values(UnreadCase{"Refused", sim::Fault::Exception(4)},
                                           UnreadCase{"Dropped", sim::Fault::Silent()}),
                         control_test::CaseName());

struct UnansweredCase {
  const char* name;
  sim::Fault fault;       // on the confirm's write of 948
  const char* text;       // its box
  std::uint16_t written;  // what 948 holds after it
  bool copyKept;          // the copy still tells what the converter holds
};

void PrintTo(const UnansweredCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingUnansweredWriteTest : public SettingCalibrationTest,
                                   public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(SettingUnansweredWriteTest, AConfirmAfterAWriteWithoutAnAnswerComputesOnlyFromAReadBack) {
  const UnansweredCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ReadyToWriteWithoutAnAnswer(948, c.fault));
  ASSERT_TRUE(Confirm("4040"));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  EXPECT_EQ(BoxTexts().back(), c.text);
  EXPECT_EQ(converter.Registers().Get(948), c.written);
  converter.Faults().SetForWritesOf(948, std::vector<sim::Fault>{});

  // Confirmed at the reading it now shows, by an instrument that reads the same.
  const std::string reading = c.written == 1010 ? "4040" : "4000";
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == reading; }));
  ASSERT_TRUE(Confirm(reading));
  if (c.copyKept) {
    ASSERT_TRUE(WaitForWrite(2));
    EXPECT_EQ(WrittenValues().back(), (std::pair<std::uint16_t, std::uint16_t>{948, 1000}));
    return;
  }
  ASSERT_TRUE(WaitForBoxes(2));
  EXPECT_EQ(BoxTexts().back(), kUnreadText);
  // Nor does an inverter run start from it.
  ASSERT_TRUE(WaitFor([&] { return Page().m_ratedVoltage.load() == 4000; }));
  ASSERT_TRUE(backend.Click(*page, sp::kCalibrateVoltage));
  ASSERT_TRUE(WaitForBoxes(3));
  EXPECT_EQ(BoxTexts().back(), kUnreadText);
  EXPECT_EQ(Writes().size(), 1u);

  // Read back, the copy says what the converter holds, and the same confirm keeps it there.
  ExpectAConfirmFromTheReadBack(reading, reading, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SettingUnansweredWriteTest,
    ::testing::Values(
        // Carried out, its answer lost: the converter holds 1010, the page cannot know it.
        UnansweredCase{"AnswerLost", sim::Fault::LostReply(), "等待超时||密码超时90s", 1010, false},
        UnansweredCase{"NotCarriedOut", sim::Fault::Silent(), "等待超时||密码超时90s", 1000, false},
        // Refused, nothing changed: the copy stands.
        UnansweredCase{"Refused", sim::Fault::Exception(1), "硬件参数密码超时错误！", 1000, true}),
    control_test::CaseName());

// Every command that writes a coefficient: one written without an answer leaves the copy
// unknown until it has been read back.
struct CoefficientWriteCase {
  const char* name;
  int button;
  std::uint16_t reg;  // written without an answer
};

void PrintTo(const CoefficientWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingCoefficientWriteTest : public SettingCalibrationTest,
                                    public ::testing::WithParamInterface<CoefficientWriteCase> {};

TEST_P(SettingCoefficientWriteTest, AnyCoefficientWrittenWithoutAnAnswerLeavesTheCopyUnknown) {
  const CoefficientWriteCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ReadyToWriteWithoutAnAnswer(c.reg, sim::Fault::LostReply()));
  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  EXPECT_TRUE(WasWritten(c.reg));
  const std::size_t written = Writes().size();

  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "4000"; }));
  ASSERT_TRUE(Confirm("4040"));
  ASSERT_TRUE(WaitForBoxes(2));
  EXPECT_EQ(BoxTexts().back(), kUnreadText);
  EXPECT_EQ(Writes().size(), written);

  ExpectAConfirmFromTheReadBack("4000", "4040", 1010);
}

INSTANTIATE_TEST_SUITE_P(Commands, SettingCoefficientWriteTest,
                         ::testing::Values(
                             // Queued, written by the write worker.
                             CoefficientWriteCase{"Reset", sp::kResetCalibration, 948},
                             // On the calibration-initialisation thread.
                             CoefficientWriteCase{"InitAll", sp::kInitCalibration, 950},
                             // On the sequence worker.
                             CoefficientWriteCase{"InitInverterVoltage", sp::kInitVoltage, 952}),
                         control_test::CaseName());

// ------------------------------------------------------------------ initialisations

struct InitCase {
  const char* name;
  int button;
  std::uint16_t first;
  std::uint16_t count;
  std::chrono::milliseconds pause;
  const char* failedText;
};

void PrintTo(const InitCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingInitTest : public SettingCalibrationTest,
                        public ::testing::WithParamInterface<InitCase> {};

TEST_P(SettingInitTest, EveryCoefficientOfTheInitialisationIsWrittenBackTo1000) {
  const InitCase& c = GetParam();
  ConnectToCalibrate();
  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  Written expected;
  for (std::uint16_t k = 0; k < c.count; ++k) expected.emplace_back(c.first + k, 1000);
  EXPECT_EQ(WrittenValues(), expected);
  const auto writes = Writes();
  for (std::size_t k = 1; k < writes.size(); ++k) {
    EXPECT_GE(writes[k].time - writes[k - 1].time, c.pause - 5ms) << k;
  }
  // The refresh waited meanwhile.
  EXPECT_TRUE(NothingReadBetweenTheWrites());
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kInitDoneText));
  EXPECT_TRUE(WaitFor([&] { return page->IsEnabled(c.button); }));
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
}

TEST_P(SettingInitTest, AFailedWriteStopsTheInitialisation) {
  const InitCase& c = GetParam();
  ConnectToCalibrate();
  converter.Faults().SetForRegister(c.first + 1, sim::Fault::Exception(4));
  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  EXPECT_EQ(WrittenValues(), (Written{{c.first, 1000}, {c.first + 1, 1000}}));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(c.failedText));
  // The all-coefficients initialisation stays disabled until the controls are next enabled.
  if (c.button != sp::kInitCalibration) {
    EXPECT_TRUE(WaitFor([&] { return page->IsEnabled(c.button); }));
  } else {
    EXPECT_FALSE(page->IsEnabled(c.button));
  }
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Writes().size(), 2u);
}

TEST_P(SettingInitTest, AnInitialisationThatFindsTheSlotTakenWritesNothing) {
  const InitCase& c = GetParam();
  ConnectToCalibrate();
  ASSERT_NO_FATAL_FAILURE(PressWhileTheSlotIsHeld(c.button, 1));
  ASSERT_NO_FATAL_FAILURE(ExpectLastBox(kBusyText));
  EXPECT_TRUE(page->IsEnabled(c.button));
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Inits, SettingInitTest,
    ::testing::Values(InitCase{"AllCoefficients", sp::kInitCalibration, 948, 20, 100ms,
                               "校准参数初始化失败！"},
                      InitCase{"InverterVoltage", sp::kInitVoltage, 951, 3, 500ms, "初始化失败!"},
                      InitCase{"InverterCurrent", sp::kInitCurrent, 954, 3, 800ms, "初始化失败!"}),
    control_test::CaseName());

TEST_F(SettingCalibrationTest, TheInitialisationThreadHoldsTheSlotWhileItWrites) {
  converter.Registers().Set(101, 2200);
  ConnectToCalibrate();
  ASSERT_TRUE(ChooseQuantity(0, "2200"));
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForWrite(1));

  ASSERT_TRUE(backend.Click(*page, sp::kInitCalibration));
  ASSERT_TRUE(WaitFor([&] { return Writes().size() >= 4; }));
  EXPECT_EQ(Page().m_slot.pendingOp.load(), PendingCommandSlot::kDirect);
  EXPECT_FALSE(page->IsEnabled(sp::kInitCalibration));
  // A command pressed meanwhile is refused.
  ASSERT_TRUE(backend.Click(*page, sp::kPowerOn));
  EXPECT_EQ(BoxTexts().back(), kBusyText);
  ASSERT_TRUE(WaitForBoxes(3, 10s));
  EXPECT_EQ(BoxTexts().back(), kInitDoneText);
  EXPECT_FALSE(WasWritten(650));
  EXPECT_EQ(Writes().size(), 21u);
  EXPECT_TRUE(page->IsEnabled(sp::kInitCalibration));

  // The page's copy is back at 1000: the same reading scales from there.
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "2200"; }));
  ASSERT_TRUE(Confirm("2300"));
  ASSERT_TRUE(WaitForWrite(22));
  EXPECT_EQ(WrittenValues().back(), (std::pair<std::uint16_t, std::uint16_t>{948, 1045}));
}

TEST_F(SettingCalibrationTest, ClosingTheProgramStopsAnInitialisationUnderWay) {
  ConnectToCalibrate();
  ASSERT_TRUE(backend.Click(*page, sp::kInitCalibration));
  ASSERT_TRUE(WaitFor([&] { return Writes().size() >= 2; }));
  backend.RunOnLoop([&] { dlg.reset(); });
  const std::size_t written = Writes().size();
  EXPECT_LT(written, 20u);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(Writes().size(), written);
  EXPECT_TRUE(BoxTexts().empty());
}

// ------------------------------------------------------------------ inverter calibration runs

struct RunCase {
  const char* name;
  int button;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> plain;  // measurements before the run
  Written corrections;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingRunTest : public SettingCalibrationTest,
                       public ::testing::WithParamInterface<RunCase> {};

TEST_P(SettingRunTest, ARunCorrectsTheWorstPhaseUntilAllAreCloseEnough) {
  const RunCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartRun(c.button, c.plain));
  ASSERT_TRUE(WaitForBoxes(1));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kDoneText));
  EXPECT_EQ(WrittenValues(), c.corrections);
  // A tick for each correction, and one that found the run done.
  EXPECT_EQ(TickReads(), (c.corrections.size() + 1) * ReadsPerTick(c.button));
  ExpectTheRunOver();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SettingRunTest,
    ::testing::Values(
        // Deviations 0, 20, 20: the tie goes to phase C, then B is the worst.
        RunCase{"VoltageTieGoesToTheLaterPhase",
                sp::kCalibrateVoltage,
                {{101, 4000}, {102, 4020}, {103, 4020}},
                {{953, 1003}, {952, 1003}}},
        // Deviations 30, 30, 10: B first, then A.
        RunCase{"VoltageWorstPhaseFirst",
                sp::kCalibrateVoltage,
                {{101, 4030}, {102, 4030}, {103, 4010}},
                {{952, 1004}, {951, 1004}}},
        RunCase{"VoltageAlreadyClose", sp::kCalibrateVoltage, {}, {}},
        // 1.5 V off is close enough; 1.6 V is not.
        RunCase{"VoltageAtTheTolerance", sp::kCalibrateVoltage, {{101, 4015}}, {}},
        RunCase{"VoltageJustPastTheTolerance", sp::kCalibrateVoltage, {{101, 4016}}, {{951, 1003}}},
        // 0.2 A off is close enough; 0.3 A is not.
        RunCase{"CurrentAtTheTolerance", sp::kCalibrateCurrent, {{104, 435}, {155, 433}}, {}},
        RunCase{"CurrentOfPhaseA", sp::kCalibrateCurrent, {{104, 436}, {155, 433}}, {{954, 1004}}},
        // Phase A decides: B's deviation does not hold the run up.
        RunCase{"CurrentDoneWhenPhaseAIs",
                sp::kCalibrateCurrent,
                {{104, 434}, {155, 433}, {105, 60}},
                {}}),
    control_test::CaseName());

struct FailingRunCase {
  const char* name;
  int button;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> plain;
  std::uint16_t reg;   // the coefficient corrected on every tick
  std::uint16_t mean;  // the mean each correction moves from, within one
};

void PrintTo(const FailingRunCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingFailingRunTest : public SettingCalibrationTest,
                              public ::testing::WithParamInterface<FailingRunCase> {};

TEST_P(SettingFailingRunTest, ARunThatCannotConvergeFailsOnTheTickAfterItsLastStep) {
  const FailingRunCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartRun(c.button, c.plain));
  ASSERT_TRUE(WaitForBoxes(1));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kFailedText));
  const Written written = WrittenValues();
  ASSERT_EQ(written.size(), static_cast<std::size_t>(Setting::kCalibrationSteps) + 1);
  for (std::size_t k = 0; k + 1 < written.size(); ++k) {
    // The step grows by one on every tick that corrects the same phase.
    EXPECT_EQ(written[k].first, c.reg);
    EXPECT_NEAR(written[k].second, c.mean + k + 1, 1) << k;
  }
  // The failed run puts the coefficient back as it found it.
  EXPECT_EQ(written.back(), (std::pair<std::uint16_t, std::uint16_t>{c.reg, 1000}));
  EXPECT_EQ(converter.Registers().Get(c.reg), 1000);
  EXPECT_EQ(Page().m_calCoefficients[c.reg - 940].load(), 1000);
  EXPECT_EQ(TickReads(), Setting::kCalibrationSteps * ReadsPerTick(c.button));
  ExpectTheRunOver();
}

// Readings within a fifth of the reference that the corrections, pulled toward 1000 by their
// mean, cannot bring close enough within the steps.
INSTANTIATE_TEST_SUITE_P(
    Runs, SettingFailingRunTest,
    ::testing::Values(FailingRunCase{"Voltage", sp::kCalibrateVoltage, {{101, 4600}}, 951, 1075},
                      FailingRunCase{
                          "Current", sp::kCalibrateCurrent, {{104, 500}, {155, 433}}, 954, 1077}),
    control_test::CaseName());

struct ImplausibleRunCase {
  const char* name;
  int button;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> plain;  // coefficients set as they are
  Written written;
};

void PrintTo(const ImplausibleRunCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingImplausibleRunTest : public SettingCalibrationTest,
                                  public ::testing::WithParamInterface<ImplausibleRunCase> {};

TEST_P(SettingImplausibleRunTest, ARunFailsRatherThanDriveACoefficientOffAndPutsItBack) {
  const ImplausibleRunCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartRun(c.button, c.plain));
  ASSERT_TRUE(WaitForBoxes(1));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kFailedText));
  EXPECT_EQ(WrittenValues(), c.written);
  // Every inverter coefficient is where the run found it, in the converter and in the copy.
  for (std::uint16_t reg = 951; reg <= 956; ++reg) {
    const auto set = std::find_if(c.plain.begin(), c.plain.end(),
                                  [reg](const auto& p) { return p.first == reg; });
    const std::uint16_t start = set != c.plain.end() ? set->second : 1000;
    EXPECT_EQ(converter.Registers().Get(reg), start) << reg;
    EXPECT_EQ(Page().m_calCoefficients[reg - 940].load(), start) << reg;
  }
  ExpectTheRunOver();
}

// Rated 400.0 V and 43.3 A: a fifth off is 80.0 V and 8.6 A.
INSTANTIATE_TEST_SUITE_P(
    Runs, SettingImplausibleRunTest,
    ::testing::Values(
        // The output stopped: phase A reads nothing.
        ImplausibleRunCase{"VoltagePhaseReadsZero", sp::kCalibrateVoltage, {{101, 0}}, {}},
        ImplausibleRunCase{"VoltagePhaseFarFromRated", sp::kCalibrateVoltage, {{102, 4900}}, {}},
        ImplausibleRunCase{
            "CurrentPhaseReadsZero", sp::kCalibrateCurrent, {{104, 0}, {155, 433}}, {}},
        // 3943 against 4000 asks for 844 of a coefficient that was 700: more than a fifth.
        ImplausibleRunCase{
            "CorrectionBeyondTheBound", sp::kCalibrateVoltage, {{951, 700}, {101, 2760}}, {}},
        // 4800 (a fifth above 4000, the bound included) asks for 1281 of a coefficient that was
        // 1300: within a fifth of where the run found it, but beyond the bound of any gain.
        ImplausibleRunCase{"CorrectionBeyondTheCoefficientBound",
                           sp::kCalibrateVoltage,
                           {{951, 1300}, {101, 6240}},
                           {}},
        // 3771 asks for 828, after which the phase reads 3188: the run puts 700 back.
        ImplausibleRunCase{"PhaseDriftsOffAfterACorrection",
                           sp::kCalibrateVoltage,
                           {{951, 700}, {101, 2640}},
                           {{951, 828}, {951, 700}}}),
    control_test::CaseName());

struct LostRunWriteCase {
  const char* name;
  int button;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> plain;
  std::uint16_t reg;  // the coefficient of the run's first correction (1004 from 1000)
};

void PrintTo(const LostRunWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingLostRunWriteTest : public SettingCalibrationTest,
                                public ::testing::WithParamInterface<LostRunWriteCase> {};

TEST_P(SettingLostRunWriteTest, ARunWhoseWriteGetsNoAnswerFailsAndComputesNoFurtherStep) {
  const LostRunWriteCase& c = GetParam();
  converter.Registers().Set(135, kDischarging);
  for (const auto& [reg, value] : c.plain) converter.Registers().Set(reg, value);
  ASSERT_NO_FATAL_FAILURE(ConnectToCalibrate());
  ASSERT_NO_FATAL_FAILURE(ReadyForARun(433));
  // The first tick's reads are answered; its correction is carried out, but its answer is lost.
  converter.Faults().QueueNext(std::vector<sim::Fault>{}, static_cast<int>(ReadsPerTick(c.button)));
  converter.Faults().QueueNext(sim::Fault::LostReply());
  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kFailedText));
  // No tick after it: the coefficient is put back as the run found it.
  EXPECT_EQ(WrittenValues(), (Written{{c.reg, 1004}, {c.reg, 1000}}));
  EXPECT_EQ(TickReads(), ReadsPerTick(c.button));
  EXPECT_EQ(converter.Registers().Get(c.reg), 1000);
  ExpectTheRunOver();

  // The copy waits for a read-back before a run computes from it again.
  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(2));
  EXPECT_EQ(BoxTexts().back(), kUnreadText);
  converter.Log().Clear();
  Page().m_refreshEnabled.store(1);
  Page().m_active.store(1);
  ASSERT_TRUE(WaitForCoefficientsRead());
  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(3, 10s));
  EXPECT_EQ(BoxTexts().back(), kDoneText);
  // From the coefficient read back, one step further on than the failed run (which keeps its
  // steps).
  EXPECT_EQ(WrittenValues().front(), (std::pair<std::uint16_t, std::uint16_t>{c.reg, 1005}));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SettingLostRunWriteTest,
    ::testing::Values(LostRunWriteCase{"Voltage", sp::kCalibrateVoltage, {{101, 4030}}, 951},
                      LostRunWriteCase{
                          "Current", sp::kCalibrateCurrent, {{104, 436}, {155, 433}}, 954}),
    control_test::CaseName());

TEST_F(SettingCalibrationTest, ATickWhoseReadFailsCorrectsNothing) {
  converter.Registers().Set(135, kDischarging);
  converter.Registers().Set(103, 4030);
  converter.Registers().Set(104, 436);
  converter.Registers().Set(155, 433);
  ConnectToCalibrate();
  ReadyForARun(433);
  struct Case {
    int button;
    int goodReads;  // before the refused ones
    int refusedReads;
    Written corrections;
  };
  // The voltage run's first two phase reads are refused; the current run's first compared read.
  const Case cases[] = {{sp::kCalibrateVoltage, 0, 2, {{953, 1004}}},
                        {sp::kCalibrateCurrent, 1, 1, {{954, 1004}}}};
  std::size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    if (c.goodReads > 0) converter.Faults().QueueNext(std::vector<sim::Fault>{}, c.goodReads);
    converter.Faults().QueueNext(sim::Fault::Exception(4), c.refusedReads);
    ASSERT_TRUE(backend.Click(*page, c.button));
    ASSERT_TRUE(
        WaitFor([&] { return BoxTexts().size() > boxes && backend.OpenBoxes().empty(); }, 10s));
    EXPECT_EQ(BoxTexts().at(boxes++), kDoneText);
    // The same corrections as without the refusals: none was made from readings not received.
    EXPECT_EQ(WrittenValues(), c.corrections);
    Page().m_refreshEnabled.store(0);
    ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
    converter.Log().Clear();
  }
}

TEST_F(SettingCalibrationTest, TicksThatFindTheSlotTakenAreSkipped) {
  converter.Registers().Set(103, 4030);
  ConnectToCalibrate();
  ReadyForARun();
  PendingCommandSlot::Claim held = HoldTheSlot();
  ASSERT_TRUE(held);
  ASSERT_TRUE(backend.Click(*page, sp::kCalibrateVoltage));
  // One run at a time: the other cannot be started meanwhile.
  EXPECT_FALSE(page->IsEnabled(sp::kCalibrateVoltage));
  EXPECT_FALSE(page->IsEnabled(sp::kCalibrateCurrent));
  backend.RunOnLoop([&] { Page().OnCommand(sp::kCalibrateCurrent, ui::Notify::Clicked, 0); });
  std::this_thread::sleep_for(5 * kQuickTicks);
  EXPECT_EQ(converter.Log().Size(), 0u);
  // Let go within the run, the run goes on and converges.
  held.Release();
  ASSERT_TRUE(WaitForBoxes(1));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kDoneText));
  EXPECT_EQ(WrittenValues(), (Written{{953, 1004}}));

  // Held for the whole run, it fails on time without a read or a write.
  converter.Log().Clear();
  Page().m_refreshEnabled.store(0);
  held = HoldTheSlot();
  ASSERT_TRUE(held);
  converter.Registers().Set(103, 4100);
  ASSERT_TRUE(backend.Click(*page, sp::kCalibrateVoltage));
  ASSERT_TRUE(WaitFor([&] { return BoxTexts().size() == 2; }));
  EXPECT_EQ(BoxTexts().back(), kFailedText);
  EXPECT_EQ(converter.Log().Size(), 0u);
}

TEST_F(SettingCalibrationTest, ACurrentRunWithoutAPositiveReferenceIsRefused) {
  ConnectToCalibrate();
  // No power set: no current; a charging setpoint: a negative one.
  std::size_t boxes = 0;
  for (const auto& [power, reference] :
       {std::pair<std::uint16_t, std::int16_t>{0, 0}, {300, -433}}) {
    SCOPED_TRACE(reference);
    converter.Registers().Set(135, power);
    ASSERT_TRUE(WaitFor([&] { return Page().m_referenceCurrent.load() == reference; }));
    ASSERT_TRUE(backend.Click(*page, sp::kCalibrateCurrent));
    ASSERT_EQ(BoxTexts().size(), ++boxes);
    EXPECT_EQ(BoxTexts().back(), "参考电流无效，无法校准！");
    EXPECT_TRUE(page->IsEnabled(sp::kCalibrateCurrent));
    EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  }
  std::this_thread::sleep_for(5 * kQuickTicks);
  EXPECT_TRUE(Writes().empty());
}

TEST_F(SettingCalibrationTest, OverTheComPortNoRatedVoltageIsKnownAndNoRunStarts) {
  ASSERT_NO_FATAL_FAILURE(OpenOverTheComPort());
  ASSERT_NO_FATAL_FAILURE(ShowTheTab());
  ASSERT_TRUE(EnterCode(kFullCode));
  converter.Log().Clear();
  for (const int button : {sp::kCalibrateVoltage, sp::kCalibrateCurrent}) {
    ASSERT_TRUE(backend.Click(*page, button));
  }
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"额定电压未知，无法校准！", "参考电流无效，无法校准！"}));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(converter.Log().Size(), 0u);
}

}  // namespace
}  // namespace setting_test
