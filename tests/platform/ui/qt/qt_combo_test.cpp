// An editable combo box of the Qt backend: only the engineer's choice of an item is a selection;
// text typed into its edit part is an edit, also when it equals an item and Enter is pressed or
// the focus leaves.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <ostream>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using qt_test::Press;
using qt_test::Pump;

constexpr int kBaud = 1026;  // editable: "9600", "19200", "115200"

class QtComboTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  void SetUp() override {
    main->ComboSetSel(kBaud, 1);
    ASSERT_TRUE(qt_test::ShowActive(Root()));
    static_cast<QtWindow&>(*main).Sync();
  }

  QWidget* Root() { return static_cast<QtWindow&>(*main).Widget(); }
  QComboBox* Combo() {
    return static_cast<QComboBox*>(static_cast<QtWindow&>(*main).ControlWidget(kBaud));
  }
  std::size_t Selections() {
    std::size_t n = 0;
    for (const auto& e : mainHandler.Events()) {
      n += e.what == "command" && e.id == kBaud && e.code == Notify::SelChange;
    }
    return n;
  }
  // The engineer clicks into the box's edit, selects its text and types over it.
  void TypeOver(const QString& text) {
    qt_test::Click(Combo());
    ASSERT_EQ(QApplication::focusWidget(), Combo());
    Press(Qt::Key_A, Qt::ControlModifier);
    qt_test::Type(text);
  }
};

struct TypedCase {
  const char* name;
  const char* text;
  bool enter;  // Enter before the focus leaves
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << c.name;
}

class QtComboTypedTest : public QtComboTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(QtComboTypedTest, TypedTextIsNoSelection) {
  const TypedCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(TypeOver(c.text));
  if (c.enter) Press(Qt::Key_Return);
  // The focus leaves the box for another control.
  qt_test::Click(static_cast<QtWindow&>(*page).ControlWidget(1011));
  ASSERT_NE(QApplication::focusWidget(), Combo());
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(Selections(), 0u);
  EXPECT_EQ(main->GetText(kBaud), c.text);
  EXPECT_EQ(main->ComboGetSel(kBaud), -1);
  EXPECT_EQ(Combo()->currentText(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, QtComboTypedTest,
                         ::testing::Values(TypedCase{"AnItemsTextThenEnter", "115200", true},
                                           TypedCase{"AnItemsTextThenLeave", "9600", false},
                                           TypedCase{"OtherTextThenEnter", "57600", true}),
                         [](const ::testing::TestParamInfo<TypedCase>& info) {
                           return info.param.name;
                         });

TEST_F(QtComboTest, AnItemChosenWithTheKeysOrFromTheListIsASelection) {
  qt_test::Click(Combo());
  Press(Qt::Key_Down);
  EXPECT_EQ(Selections(), 1u);
  EXPECT_EQ(main->ComboGetSel(kBaud), 2);
  EXPECT_EQ(main->GetText(kBaud), "115200");

  // After typed text, a choice from the list counts again.
  ASSERT_NO_FATAL_FAILURE(TypeOver("96"));
  Combo()->showPopup();
  QAbstractItemView* list = Combo()->view();
  ASSERT_TRUE(Pump([&] { return list->isVisible(); }));
  const QRect item = list->visualRect(list->model()->index(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  ASSERT_TRUE(Pump([&] { return Selections() == 2; }));
  EXPECT_EQ(main->ComboGetSel(kBaud), 0);
  EXPECT_EQ(main->GetText(kBaud), "9600");
  EXPECT_EQ(mainHandler.Events().back().item, 0);
}

}  // namespace
