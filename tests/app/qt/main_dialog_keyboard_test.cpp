// The engineer's first minutes at the keyboard of the real window (Qt, off screen) against a
// simulated converter: an address typed into "PCS IP:" and Enter connect; a click on one of its
// dots puts the keyboard into it, away from the control that had it; on "PCS_Set " the digits of
// a code go into the password edit and never into the address, also when what holds the focus is
// hidden; typed text in a combo box writes nothing.

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <ostream>
#include <string>

#include "main_dialog_qt_fixture.h"
#include "platform/ui/qt/qt_widgets.h"
#include "res/setting_page_template.h"

namespace app_qt_test {
namespace {

using qt_test::Press;
using qt_test::Type;
namespace sp = res::setting_page;

constexpr std::uint32_t kLoopback = 0x7F000001;

class MainDialogKeyboardTest : public QtMainDialogTest {
 protected:
  std::uint32_t Address() {
    std::uint32_t address = 0;
    main->GetAddress(md::kAddress, &address);
    return address;
  }
  QLineEdit* AddressField(int index) {
    return Widget(*main, md::kAddress)->findChildren<QLineEdit*>().at(index);
  }
  bool FocusInAddress() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && Widget(*main, md::kAddress)->isAncestorOf(focus);
  }

  // Clicks into "PCS IP:", selects the first field's text, types the address and presses Enter.
  void TypeAddressAndEnter(const char* address) {
    qt_test::Click(AddressField(0));
    Press(Qt::Key_A, Qt::ControlModifier);
    Type(address);
    Press(Qt::Key_Return);
  }

  // A click on the middle of one of the separator dots of "PCS IP:" (0: the first).
  void ClickDot(int dot) {
    qt_test::ClickThroughWindow(Widget(*main, md::kAddress)->findChildren<QLabel*>().at(dot));
  }

  // Connected over TCP by the keyboard, with the settings page's tab clicked.
  void ConnectOnTheSettingsPage() {
    ASSERT_NO_FATAL_FAILURE(Open());
    // A whole refresh cycle of the page in a fraction of a second.
    dlg->m_setting.SetRefreshPeriod(20ms);
    ASSERT_NO_FATAL_FAILURE(TypeAddressAndEnter("127.0.0.1"));
    ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
    ASSERT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 1; }));
    ClickTab(3);
    page = &dlg->m_setting.Wnd();
    ASSERT_TRUE(WaitFor([&] { return Root(*page)->isVisible(); }));
  }

  // Presses "Password" and types `code` and Enter where the focus is then.
  void EnterCode(const char* code) {
    QWidget* button = Widget(*page, sp::kPasswordButton);
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
    qt_test::Click(button);
    ASSERT_TRUE(
        WaitFor([&] { return QApplication::focusWidget() == Widget(*page, sp::kPassword); }));
    Type(code);
    Press(Qt::Key_Return);
  }

  // The link is as the engineer left it: up, to the same converter, over one connection.
  void ExpectTheLinkUp() {
    EXPECT_EQ(Address(), kLoopback);
    EXPECT_FALSE(FocusInAddress());
    EXPECT_EQ(dlg->m_tcpConnected.load(), 1);
    EXPECT_EQ(converter.OpenTcpConnections(), 1);
    EXPECT_EQ(converter.AcceptedTcpConnections(), 1);
  }

  ui::Window* page = nullptr;
};

TEST_F(MainDialogKeyboardTest, AnAddressTypedIntoPcsIpAndEnterConnect) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(TypeAddressAndEnter("127.0.0.1"));
  EXPECT_EQ(Address(), kLoopback);
  EXPECT_EQ(dlg->m_tcpConnected.load(), 1);
  EXPECT_EQ(main->GetText(md::kTcpButton), "Disconnect");
  EXPECT_TRUE(WaitFor([&] { return converter.AcceptedTcpConnections() == 1; }));
}

struct DotCase {
  const char* name;
  int dot;
  std::uint32_t read;  // after "10.1.2.3" typed over 127.0.0.1
};

void PrintTo(const DotCase& c, std::ostream* os) {
  *os << c.name;
}

class AddressDotTest : public MainDialogKeyboardTest,
                       public ::testing::WithParamInterface<DotCase> {};

// The keyboard is still in the last field when the engineer clicks a dot to type anew.
TEST_P(AddressDotTest, AnAddressTypedAfterAClickOnADotStartsInTheFieldBeforeIt) {
  const DotCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  qt_test::Click(AddressField(0));
  Press(Qt::Key_A, Qt::ControlModifier);
  Type("127.0.0.1");
  ASSERT_EQ(QApplication::focusWidget(), AddressField(3));
  ClickDot(c.dot);
  EXPECT_EQ(QApplication::focusWidget(), AddressField(c.dot));
  Type("10.1.2.3");
  EXPECT_EQ(Address(), c.read);
}

INSTANTIATE_TEST_SUITE_P(Dots, AddressDotTest,
                         ::testing::Values(DotCase{"First", 0, 0x0A010203},   // 10.1.2.3
                                           DotCase{"Second", 1, 0x7F0A0117},  // 127.10.1.23
                                           DotCase{"Third", 2, 0x7F000A7B}),  // 127.0.10.123
                         [](const ::testing::TestParamInfo<DotCase>& info) {
                           return info.param.name;
                         });

struct HolderCase {
  const char* name;
  bool settingsPage;  // the holder is "PCS_Set "'s voltage level, else the COM box
};

void PrintTo(const HolderCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyboardHolderTest : public MainDialogKeyboardTest,
                           public ::testing::WithParamInterface<HolderCase> {};

TEST_P(KeyboardHolderTest, AClickOnADotTakesTheKeyboardFromTheEditableCombo) {
  const HolderCase& c = GetParam();
  QComboBox* holder = nullptr;
  if (c.settingsPage) {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheSettingsPage());
    dlg->m_setting.ShowSettingsGroup(true);
    holder = Widget<QComboBox>(*page, sp::kVoltageLevel);
    // The refresh shows the converter's "400V".
    ASSERT_TRUE(WaitFor([&] { return holder->isVisible() && holder->currentText() == "400V"; }));
  } else {
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const char* port : {"/dev/ttyS8", "/dev/ttyS9"}) main->ComboAdd(md::kComPort, port);
    main->ComboSetSel(md::kComPort, 0);
    holder = Widget<QComboBox>(*main, md::kComPort);
    ASSERT_TRUE(WaitFor([&] { return holder->currentText() == "/dev/ttyS8"; }));
  }
  const QString held = holder->currentText();
  qt_test::Click(holder);
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == holder; }));

  ClickDot(0);
  Type("10.1.2.3");
  EXPECT_EQ(Address(), 0x0A010203u);
  EXPECT_EQ(holder->currentText(), held);
}

INSTANTIATE_TEST_SUITE_P(Holders, KeyboardHolderTest,
                         ::testing::Values(HolderCase{"ComBox", false},
                                           HolderCase{"PcsSetCombo", true}),
                         [](const ::testing::TestParamInfo<HolderCase>& info) {
                           return info.param.name;
                         });

struct CodeCase {
  const char* name;
  const char* code;
  const char* box;  // nullptr: none
  bool settingsShown;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << c.name;
}

class PasswordKeysTest : public MainDialogKeyboardTest,
                         public ::testing::WithParamInterface<CodeCase> {};

TEST_P(PasswordKeysTest, TheCodeGoesIntoThePasswordEditAndTheLinkStaysUp) {
  const CodeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ConnectOnTheSettingsPage());
  qt_test::BoxAnswerer engineer;
  ASSERT_NO_FATAL_FAILURE(EnterCode(c.code));
  // The page's pause after the check, and its move of the focus.
  qt_test::Pump([] { return false; }, 1200ms);
  EXPECT_EQ(page->GetText(sp::kPassword), "");
  EXPECT_EQ(page->IsVisible(sp::kVoltageLevel), c.settingsShown);
  const QStringList boxes =
      c.box != nullptr ? QStringList{QString::fromUtf8(c.box)} : QStringList{};
  EXPECT_EQ(engineer.Texts(), boxes);
  ExpectTheLinkUp();
}

INSTANTIATE_TEST_SUITE_P(Codes, PasswordKeysTest,
                         ::testing::Values(CodeCase{"NoCode", "1234", "Password Error!", false},
                                           CodeCase{"SettingsCode", "KT80461937", nullptr, true}),
                         [](const ::testing::TestParamInfo<CodeCase>& info) {
                           return info.param.name;
                         });

TEST_F(MainDialogKeyboardTest, AGroupHiddenUnderTheFocusLeavesTheAddressAlone) {
  ASSERT_NO_FATAL_FAILURE(ConnectOnTheSettingsPage());
  qt_test::BoxAnswerer engineer;
  ASSERT_NO_FATAL_FAILURE(EnterCode("DWNXB62"));
  ASSERT_TRUE(WaitFor([&] { return page->IsVisible(sp::kActivePower); }));
  QWidget* power = Widget(*page, sp::kActivePower);
  ASSERT_TRUE(WaitFor([&] { return power->isVisible(); }));
  qt_test::Click(power);
  ASSERT_EQ(QApplication::focusWidget(), power);
  // The command group goes while the engineer is in it, as under another code.
  dlg->m_setting.ShowCommandGroup(false);
  ASSERT_TRUE(WaitFor([&] { return !power->isVisible(); }));
  EXPECT_FALSE(FocusInAddress());
  EXPECT_TRUE(Root(*page)->isAncestorOf(QApplication::focusWidget()));
  Type("12");
  Press(Qt::Key_Return);
  qt_test::Pump([] { return false; }, 1200ms);
  ExpectTheLinkUp();
  EXPECT_TRUE(Writes().empty());
}

TEST_F(MainDialogKeyboardTest, TextTypedIntoAComboWritesNothingAndAChoiceWrites) {
  ASSERT_NO_FATAL_FAILURE(ConnectOnTheSettingsPage());
  qt_test::BoxAnswerer engineer;
  ASSERT_NO_FATAL_FAILURE(EnterCode("KT80461937"));
  auto* combo = Widget<QComboBox>(*page, sp::kVoltageLevel);
  // The refresh shows the converter's "400V".
  ASSERT_TRUE(WaitFor([&] { return combo->isVisible() && combo->currentText() == "400V"; }));
  qt_test::Click(combo);
  Press(Qt::Key_A, Qt::ControlModifier);
  Type("380V");
  Press(Qt::Key_Return);
  qt_test::Pump([] { return false; }, 1500ms);
  EXPECT_TRUE(Writes().empty());
  EXPECT_TRUE(engineer.Texts().isEmpty());

  // A choice from the list is a selection, and writes it.
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(list->model()->index(2, 0)).center());
  ASSERT_TRUE(WaitFor([&] { return !Writes().empty() && !engineer.Texts().isEmpty(); }));
  EXPECT_EQ(Writes(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{748, 2}}));
  EXPECT_EQ(engineer.Texts(), QStringList{QString::fromUtf8("参数下设成功")});
}

}  // namespace
}  // namespace app_qt_test
