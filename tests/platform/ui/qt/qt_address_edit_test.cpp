// The address control of the Qt backend under the engineer's keys, clicks and pastes, off screen:
// what it shows and what the window reads from it.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_widgets.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using qt_test::Click;
using qt_test::Press;
using qt_test::Type;

constexpr int kAddress = 1003;

std::uint32_t Address(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

class QtAddressEditTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qt_test::ShowActive(Root()));
    Show(Address(192, 168, 1, 11));
  }

  QWidget* Root() { return static_cast<QtWindow&>(*main).Widget(); }
  QtAddressEdit* Edit() {
    return static_cast<QtAddressEdit*>(static_cast<QtWindow&>(*main).ControlWidget(kAddress));
  }
  QLineEdit* Field(int index) { return Edit()->findChildren<QLineEdit*>().at(index); }
  QStringList Shown() {
    QStringList texts;
    for (int i = 0; i < 4; ++i) texts << Field(i)->text();
    return texts;
  }

  // The program shows `address`, as at start.
  void Show(std::uint32_t address) {
    main->SetAddress(kAddress, address);
    static_cast<QtWindow&>(*main).Sync();
  }

  std::uint32_t Read() {
    std::uint32_t address = 0;
    main->GetAddress(kAddress, &address);
    return address;
  }
};

TEST_F(QtAddressEditTest, AnAddressTypedAfterCtrlAInTheFirstFieldIsTheAddressRead) {
  Click(Field(0));
  Press(Qt::Key_A, Qt::ControlModifier);
  Type("127.0.0.1");
  EXPECT_EQ(Shown(), (QStringList{"127", "0", "0", "1"}));
  EXPECT_EQ(Read(), Address(127, 0, 0, 1));
  EXPECT_EQ(main->GetText(kAddress), "127.0.0.1");
  EXPECT_EQ(QApplication::focusWidget(), Field(3));
  // The window heard of every change as the engineer's.
  EXPECT_GT(mainHandler.Count("command"), 0u);
  EXPECT_EQ(mainHandler.Events().back().code, Notify::EditChange);
  EXPECT_EQ(mainHandler.Events().back().id, kAddress);
}

struct TypingCase {
  const char* name;
  std::uint32_t shown;  // before the engineer types
  int field;            // the field clicked into
  const char* keys;
  QStringList fields;  // shown afterwards (the focus has left the last field typed in)
  std::uint32_t read;
};

void PrintTo(const TypingCase& c, std::ostream* os) {
  *os << c.name;
}

class QtAddressTypingTest : public QtAddressEditTest,
                            public ::testing::WithParamInterface<TypingCase> {};

TEST_P(QtAddressTypingTest, TheFieldsFollowTheKeys) {
  const TypingCase& c = GetParam();
  Show(c.shown);
  Click(Field(c.field));
  Type(QString::fromLatin1(c.keys));
  // The engineer goes on to another control: the field typed in last is left too.
  static_cast<QtWindow&>(*page).ControlWidget(1011)->setFocus();
  EXPECT_EQ(Shown(), c.fields);
  EXPECT_EQ(Read(), c.read);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtAddressTypingTest,
    ::testing::Values(
        TypingCase{"OverAFullAddress",
                   Address(192, 168, 100, 200),
                   0,
                   "10.0.0.2",
                   {"10", "0", "0", "2"},
                   Address(10, 0, 0, 2)},
        // Each third digit moves on by itself, and the dot after it is not a second move.
        TypingCase{"ThreeDigitFields",
                   Address(1, 2, 3, 4),
                   0,
                   "172.016.005.222",
                   {"172", "16", "5", "222"},
                   Address(172, 16, 5, 222)},
        TypingCase{"LargerNumbersBecome255",
                   Address(1, 2, 3, 4),
                   0,
                   "300.256.999.300",
                   {"255", "255", "255", "255"},
                   Address(255, 255, 255, 255)},
        TypingCase{"LeadingZerosGoWhenTheFieldIsLeft",
                   Address(1, 2, 3, 4),
                   0,
                   "01.00.7.08",
                   {"1", "0", "7", "8"},
                   Address(1, 0, 7, 8)},
        // A dot in a field just entered, or a blank, moves nowhere; a blank as separator does.
        TypingCase{"BlanksSeparateToo",
                   Address(1, 2, 3, 4),
                   1,
                   ".9 8 7",
                   {"1", "9", "8", "7"},
                   Address(1, 9, 8, 7)},
        TypingCase{"NothingButDigits",
                   Address(10, 0, 0, 5),
                   3,
                   "x6-",
                   {"10", "0", "0", "6"},
                   Address(10, 0, 0, 6)}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return info.param.name; });

TEST_F(QtAddressEditTest, BackspaceAndLeftGoBackAcrossTheFieldsAndRightGoesOn) {
  Show(Address(1, 2, 3, 4));
  Click(Field(3));
  Press(Qt::Key_Backspace);  // the selected "4"
  Press(Qt::Key_Backspace);  // an empty field: back to the end of the third
  EXPECT_EQ(QApplication::focusWidget(), Field(2));
  Press(Qt::Key_Backspace);
  Type("9");
  EXPECT_EQ(Shown(), (QStringList{"1", "2", "9", ""}));
  EXPECT_EQ(main->GetText(kAddress), "1.2.9.");
  EXPECT_EQ(main->GetAddress(kAddress, nullptr), 3);

  Click(Field(1));
  Press(Qt::Key_Left);  // ends the selection at the field's start
  Press(Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), Field(0));
  Type("5");
  Press(Qt::Key_Right);  // at the end of the first field: on to the start of the second
  EXPECT_EQ(QApplication::focusWidget(), Field(1));
  Type("4");
  EXPECT_EQ(Shown(), (QStringList{"15", "42", "9", ""}));
  EXPECT_EQ(Read(), Address(15, 42, 9, 0));
}

TEST_F(QtAddressEditTest, AClickOrCtrlASelectsTheFieldsTextOnly) {
  Click(Field(1));
  EXPECT_EQ(QApplication::focusWidget(), Field(1));
  EXPECT_EQ(Field(1)->selectedText(), "168");
  Press(Qt::Key_End);
  Press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Field(1)->selectedText(), "168");
  EXPECT_FALSE(Field(0)->hasSelectedText());
  Type("7");
  EXPECT_EQ(Read(), Address(192, 7, 1, 11));
}

// A click on the control away from its fields: on a separator dot, or on the frame around them.
enum class Spot { OnDot, FrameAbove, FrameBelow, FrameLeft, FrameRight };
enum class Half { Left, Right };

struct BesideCase {
  const char* name;
  Spot spot;
  int dot;  // the dot on, above or below which the click lands
  Half half;
  int field;  // the nearest field, which takes the keyboard
};

void PrintTo(const BesideCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr int kServerAddress = 1205;  // the page's address control
constexpr int kPageEdit = 1011;

class QtAddressBesideTest : public QtAddressEditTest,
                            public ::testing::WithParamInterface<std::tuple<int, BesideCase>> {
 protected:
  void SetUp() override {
    QtAddressEditTest::SetUp();
    // In the tab control, as the program places its pages: not over the main window's controls.
    page->MoveWindow(main->ControlRect(1000).Deflated(2, 26, 2, 2));
    static_cast<QtWindow&>(*page).Sync();
  }

  static QPoint At(const QtAddressEdit* edit, const BesideCase& c) {
    const QRect dot = edit->findChildren<QLabel*>().at(c.dot)->geometry();
    const int x = c.half == Half::Left ? dot.left() : dot.right();
    switch (c.spot) {
      case Spot::OnDot:
        return {x, dot.center().y()};
      case Spot::FrameAbove:
        return {x, 0};
      case Spot::FrameBelow:
        return {x, edit->height() - 1};
      case Spot::FrameLeft:
        return {0, edit->height() / 2};
      case Spot::FrameRight:
        return {edit->width() - 1, edit->height() / 2};
    }
    return {};
  }
};

TEST_P(QtAddressBesideTest, TheKeyboardGoesToTheNearestFieldAndLeavesTheControlThatHadIt) {
  const auto& [id, c] = GetParam();
  Window& owner = id == kAddress ? *main : *page;
  auto* edit = static_cast<QtAddressEdit*>(static_cast<QtWindow&>(owner).ControlWidget(id));
  std::array<int, 4> fields = {192, 168, 10, 11};
  owner.SetAddress(id, Address(fields[0], fields[1], fields[2], fields[3]));
  page->SetText(kPageEdit, "42");
  static_cast<QtWindow&>(owner).Sync();
  static_cast<QtWindow&>(*page).Sync();
  QWidget* before = static_cast<QtWindow&>(*page).ControlWidget(kPageEdit);
  Click(before);
  ASSERT_EQ(QApplication::focusWidget(), before);

  qt_test::ClickThroughWindow(edit, At(edit, c));
  EXPECT_EQ(QApplication::focusWidget(), edit->findChildren<QLineEdit*>().at(c.field));
  // The field's whole text is selected, as after a click into it: the digit replaces it.
  Type("7");
  fields[c.field] = 7;
  std::uint32_t read = 0;
  owner.GetAddress(id, &read);
  EXPECT_EQ(read, Address(fields[0], fields[1], fields[2], fields[3]));
  EXPECT_EQ(page->GetText(kPageEdit), "42");
  EXPECT_EQ(static_cast<QLineEdit*>(before)->text(), "42");
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, QtAddressBesideTest,
    ::testing::Combine(
        ::testing::Values(kAddress, kServerAddress),
        ::testing::Values(BesideCase{"FirstDotLeftHalf", Spot::OnDot, 0, Half::Left, 0},
                          BesideCase{"FirstDotRightHalf", Spot::OnDot, 0, Half::Right, 1},
                          BesideCase{"SecondDotLeftHalf", Spot::OnDot, 1, Half::Left, 1},
                          BesideCase{"SecondDotRightHalf", Spot::OnDot, 1, Half::Right, 2},
                          BesideCase{"ThirdDotLeftHalf", Spot::OnDot, 2, Half::Left, 2},
                          BesideCase{"ThirdDotRightHalf", Spot::OnDot, 2, Half::Right, 3},
                          BesideCase{"FrameAboveTheFirstDot", Spot::FrameAbove, 0, Half::Right, 1},
                          BesideCase{"FrameBelowTheThirdDot", Spot::FrameBelow, 2, Half::Left, 2},
                          BesideCase{"FrameBeforeTheFirstField", Spot::FrameLeft, 0, Half::Left, 0},
                          BesideCase{"FrameAfterTheLastField", Spot::FrameRight, 0, Half::Left,
                                     3})),
    [](const ::testing::TestParamInfo<std::tuple<int, BesideCase>>& info) {
      return std::string(std::get<0>(info.param) == kAddress ? "Main" : "Page") +
             std::get<1>(info.param).name;
    });

TEST_F(QtAddressEditTest, AnAddressPastedIntoAnyFieldFillsTheFour) {
  QGuiApplication::clipboard()->setText(" 172.16.5.222\n");
  Click(Field(2));
  Press(QKeySequence::Paste);
  EXPECT_EQ(Shown(), (QStringList{"172", "16", "5", "222"}));
  EXPECT_EQ(Read(), Address(172, 16, 5, 222));
  EXPECT_EQ(mainHandler.Events().back().code, Notify::EditChange);

  // What is no address is no change.
  QGuiApplication::clipboard()->setText("converter 7");
  Click(Field(0));
  Press(QKeySequence::Paste);
  EXPECT_EQ(Read(), Address(172, 16, 5, 222));
  // Digits alone go into the field, as into any edit.
  QGuiApplication::clipboard()->setText("10");
  Press(QKeySequence::Paste);
  EXPECT_EQ(Read(), Address(10, 16, 5, 222));
}

TEST_F(QtAddressEditTest, TheProgramsAddressLeavesTheEngineersTypingAlone) {
  Click(Field(0));
  Type("01");
  // The state already reads 1; the field keeps what was typed until it is left.
  EXPECT_EQ(Read(), Address(1, 168, 1, 11));
  static_cast<QtWindow&>(*main).Sync();
  EXPECT_EQ(Field(0)->text(), "01");
  Show(Address(10, 0, 0, 1));
  EXPECT_EQ(Shown(), (QStringList{"10", "0", "0", "1"}));
}

}  // namespace
