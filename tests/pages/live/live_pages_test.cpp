// The two live pages in the main dialog (headless) connected over TCP to the simulated
// converter: the poll, the lists, the failure counter and the supervision that watches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_dialog_fixture.h"
#include "platform/text/local_time.h"
#include "res/live_page_ids.h"
#include "support/temp_dir.h"
#include "support/time_text.h"

namespace {

using namespace std::chrono_literals;
using app_test::AllEqual;
namespace md = res::main_dialog;
using res::alarm_page::kList;
constexpr int kValues = res::analog_page::kList;

// Each scale, signed and unsigned points, a scale outside the list, a point beyond the block
// that is read, and a last row of two points.
constexpr char kTable[] =
    "[analog_num]\n8\n[analog_info]\n"
    "0,电网电压(V),10,0\n"
    "1,Frequency(Hz),100,0\n"
    "2,Power factor,1000,1\n"
    "3,Active power(kW),10,1\n"
    "4,Cell(V),10000,0\n"
    "5,Insulation(kOhm),1,0\n"
    "6,Odd scale,7,1\n"
    "150,Beyond the block,10,0\n"
    "[status_num]\n2\n[status_info]\n1,Running\n19,Constant current\n"
    "[alarm_num]\n3\n[alarm_info]\n5,Phase sequence\n21,Battery overcurrent\n"
    "22,Battery overtemperature\n";

// The blocks the poll reads, as (start, count).
using Block = std::pair<std::uint16_t, std::uint16_t>;
const Block kDeviceId{1, 16};
const Block kStates{32, 2};
const Block kAlarms{36, 12};
const Block kMeasurements{101, 100};

class LivePagesTest : public app_test::MainDialogTest {
 protected:
  // The dialog for a simulated converter, with the point table at `path`.
  void OpenWithTable(const std::string& path) {
    const std::uint16_t port = converter.StartTcp();
    ASSERT_NE(port, 0) << converter.LastError();
    backend.RunOnLoop([&] {
      dlg = std::make_unique<CTolvaneDlg>(backend, port);
      dlg->m_analog.m_pointTableFile = path;
      dlg->m_alarm.m_pointTableFile = path;
      dlg->OnInitDialog();
    });
    main = &dlg->Wnd();
  }

  void OpenWithTestTable() {
    const std::string path = dir.File("quorvant_30k.pdu");
    ASSERT_TRUE(test::WriteFile(path, kTable));
    OpenWithTable(path);
  }

  ui::Window& AnalogWnd() { return dlg->m_analog.Wnd(); }
  ui::Window& AlarmWnd() { return dlg->m_alarm.Wnd(); }

  // The value cell of the k-th listed point (rows of three).
  std::string Value(int k) { return AnalogWnd().ListCell(kValues, k / 3, 2 * (k % 3) + 1); }
  std::string Name(int k) { return AnalogWnd().ListCell(kValues, k / 3, 2 * (k % 3)); }

  bool ShowsValues(const std::vector<std::string>& values) {
    return WaitFor([&] {
      for (std::size_t k = 0; k < values.size(); ++k) {
        if (Value(static_cast<int>(k)) != values[k]) return false;
      }
      return true;
    });
  }

  // Waits until the alarm rows list `names` in this order, each row complete (the cells of a
  // row are written one after another) and the next row blank.
  bool ListsAlarms(const std::vector<std::string>& names) {
    return WaitFor([&] {
      for (std::size_t r = 0; r < names.size(); ++r) {
        const int row = static_cast<int>(r);
        if (AlarmWnd().ListCell(kList, row, 1) != names[r] ||
            AlarmWnd().ListCell(kList, row, 0) != std::to_string(r) ||
            AlarmWnd().ListCell(kList, row, 2).empty()) {
          return false;
        }
      }
      const int after = static_cast<int>(names.size());
      for (int column = 0; column < 3; ++column) {
        if (!AlarmWnd().ListCell(kList, after, column).empty()) return false;
      }
      return true;
    });
  }

  // The poll's blocks that the converter was asked for since the log was last cleared.
  std::set<Block> PolledBlocks() {
    std::set<Block> blocks;
    for (const auto& r : converter.Log().Records()) {
      const Block block{r.start, r.count};
      if (r.function == 3 &&
          (block == kDeviceId || block == kStates || block == kAlarms || block == kMeasurements)) {
        blocks.insert(block);
      }
    }
    return blocks;
  }

  test::TempDir dir;
};

TEST_F(LivePagesTest, NamesAndScaledValuesFollowTheConverter) {
  const std::uint16_t registers[] = {2301, 5000, 0xFC18, 0xFFFF, 33520, 65535, 1234};
  converter.Registers().Set(101, registers);
  OpenWithTestTable();
  ASSERT_EQ(AnalogWnd().ListColumnCount(kValues), 6);
  ASSERT_EQ(AnalogWnd().ListRowCount(kValues), 3);
  const std::vector<std::string> names = {"电网电压(V)",      "Frequency(Hz)",   "Power factor",
                                          "Active power(kW)", "Cell(V)",         "Insulation(kOhm)",
                                          "Odd scale",        "Beyond the block"};
  for (std::size_t k = 0; k < names.size(); ++k) EXPECT_EQ(Name(static_cast<int>(k)), names[k]);
  // No values before the link is up.
  EXPECT_EQ(Value(0), "");

  ASSERT_TRUE(ClickConnect());
  // A scale outside the list shows nothing; point 150 lies beyond the block read and shows 0.
  EXPECT_TRUE(ShowsValues({"230.1", "50.00", "-1.000", " -0.1", "3.3520", "65535", "", "  0.0"}))
      << Value(0) << "|" << Value(1) << "|" << Value(2) << "|" << Value(3);

  const std::uint16_t changed[] = {2299, 4998, 990, 150, 0, 0x8000, 7};
  converter.Registers().Set(101, changed);
  EXPECT_TRUE(ShowsValues({"229.9", "49.98", "0.990", " 15.0", "0.0000", "32768", "", "  0.0"}));
  // The identification text comes along.
  EXPECT_TRUE(WaitFor([&] { return main->GetText(md::kDeviceText) == "PCS-30K-3PH"; }));
}

struct TabCase {
  int tab;
  std::set<Block> read;
};

void PrintTo(const TabCase& c, std::ostream* os) {
  *os << "tab " << c.tab;
}

class PolledBlocksTest : public LivePagesTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(PolledBlocksTest, OnlyTheBlocksThatTheShownTabNeedsAreRead) {
  OpenWithTestTable();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(backend.Select(*main, md::kTab, GetParam().tab));
  // A pass that began before the switch ends within a second.
  std::this_thread::sleep_for(1500ms);
  converter.Log().Clear();
  const std::set<Block>& expected = GetParam().read;
  if (expected.empty()) {
    std::this_thread::sleep_for(2500ms);
  } else {
    EXPECT_TRUE(WaitFor([&] { return PolledBlocks() == expected; }, 5s));
    // Some more passes read nothing else.
    std::this_thread::sleep_for(1500ms);
  }
  EXPECT_EQ(PolledBlocks(), expected);
}

INSTANTIATE_TEST_SUITE_P(Tabs, PolledBlocksTest,
                         ::testing::Values(TabCase{0, {kMeasurements, kDeviceId}},
                                           TabCase{1, {kStates, kAlarms}}, TabCase{2, {}},
                                           TabCase{3, {}}, TabCase{4, {kMeasurements, kDeviceId}},
                                           TabCase{5, {kMeasurements, kDeviceId}}, TabCase{6, {}},
                                           TabCase{7, {}}),
                         [](const auto& info) { return "Tab" + std::to_string(info.param.tab); });

TEST_F(LivePagesTest, StatesAndAlarmsAreListedWhileTheStatusTabIsShown) {
  converter.Registers().Set(32, 0);
  converter.Registers().Set(33, 0);
  OpenWithTestTable();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(backend.Select(*main, md::kTab, 1));

  converter.Registers().Set(32, 1u << 1);
  converter.Registers().Set(33, 1u << 3);
  EXPECT_TRUE(WaitFor([&] {
    return AlarmWnd().ListCell(kList, 0, 3) == "Running" &&
           AlarmWnd().ListCell(kList, 1, 3) == "Constant current";
  }));

  converter.Registers().Set(37, 1u << 5);  // alarm 21
  ASSERT_TRUE(ListsAlarms({"21:Battery overcurrent"}));
  EXPECT_TRUE(test::IsTimeText(AlarmWnd().ListCell(kList, 0, 2)));

  converter.Registers().Set(37, 0);
  converter.Registers().Set(33, 0);
  EXPECT_TRUE(ListsAlarms({}));
  EXPECT_TRUE(WaitFor([&] {
    return AlarmWnd().ListCell(kList, 0, 3) == "Running" &&
           AlarmWnd().ListCell(kList, 1, 3).empty();
  }));
  EXPECT_EQ(AlarmWnd().ListRowCount(kList), 2);
}

TEST_F(LivePagesTest, AlarmsStillRaisedAfterTheEngineersLinkChangesKeepTheirFirstTimes) {
  OpenWithTestTable();
  const std::uint16_t port = converter.TcpPort();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(backend.Select(*main, md::kTab, 1));
  converter.Registers().Set(37, (1u << 5) | (1u << 6));  // alarms 21 and 22
  ASSERT_TRUE(ListsAlarms({"21:Battery overcurrent", "22:Battery overtemperature"}));
  const std::string firstSeen = AlarmWnd().ListCell(kList, 0, 2);

  // On a tab whose pages read nothing, so that no read still under way when the link ends can
  // see the alarms change before the reconnect.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 7));
  const std::size_t requests = converter.Log().Size();
  std::this_thread::sleep_for(1500ms);
  ASSERT_LE(converter.Log().Size(), requests + 1);
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));  // disconnect
  ASSERT_EQ(dlg->m_tcpConnected.load(), 0);
  // Meanwhile alarm 22 falls and alarm 5 rises; alarm 21 stays. A connect fails on the way.
  converter.Registers().Set(37, 1u << 5);
  converter.Registers().Set(36, 1u << 5);
  converter.Stop();
  ASSERT_TRUE(ClickConnect());
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to connect to the target host!"});
  ASSERT_EQ(converter.StartTcp(port), port);
  // Without a link nothing is current: the times are remembered, not the rows.
  EXPECT_TRUE(ListsAlarms({}));
  ASSERT_TRUE(WaitFor(
      [&] { return platform::text::FormatLocalTime(std::chrono::system_clock::now()) > firstSeen; },
      3s));
  const std::string reconnected = platform::text::FormatLocalTime(std::chrono::system_clock::now());
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(backend.Select(*main, md::kTab, 1));

  // Alarm 21 keeps its row and its first time; alarm 5 takes the slot that alarm 22 left.
  ASSERT_TRUE(ListsAlarms({"21:Battery overcurrent", "5:Phase sequence"}));
  EXPECT_EQ(AlarmWnd().ListCell(kList, 0, 2), firstSeen);
  // A row's cells are written one after the other: its name can be seen before its time.
  EXPECT_TRUE(WaitFor([&] { return AlarmWnd().ListCell(kList, 1, 2) >= reconnected; }))
      << AlarmWnd().ListCell(kList, 1, 2) << " before " << reconnected;
}

// A converter that stops answering: the poll's failed reads raise the counter, the main
// dialog's timer shows "Timeout Error:" with its seconds, and the sixth counted failure clears
// the live images, so the list then shows no values until a read fills them again.
TEST_F(LivePagesTest, ASilentConverterRaisesTheCounterAndTheSixthFailureClearsTheImages) {
  OpenWithTestTable();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(ShowsValues({"400.2"}));
  ASSERT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 0);
  converter.Faults().SetForRegister(1, sim::Fault::Silent());
  converter.Faults().SetForRegister(101, sim::Fault::Silent());

  std::atomic<int>& failures = dlg->m_analog.m_timeoutErrorCount;
  ASSERT_TRUE(WaitFor([&] { return failures.load() >= 1; }, 5s));
  EXPECT_TRUE(WaitFor([&] {
    return main->IsVisible(md::kTimeoutLabel) &&
           main->GetText(md::kTimeoutLabel) == "Timeout Error:" &&
           main->IsVisible(md::kTimeoutSeconds) && main->GetInt(md::kTimeoutSeconds) >= 1;
  }));
  // Five failures leave the images as they were.
  ASSERT_TRUE(WaitFor([&] { return failures.load() == 5; }, 30s));
  EXPECT_FALSE(AllEqual(dlg->m_analog.m_registerImage, 0));
  EXPECT_EQ(Value(0), "400.2");
  // The sixth clears them.
  ASSERT_TRUE(WaitFor([&] { return failures.load() >= 6; }, 15s));
  EXPECT_TRUE(AllEqual(dlg->m_analog.m_registerImage, 0));
  // Nothing that could be taken for a measurement: no 0.0 V, no 0.00 Hz.
  EXPECT_TRUE(ShowsValues({"", "", "", "", "", "", "", ""}));
  EXPECT_FALSE(WaitFor([&] { return !Value(0).empty() || !Value(7).empty(); }, 1500ms));

  // Answers again: the counter returns to 0 and the display goes.
  converter.Faults().Clear();
  EXPECT_TRUE(WaitFor([&] { return failures.load() == 0; }, 10s));
  EXPECT_TRUE(ShowsValues({"400.2"}));
  EXPECT_TRUE(WaitFor([&] { return !main->IsVisible(md::kTimeoutLabel); }, 5s));
}

TEST_F(LivePagesTest, WhenTheSupervisionDropsTheLinkTheValuesAndTheDeviceTextGoAtOnce) {
  OpenWithTestTable();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(ShowsValues({"400.2"}));
  ASSERT_TRUE(WaitFor([&] { return main->GetText(md::kDeviceText) == "PCS-30K-3PH"; }));
  // On a tab whose pages read nothing: only the drop itself can empty the values, and no good
  // read sets the count back before the supervision sees it.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 7));
  dlg->m_analog.m_timeoutErrorCount.store(31);
  ASSERT_TRUE(WaitFor([&] { return dlg->m_tcpConnected.load() == 0; }, 3s));
  EXPECT_TRUE(ShowsValues({"", "", "", "", "", "", "", ""}));
  EXPECT_EQ(main->GetText(md::kDeviceText), "");
  // Back on the information tab, the timer shows no name from before the drop.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 0));
  EXPECT_FALSE(WaitFor([&] { return !main->GetText(md::kDeviceText).empty(); }, 1500ms));
}

struct LinkEndCase {
  const char* name;
  bool refusedConnect;  // after the disconnect, a connect that the converter refuses
  int tab;
};

void PrintTo(const LinkEndCase& c, std::ostream* os) {
  *os << c.name;
}

class LinkEndTest : public LivePagesTest, public ::testing::WithParamInterface<LinkEndCase> {};

TEST_P(LinkEndTest, NothingIsReadOrCountedOnceTheEngineerHasEndedTheLink) {
  OpenWithTestTable();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(ShowsValues({"400.2"}));
  ASSERT_TRUE(backend.Select(*main, md::kTab, GetParam().tab));
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));  // disconnect
  ASSERT_EQ(dlg->m_tcpConnected.load(), 0);
  if (GetParam().refusedConnect) {
    converter.Stop();
    ASSERT_TRUE(ClickConnect());
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to connect to the target host!"});
  }
  std::atomic<int>& failures = dlg->m_analog.m_timeoutErrorCount;
  // Several passes of the poll and ticks of the display.
  EXPECT_FALSE(WaitFor(
      [&] {
        return failures.load() != 0 || main->IsVisible(md::kTimeoutLabel) ||
               main->IsVisible(md::kTimeoutSeconds);
      },
      3s));
  EXPECT_EQ(failures.load(), 0);
  // The values went with the link, and nothing brings them back.
  EXPECT_EQ(Value(0), "");
}

INSTANTIATE_TEST_SUITE_P(Ends, LinkEndTest,
                         ::testing::Values(LinkEndCase{"DisconnectOnTheInformationTab", false, 0},
                                           LinkEndCase{"DisconnectOnTheStatusTab", false, 1},
                                           LinkEndCase{"RefusedConnectOnTheInformationTab", true,
                                                       0},
                                           LinkEndCase{"RefusedConnectOnTheStatusTab", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LivePagesTest, WithoutAPointTableThereAreNoRowsAndNoPoll) {
  OpenWithTable(dir.File("missing.pdu"));
  EXPECT_EQ(AnalogWnd().ListColumnCount(kValues), 6);
  EXPECT_EQ(AnalogWnd().ListRowCount(kValues), 0);
  EXPECT_EQ(AlarmWnd().ListColumnCount(kList), 4);
  EXPECT_EQ(dlg->m_analog.m_alarmPage, nullptr);
  ASSERT_TRUE(ClickConnect());
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(backend.Select(*main, md::kTab, 1));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(PolledBlocks().empty());
  EXPECT_EQ(AlarmWnd().ListRowCount(kList), 0);
  EXPECT_EQ(AnalogWnd().ListRowCount(kValues), 0);
  EXPECT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 0);
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
}

}  // namespace
