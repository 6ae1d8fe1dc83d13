// Where the keyboard focus goes in the Qt backend when the control holding it is hidden or
// disabled: it stays on that control's page (its first control that takes the focus, or the page
// itself) and never falls to the main window's first control, the address.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <thread>
#include <vector>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using qt_test::Pump;

constexpr int kAddress = 1003;
constexpr std::uint32_t kShownAddress = 0xC0A8010B;  // 192.168.1.11

class QtFocusTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  void SetUp() override {
    main->SetAddress(kAddress, kShownAddress);
    ASSERT_TRUE(qt_test::ShowActive(Root(*main)));
  }

  static QWidget* Root(Window& window) { return static_cast<QtWindow&>(window).Widget(); }
  static QWidget* Control(Window& window, int id) {
    return static_cast<QtWindow&>(window).ControlWidget(id);
  }
  // The page's controls from `first` on, in the template's order.
  std::vector<int> PageControlsFrom(int first) {
    std::vector<int> ids;
    bool on = false;
    for (const ControlTemplate& c : ui_test::PageTemplate().controls) {
      on = on || c.id == first;
      if (on && c.id != kNoId) ids.push_back(c.id);
    }
    return ids;
  }
  // The page's edit holds the focus, as after the engineer's click.
  void FocusThePageEdit() {
    qt_test::Click(Control(*page, 1011));
    ASSERT_EQ(QApplication::focusWidget(), Control(*page, 1011));
  }
  void Sync() {
    static_cast<QtWindow&>(*page).Sync();
    static_cast<QtWindow&>(*main).Sync();
  }
  bool FocusInAddress() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && Control(*main, kAddress)->isAncestorOf(focus);
  }
  // Digits typed now change nothing of the address.
  void ExpectTypingLeavesTheAddress() {
    qt_test::Type("123");
    std::uint32_t address = 0;
    main->GetAddress(kAddress, &address);
    EXPECT_EQ(address, kShownAddress);
  }
};

TEST_F(QtFocusTest, AGroupHiddenUnderTheFocusLeavesItOnThePagesFirstControl) {
  ASSERT_NO_FATAL_FAILURE(FocusThePageEdit());
  // The edit and everything after it on the page.
  for (const int id : PageControlsFrom(1011)) page->Show(id, false);
  Sync();
  EXPECT_FALSE(FocusInAddress());
  EXPECT_EQ(QApplication::focusWidget(), Control(*page, 1001));
  ExpectTypingLeavesTheAddress();
}

TEST_F(QtFocusTest, APageDisabledUnderTheFocusKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(FocusThePageEdit());
  for (const int id : PageControlsFrom(1001)) page->Enable(id, false);
  Sync();
  EXPECT_FALSE(FocusInAddress());
  // No control of the page takes it: the page itself does.
  EXPECT_EQ(QApplication::focusWidget(), Root(*page));
  EXPECT_FALSE(backend.Focus().valid);
  ExpectTypingLeavesTheAddress();

  // Enabled again, the engineer clicks where they want to go on.
  for (const int id : PageControlsFrom(1001)) page->Enable(id, true);
  Sync();
  qt_test::Click(Control(*page, 1011));
  EXPECT_EQ(backend.Focus().id, 1011);
}

TEST_F(QtFocusTest, ABoxClosedOverAHiddenControlGivesTheFocusBackToThePage) {
  ASSERT_NO_FATAL_FAILURE(FocusThePageEdit());
  std::thread worker([&] { page->MessageBox("Password Error!", "Tolvane"); });
  ASSERT_TRUE(Pump([] { return qt_test::VisibleBox() != nullptr; }));
  // While the box is up, the program hides what held the focus.
  for (const int id : PageControlsFrom(1011)) page->Show(id, false);
  Sync();
  qt_test::VisibleBox()->button(QMessageBox::Ok)->click();
  worker.join();
  // The desktop gives the main window back its activation.
  ASSERT_TRUE(qt_test::ShowActive(Root(*main)));
  EXPECT_FALSE(FocusInAddress());
  EXPECT_EQ(QApplication::focusWidget(), Control(*page, 1001));
  ExpectTypingLeavesTheAddress();
}

TEST_F(QtFocusTest, AClickOnATabTakesTheFocusBeforeThePageGoes) {
  main->TabInsert(1000, 0, "PCS_Information ");
  main->TabInsert(1000, 1, "Status Alarm ");
  Sync();
  ASSERT_NO_FATAL_FAILURE(FocusThePageEdit());
  QTabBar* bar = static_cast<QTabWidget*>(Control(*main, 1000))->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
  EXPECT_EQ(QApplication::focusWidget(), bar);
  EXPECT_EQ(backend.Focus().id, 1000);
  page->ShowWindow(false);
  Sync();
  EXPECT_EQ(QApplication::focusWidget(), bar);
}

TEST_F(QtFocusTest, APageHiddenUnderTheFocusHandsItToTheMainWindowItself) {
  ASSERT_NO_FATAL_FAILURE(FocusThePageEdit());
  page->ShowWindow(false);
  Sync();
  EXPECT_EQ(QApplication::focusWidget(), Root(*main));
  ExpectTypingLeavesTheAddress();
}

}  // namespace
