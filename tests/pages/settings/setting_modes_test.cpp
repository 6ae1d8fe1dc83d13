// The settings page's one-off commands against the simulated converter: the aging mode, the
// calibration mode and the test-parameter preset write their sequences while they hold the
// page's slot and pause its refresh, stop at the first write that fails, tell the outcome, and
// are refused when the slot stays taken. The preset and the inverter initialisations run on a
// worker of their own: the window goes on while they write and pause.

#include <future>
#include <thread>

#include "setting_fixture.h"

namespace setting_test {
namespace {

const Written kAging = {{149, 95}, {149, 17}};
const Written kCalibrationMode = {{149, 5831}, {149, 2011}};
const Written kTestParameters = {{325, 1},    {330, 1},  {327, 0},   {329, 0},   {808, 7500},
                                 {809, 7500}, {810, 0},  {811, 900}, {812, 900}, {813, 2000},
                                 {814, 7500}, {786, 35}, {793, 0}};
constexpr char kFailedText[] = "参数下设失败!";

struct OneOffCase {
  const char* name;
  int button;
  Written writes;
  const char* doneText;
};

void PrintTo(const OneOffCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingOneOffTest : public SettingTest, public ::testing::WithParamInterface<OneOffCase> {};

TEST_P(SettingOneOffTest, TheSequenceIsWrittenInOrderWhileTheRefreshWaits) {
  const OneOffCase& c = GetParam();
  ConnectWithCommands();
  // Pressed from elsewhere: the page is watched while the sequence runs.
  std::thread engineer([&] { EXPECT_TRUE(backend.Click(*page, c.button)); });
  EXPECT_TRUE(WaitFor([&] { return !Writes().empty(); }));
  if (c.button == sp::kTestPreset) {
    // Over a second of writes and pauses is left.
    EXPECT_EQ(Page().m_refreshEnabled.load(), 0);
    EXPECT_FALSE(page->IsEnabled(sp::kTestPreset));
  }
  engineer.join();
  ASSERT_TRUE(WaitForBoxes(1, 10s));

  EXPECT_EQ(WrittenValues(), c.writes);
  EXPECT_TRUE(NothingReadBetweenTheWrites());
  for (const auto& [reg, value] : c.writes) {
    if (reg != 149) {
      EXPECT_EQ(converter.Registers().Get(reg), value) << reg;
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(c.doneText));
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  EXPECT_TRUE(WaitFor([&] { return page->IsEnabled(c.button); }));
  // The refresh reads again.
  converter.Log().Clear();
  EXPECT_TRUE(WaitFor([&] { return converter.Log().Size() > 0; }));
}

TEST_P(SettingOneOffTest, ACommandThatFindsTheSlotTakenWritesNothing) {
  const OneOffCase& c = GetParam();
  ConnectWithCommands();
  ASSERT_NO_FATAL_FAILURE(PressWhileTheSlotIsHeld(c.button, 1));
  ASSERT_NO_FATAL_FAILURE(ExpectLastBox("Communication busy, try again later！"));
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  EXPECT_TRUE(page->IsEnabled(c.button));
}

INSTANTIATE_TEST_SUITE_P(
    OneOffs, SettingOneOffTest,
    ::testing::Values(OneOffCase{"AgingMode", sp::kAgingMode, kAging, "已进入老化模式"},
                      OneOffCase{"CalibrationMode", sp::kCalibrationMode, kCalibrationMode,
                                 "已进入校准模式"},
                      OneOffCase{"TestParameters", sp::kTestPreset, kTestParameters, "设置完成!"}),
    control_test::CaseName());

TEST_F(SettingTest, ThePresetPausesAfterEachWrite) {
  ConnectWithCommands();
  ASSERT_TRUE(backend.Click(*page, sp::kTestPreset));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  const auto writes = Writes();
  ASSERT_EQ(writes.size(), kTestParameters.size());
  for (std::size_t k = 1; k < writes.size(); ++k) {
    EXPECT_GE(writes[k].time - writes[k - 1].time, 95ms) << k;
  }
}

struct FailureCase {
  const char* name;
  int button;
  int cleanWrites;  // answered before the converter refuses or stays silent
  sim::Fault fault;
  std::size_t written;  // requests sent, the failed one included
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingOneOffFailureTest : public SettingTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SettingOneOffFailureTest, AFailedWriteEndsTheSequenceAndIsTold) {
  const FailureCase& c = GetParam();
  ConnectWithCommands();
  // Only the command talks to the converter from here.
  Page().m_refreshEnabled.store(0);
  ASSERT_TRUE(WaitFor([&] { return Page().m_slot.IsIdle(); }));
  if (c.cleanWrites > 0) converter.Faults().QueueNext(std::vector<sim::Fault>{}, c.cleanWrites);
  converter.Faults().QueueNext(c.fault);
  converter.Log().Clear();

  ASSERT_TRUE(backend.Click(*page, c.button));
  ASSERT_TRUE(WaitForBoxes(1, 10s));
  const Written& sequence = c.button == sp::kAgingMode         ? kAging
                            : c.button == sp::kCalibrationMode ? kCalibrationMode
                                                               : kTestParameters;
  EXPECT_EQ(WrittenValues(), Written(sequence.begin(), sequence.begin() + c.written));
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(kFailedText));
  // Writes made stay made; the rest are not written.
  for (std::size_t k = 0; k + 1 < c.written; ++k) {
    if (sequence[k].first != 149) {
      EXPECT_EQ(converter.Registers().Get(sequence[k].first), sequence[k].second);
    }
  }
  if (c.button == sp::kTestPreset) {
    EXPECT_EQ(converter.Registers().Get(813), 6000);
  }
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  EXPECT_TRUE(WaitFor([&] { return page->IsEnabled(c.button); }));
  EXPECT_TRUE(Page().m_slot.IsIdle());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, SettingOneOffFailureTest,
    ::testing::Values(
        FailureCase{"AgingFirstRefused", sp::kAgingMode, 0, sim::Fault::Exception(3), 1},
        FailureCase{"AgingSecondUnanswered", sp::kAgingMode, 1, sim::Fault::Silent(), 2},
        FailureCase{"CalibrationModeNonRemote", sp::kCalibrationMode, 0,
                    sim::Fault::Exception(0xF0), 1},
        FailureCase{"CalibrationModeSecondRefused", sp::kCalibrationMode, 1,
                    sim::Fault::Exception(4), 2},
        FailureCase{"PresetFifthRefused", sp::kTestPreset, 4, sim::Fault::Exception(3), 5},
        FailureCase{"PresetFirstUnanswered", sp::kTestPreset, 0, sim::Fault::Silent(), 1}),
    control_test::CaseName());

}  // namespace
}  // namespace setting_test

namespace setting_test {
namespace {

// The sequences that run on the page's sequence worker.
struct SequenceCase {
  const char* name;
  int button;
  Written writes;
  const char* doneText;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingSequenceTest : public SettingTest,
                            public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SettingSequenceTest, ThePressReturnsAtOnceAndNoSequenceStartsUntilItsBoxIsClosed) {
  const SequenceCase& c = GetParam();
  ConnectWithFullAccess();
  backend.SetManualBoxes();
  // Pressed from elsewhere, so that a handler that kept the UI thread until the end could not
  // hold this test up.
  std::future<bool> press =
      std::async(std::launch::async, [&] { return backend.Click(*page, c.button); });
  const auto open = backend.WaitForOpenBoxes(1, 10s);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].request.text, c.doneText);
  // The press was handled long before: the writes and pauses were made elsewhere.
  EXPECT_EQ(press.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(WrittenValues(), c.writes);
  EXPECT_TRUE(NoCommandHoldsTheSlot());
  // Until its box is closed the sequence runs: none of the three can be started.
  for (const int id : {sp::kTestPreset, sp::kInitVoltage, sp::kInitCurrent}) {
    EXPECT_FALSE(page->IsEnabled(id)) << id;
  }
  // The link coming back meanwhile leaves them so.
  backend.RunOnLoop([&] { Page().EnableControls(true, true); });
  EXPECT_FALSE(page->IsEnabled(c.button));

  ASSERT_TRUE(backend.AnswerBox(open[0].id, ui::Answer::Ok));
  EXPECT_TRUE(press.get());
  EXPECT_TRUE(WaitFor([&] {
    return page->IsEnabled(sp::kTestPreset) && page->IsEnabled(sp::kInitVoltage) &&
           page->IsEnabled(sp::kInitCurrent);
  }));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.doneText});
  EXPECT_EQ(WrittenValues(), c.writes);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SettingSequenceTest,
                         ::testing::Values(SequenceCase{"TestParameters", sp::kTestPreset,
                                                        kTestParameters, "设置完成!"},
                                           SequenceCase{"InverterVoltage",
                                                        sp::kInitVoltage,
                                                        {{951, 1000}, {952, 1000}, {953, 1000}},
                                                        "初始化完成!"},
                                           SequenceCase{"InverterCurrent",
                                                        sp::kInitCurrent,
                                                        {{954, 1000}, {955, 1000}, {956, 1000}},
                                                        "初始化完成!"}),
                         control_test::CaseName());

}  // namespace
}  // namespace setting_test
