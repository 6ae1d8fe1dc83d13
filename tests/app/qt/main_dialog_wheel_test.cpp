// The mouse wheel over the combo boxes of the real window (Qt, off screen) against a simulated
// converter, on a window as low as a laptop's screen leaves it: a notch over a box that the
// engineer has not clicked or tabbed into chooses nothing, writes nothing and scrolls the page;
// in a box with the keyboard focus it chooses the next item, which a settings box writes at once.

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <optional>
#include <ostream>
#include <string>

#include "main_dialog_qt_fixture.h"
#include "res/regulation_page_template.h"
#include "res/setting_page_template.h"

namespace app_qt_test {
namespace {

namespace rp = res::regulation_page;
namespace sp = res::setting_page;

enum class Owner { Main, Regulation, Setting };

struct WheelCase {
  const char* name;
  Owner owner;
  int id;
  std::optional<std::uint16_t> reg;  // the register a choice writes
  const char* written;               // the box that reports the write; nullptr: none
  int from;                          // the selection before the wheel
  bool scrolls;                      // its page scrolls on this window
};

void PrintTo(const WheelCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr const char* kWritten = "参数下设成功";

class WheelTest : public QtMainDialogTest, public ::testing::WithParamInterface<WheelCase> {
 protected:
  ui::Window& WindowOf(Owner owner) {
    switch (owner) {
      case Owner::Regulation:
        return dlg->m_regulation.Wnd();
      case Owner::Setting:
        return dlg->m_setting.Wnd();
      case Owner::Main:
        break;
    }
    return *main;
  }
  static int TabOf(Owner owner) { return owner == Owner::Regulation ? 2 : 3; }

  // Connected, the settings unlocked, on the page of `c`'s box, with the box showing `c.from`.
  void ShowTheBox(const WheelCase& c) {
    // The converter holds the first item of every box that shows what it holds.
    if (c.reg) converter.Registers().Set(*c.reg, 0);
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(ConnectUnlocked());
    // Serial devices to choose from, whatever this machine has.
    if (c.id == md::kComPort && c.owner == Owner::Main) {
      for (const char* port : {"/dev/ttyS8", "/dev/ttyS9"}) main->ComboAdd(md::kComPort, port);
      main->ComboSetSel(md::kComPort, 0);
    }
    Root(*main)->resize(Root(*main)->width(), 480);
    ClickTab(TabOf(c.owner));
    page = &WindowOf(c.owner);
    combo = Widget<QComboBox>(*page, c.id);
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(WaitFor([&] {
      return combo->isVisible() && combo->isEnabled() && page->ComboGetSel(c.id) == c.from &&
             combo->currentIndex() == c.from;
    }));
    area = ScrollAreaOf(combo);
    ASSERT_EQ(area != nullptr && area->verticalScrollBar()->maximum() > 0, c.scrolls);
  }

  // Scrolls the page as little as it takes for the box to be seen whole.
  void BoxInView() {
    if (area == nullptr) return;
    qt_test::ScrollIntoView(area, combo);
    WaitFor([] { return false; }, 20ms);
  }
  int PagePosition() { return area != nullptr ? area->verticalScrollBar()->value() : 0; }

  ui::Window* page = nullptr;
  QComboBox* combo = nullptr;
  QScrollArea* area = nullptr;
};

TEST_P(WheelTest, ANotchChoosesOnlyInTheBoxWithTheFocusAndElseScrollsThePage) {
  const WheelCase& c = GetParam();
  qt_test::BoxAnswerer engineer;
  ASSERT_NO_FATAL_FAILURE(ShowTheBox(c));
  // The tab's caption has the focus since its click.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, combo);
  const std::size_t writesBefore = Writes().size();

  BoxInView();
  const int from = PagePosition();
  ASSERT_TRUE(!c.scrolls || from < area->verticalScrollBar()->maximum());
  qt_test::Wheel(combo, -1);
  WaitFor([] { return false; }, 20ms);
  EXPECT_EQ(page->ComboGetSel(c.id), c.from);
  EXPECT_EQ(combo->currentIndex(), c.from);
  EXPECT_EQ(QApplication::focusWidget(), focus);
  if (c.scrolls) {
    EXPECT_GT(PagePosition(), from);
  }

  // The engineer clicks into the box: now the wheel chooses.
  BoxInView();
  qt_test::Click(combo);
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == combo; }));
  const int at = PagePosition();
  qt_test::Wheel(combo, -1);
  ASSERT_TRUE(WaitFor([&] { return page->ComboGetSel(c.id) == c.from + 1; }));
  EXPECT_EQ(combo->currentIndex(), c.from + 1);
  EXPECT_EQ(PagePosition(), at);
  if (c.reg) {
    // The choice and nothing before it reached the converter.
    ASSERT_TRUE(WaitFor([&] { return Writes().size() > writesBefore; }));
    if (c.written != nullptr) {
      ASSERT_TRUE(WaitFor([&] { return !engineer.Texts().empty(); }));
      EXPECT_EQ(engineer.Texts(), QStringList{QString::fromUtf8(c.written)});
    }
    const auto writes = Writes();
    EXPECT_EQ(std::vector(writes.begin() + static_cast<std::ptrdiff_t>(writesBefore), writes.end()),
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{*c.reg, 1}}));
  } else {
    EXPECT_EQ(Writes().size(), writesBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, WheelTest,
    ::testing::Values(
        WheelCase{"ComPort", Owner::Main, md::kComPort, std::nullopt, nullptr, 0, false},
        WheelCase{"Baud", Owner::Main, md::kBaud, std::nullopt, nullptr, 1, false},
        WheelCase{"ActiveMode", Owner::Regulation, rp::kActiveMode, 794, nullptr, 0, false},
        WheelCase{"ReactiveMode", Owner::Regulation, rp::kReactiveMode, 792, nullptr, 0, false},
        WheelCase{"VoltageLevel", Owner::Setting, sp::kVoltageLevel, 748, kWritten, 0, true},
        WheelCase{"VoltageSystem", Owner::Setting, sp::kVoltageSystem, 750, kWritten, 0, true},
        WheelCase{"Interface", Owner::Setting, sp::kInterface, 325, kWritten, 0, true},
        WheelCase{"Frequency", Owner::Setting, sp::kFrequency, 749, kWritten, 0, true},
        WheelCase{"DefaultGridMode", Owner::Setting, sp::kDefaultGridMode, 331, kWritten, 0, true},
        WheelCase{"OffGridParallel", Owner::Setting, sp::kOffGridParallel, 756, kWritten, 0, true},
        WheelCase{"GridCode", Owner::Setting, sp::kGridCode, 800, kWritten, 0, true},
        WheelCase{"InputIo", Owner::Setting, sp::kInputIo, 328, kWritten, 0, true},
        WheelCase{"BmsProtocol", Owner::Setting, sp::kBmsProtocol, 330, kWritten, 0, true},
        WheelCase{"Model", Owner::Setting, sp::kModel, 755, kWritten, 0, true},
        WheelCase{"DcSoftStart", Owner::Setting, sp::kDcSoftStart, 757, kWritten, 0, true},
        WheelCase{"BatteryParameter", Owner::Setting, sp::kBatteryParam, std::nullopt, nullptr, 0,
                  true},
        WheelCase{"ReferenceQuantity", Owner::Setting, sp::kReference, std::nullopt, nullptr, 0,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_qt_test
