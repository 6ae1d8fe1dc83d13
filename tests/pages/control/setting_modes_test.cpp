// The settings page's one-off commands against the simulated converter: the aging mode, the
// calibration mode and the test-parameter preset write their sequences at once while they hold
// the page's slot and pause its refresh, stop at the first write that fails, tell the outcome,
// and are refused when the slot stays taken.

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
  // Pressed from elsewhere: the page is watched while the sequence runs on the UI thread.
  std::thread engineer([&] { EXPECT_TRUE(backend.Click(*page, c.button)); });
  EXPECT_TRUE(WaitFor([&] { return !Writes().empty(); }));
  if (c.button == sp::kTestPreset) {
    // Over a second of writes and pauses is left.
    EXPECT_EQ(Page().m_refreshEnabled.load(), 0);
    EXPECT_FALSE(page->IsEnabled(sp::kTestPreset));
  }
  engineer.join();

  EXPECT_EQ(WrittenValues(), c.writes);
  EXPECT_TRUE(NothingReadBetweenTheWrites());
  for (const auto& [reg, value] : c.writes) {
    if (reg != 149) {
      EXPECT_EQ(converter.Registers().Get(reg), value) << reg;
    }
  }
  ASSERT_NO_FATAL_FAILURE(ExpectOnlyBox(c.doneText));
  EXPECT_EQ(Page().m_refreshEnabled.load(), 1);
  EXPECT_TRUE(page->IsEnabled(c.button));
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
  EXPECT_TRUE(page->IsEnabled(c.button));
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
