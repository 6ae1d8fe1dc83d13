// The status and alarm page's listing rules, on the headless backend with the images filled by
// the test instead of the poll.

#include "pages/live/alarm_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/local_time.h"
#include "platform/ui/headless/headless_backend.h"
#include "res/live_page_ids.h"
#include "support/temp_dir.h"
#include "support/time_text.h"

namespace {

using res::alarm_page::kList;
using Words = std::vector<std::uint16_t>;

constexpr char kTable[] =
    "[status_num]\n3\n[status_info]\n"
    "1,Running\n19,Constant current\n20,\n"
    "[alarm_num]\n4\n[alarm_info]\n"
    "1,Grid overvoltage\n2,Grid undervoltage\n3,Grid overfrequency\n21,Battery overcurrent\n";

// One listed alarm: columns 0 to 2 of a row.
struct Listed {
  std::string number;
  std::string name;
  std::string time;
};

class AlarmPageTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(kTable); }

  void TearDown() override {
    backend.RunOnLoop([&] {
      if (page) page->StopWorkers();
      page.reset();
      host.reset();
    });
  }

  void Open(const std::string& table) {
    const std::string path = dir.File("quorvant_30k.pdu");
    ASSERT_TRUE(test::WriteFile(path, table));
    backend.RunOnLoop([&] {
      if (page) page->StopWorkers();
      page.reset();
      host = backend.CreateTop(ui::DialogTemplate{1, 520, 320, "host", {}, {}}, hostHandler);
      page = std::make_unique<Alarm>();
      page->m_pointTableFile = path;
      page->Create(backend, *host);
      page->Init();
    });
  }

  // What the poll does after a good read, then one refresh.
  void States(const Words& words) {
    page->m_statusImage.Store(0, words);
    page->m_bStatusChanged.store(1);
    page->RefreshList();
  }
  void Alarms(const Words& words) {
    page->m_alarmImage.Store(0, words);
    page->m_bAlarmChanged.store(1);
    page->RefreshList();
  }

  int Rows() const { return page->Wnd().ListRowCount(kList); }
  std::string Cell(int row, int column) const { return page->Wnd().ListCell(kList, row, column); }
  // The alarm rows that show an alarm, in list order.
  std::vector<Listed> ListedAlarms() const {
    std::vector<Listed> listed;
    for (int r = 0; r < Rows(); ++r) {
      if (!Cell(r, 1).empty()) listed.push_back({Cell(r, 0), Cell(r, 1), Cell(r, 2)});
    }
    return listed;
  }
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (const Listed& l : ListedAlarms()) names.push_back(l.name);
    return names;
  }

  test::TempDir dir;
  ui::HeadlessBackend backend;
  ui::Handler hostHandler;
  std::unique_ptr<ui::Window> host;
  std::unique_ptr<Alarm> page;
};

TEST_F(AlarmPageTest, HasTheFourColumnsAndNoRowsAtStart) {
  ASSERT_EQ(page->Wnd().ListColumnCount(kList), 4);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(AlarmPageTest, AStateBitShowsItsNameInColumnThreeAndItsRowStaysWhenItClears) {
  States({0, 1u << 3});  // register 33 bit 3: state 19
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 3), "Constant current");
  States({1u << 1, 1u << 3});
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(0, 3), "Running");
  EXPECT_EQ(Cell(1, 3), "Constant current");
  States({0, 0});
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(0, 3), "");
  EXPECT_EQ(Cell(1, 3), "");
}

TEST_F(AlarmPageTest, AStateWithoutANameShowsAnEmptyName) {
  States({1u << 5, 0});
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 3), "");
  States({(1u << 5) | (1u << 1), 0});
  EXPECT_EQ(Cell(0, 3), "Running");
  EXPECT_EQ(Cell(1, 3), "");
}

TEST_F(AlarmPageTest, ARisingAlarmIsListedWithItsTimeAndLeavesWhenItFalls) {
  const std::string before = platform::text::FormatLocalTime(std::chrono::system_clock::now());
  Alarms({0, 1u << 5});  // register 37 bit 5: alarm 21
  const std::string after = platform::text::FormatLocalTime(std::chrono::system_clock::now());
  ASSERT_EQ(Rows(), 1);
  EXPECT_EQ(Cell(0, 0), "0");
  EXPECT_EQ(Cell(0, 1), "21:Battery overcurrent");
  EXPECT_TRUE(test::IsTimeText(Cell(0, 2)));
  EXPECT_GE(Cell(0, 2), before);
  EXPECT_LE(Cell(0, 2), after);

  Alarms({0, 0});
  EXPECT_EQ(Rows(), 1);
  for (int column = 0; column < 3; ++column) EXPECT_EQ(Cell(0, column), "") << column;
}

TEST_F(AlarmPageTest, StatesAndAlarmsShareRows) {
  Alarms({1u << 1 | 1u << 2});
  States({1u << 1, 0});
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(0, 1), "1:Grid overvoltage");
  EXPECT_EQ(Cell(0, 3), "Running");
  EXPECT_EQ(Cell(1, 1), "2:Grid undervoltage");
  EXPECT_EQ(Cell(1, 3), "");
}

// A sequence of alarm images, one refresh after each, and the names then listed.
struct ListingCase {
  const char* name;
  std::vector<Words> images;
  std::vector<std::string> listed;
};

void PrintTo(const ListingCase& c, std::ostream* os) {
  *os << c.name;
}

class AlarmListingTest : public AlarmPageTest, public ::testing::WithParamInterface<ListingCase> {};

TEST_P(AlarmListingTest, FollowsTheSlotRules) {
  for (const Words& image : GetParam().images) Alarms(image);
  EXPECT_EQ(ListedNames(), GetParam().listed);
  // The rows count from 0.
  const std::vector<Listed> listed = ListedAlarms();
  for (std::size_t r = 0; r < listed.size(); ++r) EXPECT_EQ(listed[r].number, std::to_string(r));
}

constexpr std::uint16_t A1 = 1u << 1;
constexpr std::uint16_t A2 = 1u << 2;
constexpr std::uint16_t A3 = 1u << 3;

INSTANTIATE_TEST_SUITE_P(
    Rules, AlarmListingTest,
    ::testing::Values(
        ListingCase{"TwoRisingTogetherLowerCodeFirst",
                    {{A2 | A1}},
                    {"1:Grid overvoltage", "2:Grid undervoltage"}},
        ListingCase{
            "ALaterAlarmFollows", {{A2}, {A2 | A1}}, {"2:Grid undervoltage", "1:Grid overvoltage"}},
        // Alarm 1 falls and rises again: its own last slot is passed over, so it takes the
        // next free one, and alarm 2, rising later, takes alarm 1's old slot above it.
        ListingCase{"AFallenAlarmDoesNotReuseItsSlot",
                    {{A1}, {A1 | A3}, {A3}, {0}, {A1}, {A1 | A2}},
                    {"2:Grid undervoltage", "1:Grid overvoltage"}},
        ListingCase{"AFallKeepsTheOthersInOrder",
                    {{A1 | A2 | A3}, {A1 | A3}},
                    {"1:Grid overvoltage", "3:Grid overfrequency"}},
        // Alarm 0 has no entry, but an entry that the file does not set has number 0.
        ListingCase{"CodeZeroIsListedWithoutAnEntry", {{1}}, {"0:"}},
        ListingCase{"ACodeWithoutAnEntryIsNotListed", {{1u << 9}}, {}},
        // Register 47 bit 15, the last alarm bit, has no entry either.
        ListingCase{"TheLastBitWithoutAnEntry", {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x8000}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlarmPageTest, AnUnchangedImageRewritesNothing) {
  Alarms({A1});
  const std::string time = Cell(0, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Alarms({A1});
  EXPECT_EQ(Cell(0, 2), time);
}

TEST_F(AlarmPageTest, WithoutAChangeFlagTheRefreshDoesNothing) {
  page->m_alarmImage.Store(0, Words{A1});
  page->RefreshList();
  EXPECT_EQ(Rows(), 0);
}

// A manual link that failed or ended: every alarm raised when data come back is listed again
// with the time it is seen, and the rows of alarms that fell meanwhile go.
TEST_F(AlarmPageTest, AfterTheAlarmStateIsClearedEveryRaisedAlarmIsListedAnew) {
  Alarms({A1 | A2});
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"1:Grid overvoltage", "2:Grid undervoltage"}));
  const std::string firstSeen = Cell(1, 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));

  page->ClearAlarmState();
  EXPECT_TRUE(page->m_alarmPrev.Snapshot() == Alarm::WordImage::Array{});
  page->RefreshList();  // no data yet: the screen keeps what it shows
  EXPECT_EQ(ListedNames().size(), 2u);

  Alarms({A2 | A3});
  EXPECT_EQ(ListedNames(),
            (std::vector<std::string>{"2:Grid undervoltage", "3:Grid overfrequency"}));
  EXPECT_GT(Cell(0, 2), firstSeen);
}

TEST_F(AlarmPageTest, AfterTheAlarmStateIsClearedAQuietConverterEmptiesTheAlarmRows) {
  Alarms({A1});
  page->ClearAlarmState();
  Alarms({0});
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(AlarmPageTest, WithoutAPointTableNothingIsNamedAndOnlyCodeZeroIsListed) {
  Open("");  // a file without sections
  States({1u << 1, 0});
  EXPECT_EQ(Cell(0, 3), "");
  Alarms({1u | A1});
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"0:"});
}

// The poll stores new images at any moment, also between a refresh's look at the image and
// its record of what it processed. Whatever the interleaving, once the stores end, one more
// refresh lists exactly the alarms of the last image.
TEST_F(AlarmPageTest, NoEdgeIsLostWhileThePollStoresDuringARefresh) {
  std::atomic<bool> storing{true};
  std::thread poll([&] {
    std::uint16_t word = 0;
    for (int i = 0; i < 4000; ++i) {
      word = static_cast<std::uint16_t>((word * 5 + 3) & 0x000E);  // alarms 1 to 3 come and go
      page->m_alarmImage.Store(0, Words{word});
      page->m_bAlarmChanged.store(1);
    }
    storing.store(false);
  });
  while (storing.load()) page->RefreshList();
  poll.join();
  page->RefreshList();

  const std::uint16_t last = page->m_alarmImage.At(0);
  std::vector<std::string> expected;
  const char* names[] = {"", "1:Grid overvoltage", "2:Grid undervoltage", "3:Grid overfrequency"};
  for (int code = 1; code <= 3; ++code) {
    if ((last >> code) & 1u) expected.push_back(names[code]);
  }
  std::vector<std::string> listed = ListedNames();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

}  // namespace
