// The mouse wheel over a control whose value it changes (a combo box, editable or not, and the
// tab bar): only a control with the keyboard focus takes it. Over any other the wheel makes no
// selection and gives no focus; it scrolls the page under the pointer instead.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <ostream>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using qt_test::Pump;

constexpr int kTab = 1000;
constexpr int kBaud = 1026;      // the main window's, editable
constexpr int kMode = 1099;      // the page's, a plain list
constexpr int kEditable = 1200;  // the page's, editable, at the page's bottom
constexpr int kPageEdit = 1011;

struct WheelCase {
  const char* name;
  bool onPage;
  int id;
};

void PrintTo(const WheelCase& c, std::ostream* os) {
  *os << c.name;
}

class QtWheelTest : public ::testing::TestWithParam<WheelCase>,
                    protected ui_test::DialogPair<QtBackend> {
 protected:
  void SetUp() override {
    // Each control has an item on either side of its selection, so a notch either way would
    // change it.
    for (const char* caption : {"PCS_Information ", "Status Alarm ", "PCS_Control_Regulation "}) {
      main->TabInsert(kTab, main->TabCount(kTab), caption);
    }
    main->TabSetSel(kTab, 1);
    main->ComboSetSel(kBaud, 1);
    page->ComboSetSel(kMode, 1);
    for (const char* item : {"A", "B", "C"}) page->ComboAdd(kEditable, item);
    page->ComboSetSel(kEditable, 1);
    // In the tab control below its bar, and lower than its controls: the page scrolls.
    const Rect tab = main->ControlRect(kTab);
    page->MoveWindow({tab.left + 2, tab.top + 26, tab.right - 2, tab.top + 226});
    ASSERT_TRUE(qt_test::ShowActive(QtOf(*main).Widget()));
    QtOf(*main).Sync();
    QtOf(*page).Sync();
    ASSERT_GT(Bar()->maximum(), 0);
    mainHandler.Clear();
    pageHandler.Clear();
  }

  static QtWindow& QtOf(Window& window) { return static_cast<QtWindow&>(window); }
  Window& Of(const WheelCase& c) { return c.onPage ? *page : *main; }
  ui_test::RecordingHandler& HandlerOf(const WheelCase& c) {
    return c.onPage ? pageHandler : mainHandler;
  }
  // What the wheel reaches: for the tab control, its bar.
  QWidget* Control(const WheelCase& c) {
    QWidget* w = QtOf(Of(c)).ControlWidget(c.id);
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs->tabBar();
    return w;
  }
  int Selected(const WheelCase& c) {
    return c.id == kTab ? main->TabGetSel(kTab) : Of(c).ComboGetSel(c.id);
  }
  int Shown(const WheelCase& c) {
    if (auto* bar = qobject_cast<QTabBar*>(Control(c))) return bar->currentIndex();
    return static_cast<QComboBox*>(Control(c))->currentIndex();
  }
  std::size_t Selections(const WheelCase& c) {
    std::size_t n = 0;
    for (const auto& e : HandlerOf(c).Events()) {
      n += e.what == "command" && e.id == c.id && e.code == Notify::SelChange;
    }
    return n;
  }
  QScrollArea* Area() {
    return qobject_cast<QScrollArea*>(QtOf(*page).Widget()->parentWidget()->parentWidget());
  }
  QScrollBar* Bar() { return Area()->verticalScrollBar(); }
  // Scrolls the page as little as it takes for `c`'s control to be seen whole.
  void InView(const WheelCase& c) {
    if (c.onPage) qt_test::ScrollIntoView(Area(), Control(c));
    Pump([] { return false; }, std::chrono::milliseconds(20));
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Pump([&] { return QApplication::focusWidget() == w; }));
  }
};

TEST_P(QtWheelTest, WithoutTheFocusANotchChoosesNothingAndScrollsThePage) {
  const WheelCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Focus(QtOf(*page).ControlWidget(kPageEdit)));
  InView(c);
  // Towards where the page can still go.
  const int from = Bar()->value();
  const int notch = from < Bar()->maximum() ? -1 : 1;
  qt_test::Wheel(Control(c), notch);
  Pump([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(Selections(c), 0u);
  EXPECT_EQ(Selected(c), 1);
  EXPECT_EQ(Shown(c), 1);
  EXPECT_EQ(QApplication::focusWidget(), QtOf(*page).ControlWidget(kPageEdit));
  if (c.onPage) {
    EXPECT_EQ(Bar()->value() > from, notch < 0) << "from " << from << " to " << Bar()->value();
    EXPECT_NE(Bar()->value(), from);
  }
}

TEST_P(QtWheelTest, WithTheFocusANotchChoosesTheNextItem) {
  const WheelCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Focus(Control(c)));
  InView(c);
  const int from = Bar()->value();
  qt_test::Wheel(Control(c), -1);
  ASSERT_TRUE(Pump([&] { return Selections(c) == 1; }));
  EXPECT_EQ(HandlerOf(c).Events().back().item, 2);
  EXPECT_EQ(Selected(c), 2);
  EXPECT_EQ(Shown(c), 2);
  // The control took the notch: the page stays where it was.
  EXPECT_EQ(Bar()->value(), from);
}

INSTANTIATE_TEST_SUITE_P(Controls, QtWheelTest,
                         ::testing::Values(WheelCase{"EditableComboOfTheMainWindow", false, kBaud},
                                           WheelCase{"TabBar", false, kTab},
                                           WheelCase{"ComboOfThePage", true, kMode},
                                           WheelCase{"EditableComboOfThePage", true, kEditable}),
                         [](const ::testing::TestParamInfo<WheelCase>& info) {
                           return info.param.name;
                         });

// Taking the wheel's focus away from a combo box leaves it the click's: a click opens its list
// and gives it the focus, and the wheel then chooses.
TEST(QtWheelClickTest, AClickStillOpensTheListOfAComboWithoutTheFocus) {
  ui_test::DialogPair<QtBackend> pair;
  pair.page->ComboSetSel(kMode, 0);
  QWidget* root = static_cast<QtWindow&>(*pair.main).Widget();
  ASSERT_TRUE(qt_test::ShowActive(root));
  static_cast<QtWindow&>(*pair.page).Sync();
  auto* combo = static_cast<QComboBox*>(static_cast<QtWindow&>(*pair.page).ControlWidget(kMode));
  ASSERT_NE(QApplication::focusWidget(), combo);
  qt_test::Click(combo);
  ASSERT_TRUE(Pump([&] { return combo->view()->isVisible(); }));
  qt_test::Press(Qt::Key_Escape);
  ASSERT_TRUE(Pump([&] { return !combo->view()->isVisible(); }));
  EXPECT_EQ(QApplication::focusWidget(), combo);
  qt_test::Wheel(combo, -1);
  EXPECT_EQ(pair.page->ComboGetSel(kMode), 1);
}

}  // namespace
