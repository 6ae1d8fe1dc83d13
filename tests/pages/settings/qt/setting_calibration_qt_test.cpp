// The settings page's reference calibration at the keyboard and the mouse of the real window
// (Qt, off screen) against a simulated converter: text typed into "参考校准", whether or not it
// is an item's and whether or not Enter follows, chooses no quantity, so the calibration
// buttons write nothing and say so; a choice from the list calibrates that quantity.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/main_dialog_qt_fixture.h"
#include "res/setting_page_template.h"

namespace {

using app_qt_test::QtMainDialogTest;
using namespace std::chrono_literals;
using qt_test::Press;
namespace md = res::main_dialog;
namespace sp = res::setting_page;

// Types `text` one key after the other into the focused widget, each key carrying its
// character, as a keyboard (or an input method) gives Chinese text too.
void TypeText(const QString& text) {
  for (const QChar c : text) {
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                        Qt::NoModifier);
  }
}

const QString kChooseQuantity = QString::fromUtf8("请先选择校准项！");

class SettingCalibrationQtTest : public QtMainDialogTest {
 protected:
  // Connected over TCP, on "PCS_Set " with every group open and the page's copy of the
  // coefficients read back from the converter.
  void ConnectWithFullAccess() {
    ASSERT_NO_FATAL_FAILURE(Open());
    Setting& setting = dlg->m_setting;
    // A whole refresh cycle of the page in a fraction of a second.
    setting.SetRefreshPeriod(20ms);
    main->SetAddress(md::kAddress, 0x7F000001);
    qt_test::Click(Widget(*main, md::kTcpButton));
    ASSERT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 1; }));
    ClickTab(3);
    page = &setting.Wnd();
    QWidget* password = Widget(*page, sp::kPasswordButton);
    ASSERT_TRUE(WaitFor([&] { return password->isVisible() && password->isEnabled(); }));
    qt_test::Click(password);
    ASSERT_TRUE(
        WaitFor([&] { return QApplication::focusWidget() == Widget(*page, sp::kPassword); }));
    TypeText("58314790");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Widget(*page, sp::kConfirmCalibration)->isVisible(); }));
    // A hundred quick passes of the refresh would end the unlock within seconds.
    setting.m_unlockCounter.store(-1);
    ASSERT_TRUE(WaitFor([&] { return CoefficientsWereRead() && setting.m_slot.IsIdle(); }));
    combo = Widget<QComboBox>(*page, sp::kReference);
  }

  bool CoefficientsWereRead() {
    for (const sim::RequestRecord& r : converter.Log().Records()) {
      if (r.function == 3 && r.start == 948 && r.count == 20) return true;
    }
    return false;
  }

  // The window takes the keys again once a box has gone (the engineer clicks into it).
  void BackInTheWindow() {
    QWidget* window = Root(*main)->window();
    if (!window->isActiveWindow()) window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); }));
  }

  // Clicks into the box's edit part, selects its text and types `text` over it.
  void TypeIntoTheBox(const char* text) {
    ASSERT_NO_FATAL_FAILURE(BackInTheWindow());
    qt_test::Click(combo->lineEdit());
    // The box takes the focus and hands the keys to its edit part.
    ASSERT_EQ(QApplication::focusWidget(), combo);
    Press(Qt::Key_A, Qt::ControlModifier);
    TypeText(QString::fromUtf8(text));
  }

  // Clicks into "实际测量值:", types `actual` over its text and clicks `button`.
  void PressWithActual(const char* actual, int button) {
    ASSERT_NO_FATAL_FAILURE(BackInTheWindow());
    QLineEdit* edit = Widget<QLineEdit>(*page, sp::kActual);
    qt_test::Click(edit);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    Press(Qt::Key_A, Qt::ControlModifier);
    TypeText(actual);
    qt_test::Click(Widget(*page, button));
  }

  // Chooses item `k` from the box's list with the mouse.
  void ChooseFromTheList(int k) {
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualRect(list->model()->index(k, 0)).center());
    ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); }));
  }

  ui::Window* page = nullptr;
  QComboBox* combo = nullptr;
};

TEST_F(SettingCalibrationQtTest, TypedTextChoosesNoQuantityToCalibrate) {
  converter.Registers().Set(143, 1500);  // "直流电流" reads 150.0 A
  ASSERT_NO_FATAL_FAILURE(ConnectWithFullAccess());
  // "A相电网电压" is chosen, and its reading shown.
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "4002"; }));
  converter.Log().Clear();
  qt_test::BoxAnswerer engineer;

  struct Case {
    const char* typed;
    bool enter;
  };
  const Case cases[] = {{"xyz", false}, {"直流电流", true}, {"zz", true}};
  int boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_NO_FATAL_FAILURE(TypeIntoTheBox(c.typed));
    if (c.enter) Press(Qt::Key_Return);
    for (const int button : {sp::kConfirmCalibration, sp::kResetCalibration}) {
      ASSERT_NO_FATAL_FAILURE(PressWithActual("4100", button));
      ASSERT_TRUE(WaitFor([&] { return engineer.Texts().size() > boxes; }));
      EXPECT_EQ(engineer.Texts().at(boxes++), kChooseQuantity);
    }
    // The engineer's text stays in the box.
    EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.typed));
  }
  qt_test::Pump([] { return false; }, 300ms);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(engineer.Texts().size(), boxes);

  // Chosen from the list, "直流电流" is calibrated.
  ASSERT_NO_FATAL_FAILURE(ChooseFromTheList(9));
  ASSERT_TRUE(WaitFor([&] { return page->GetText(sp::kShown) == "1500"; }));
  ASSERT_NO_FATAL_FAILURE(PressWithActual("1530", sp::kConfirmCalibration));
  ASSERT_TRUE(WaitFor([&] { return !Writes().empty() && engineer.Texts().size() > boxes; }));
  EXPECT_EQ(Writes(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{966, 1020}}));
  EXPECT_EQ(engineer.Texts().back(), QString::fromUtf8("参数下设成功"));
}

}  // namespace
