// A converter that is gone never looks current, on any tab: however the link ends, the real
// window (Qt, off screen) draws no value, no device text, no state and no alarm of it at once,
// whichever tab is shown, and only a read over a link that is up brings them back. Against a
// simulated converter.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <initializer_list>
#include <ostream>
#include <string>

#include "main_dialog_qt_fixture.h"
#include "res/live_page_ids.h"
#include "support/temp_dir.h"

namespace app_qt_test {
namespace {

using qt_test::Pump;

constexpr int kValues = res::analog_page::kList;
constexpr int kStates = res::alarm_page::kList;

// Four points (a last row of one), two states and an alarm.
constexpr char kTable[] =
    "[analog_num]\n4\n[analog_info]\n"
    "0,Grid voltage(V),10,0\n1,Frequency(Hz),100,0\n2,Power factor,1000,1\n3,SOC(%),10,0\n"
    "[status_num]\n2\n[status_info]\n1,Running\n2,Grid-tied\n"
    "[alarm_num]\n1\n[alarm_info]\n21,Battery overcurrent\n";

class QtLinkEndTest : public QtMainDialogTest {
 protected:
  // What a page's list view draws in a cell.
  static QString Drawn(ui::Window& page, int list, int row, int column) {
    QAbstractItemModel* model = Widget<QTableView>(page, list)->model();
    return model->data(model->index(row, column)).toString();
  }
  // Every cell of `columns` in the page's list view is drawn empty.
  static bool DrawnEmpty(ui::Window& page, int list, std::initializer_list<int> columns) {
    const int rows = Widget<QTableView>(page, list)->model()->rowCount();
    for (int row = 0; row < rows; ++row) {
      for (const int column : columns) {
        if (!Drawn(page, list, row, column).isEmpty()) return false;
      }
    }
    return true;
  }

  ui::Window& Information() { return dlg->m_analog.Wnd(); }
  ui::Window& Status() { return dlg->m_alarm.Wnd(); }
  QString DeviceText() { return Widget<QLineEdit>(*main, md::kDeviceText)->text(); }
  QString TcpButton() { return Widget<QPushButton>(*main, md::kTcpButton)->text(); }

  // Neither a value nor the device text, a state or an alarm of the converter is drawn.
  bool NothingOfTheConverterDrawn() {
    return DrawnEmpty(Information(), kValues, {1, 3, 5}) &&
           DrawnEmpty(Status(), kStates, {0, 1, 2, 3}) && DeviceText().trimmed().isEmpty();
  }

  // Connected by a click on "Connect", with the information and the status tab each shown
  // until they draw what the converter holds.
  void ConnectAndSeeTheConverter() {
    ASSERT_TRUE(test::WriteFile(dir.File("quorvant_30k.pdu"), kTable));
    converter.Registers().Set(32, 0b110);    // states 1 and 2
    converter.Registers().Set(37, 1u << 5);  // alarm 21
    ASSERT_NO_FATAL_FAILURE(Open(dir.File("quorvant_30k.pdu")));
    main->SetAddress(md::kAddress, 0x7F000001);
    qt_test::Click(Widget(*main, md::kTcpButton));
    ASSERT_TRUE(WaitFor([&] { return TcpButton() == "Disconnect"; }));
    ClickTab(0);
    ASSERT_TRUE(WaitFor([&] {
      return Drawn(Information(), kValues, 0, 1) == "400.2" && DeviceText() == "PCS-30K-3PH";
    }));
    ClickTab(1);
    ASSERT_TRUE(WaitFor([&] {
      return Drawn(Status(), kStates, 0, 3) == "Running" &&
             Drawn(Status(), kStates, 1, 3) == "Grid-tied" &&
             Drawn(Status(), kStates, 0, 1) == "21:Battery overcurrent" &&
             !Drawn(Status(), kStates, 0, 2).isEmpty();
    }));
  }

  // The converter vanishes; the supervision's attempts find it gone and the link drops.
  void LoseTheConverter() {
    converter.Stop();
    ASSERT_TRUE(WaitFor([&] { return TcpButton() == "Connect"; }, 30s));
  }

  // Over the time of several polls, on each live tab, nothing comes back.
  void ExpectNothingComesBack() {
    for (const int tab : {0, 1}) {
      ClickTab(tab);
      EXPECT_FALSE(WaitFor([&] { return !NothingOfTheConverterDrawn(); }, 1500ms)) << "tab " << tab;
    }
  }

  test::TempDir dir;
};

enum class End { ConverterGone, Disconnect, ComPortInstead };

struct LinkEndCase {
  const char* name;
  int tab;  // shown when the link ends
  End end;
};

void PrintTo(const LinkEndCase& c, std::ostream* os) {
  *os << c.name;
}

class QtLinkEndPathTest : public QtLinkEndTest,
                          public ::testing::WithParamInterface<LinkEndCase> {};

TEST_P(QtLinkEndPathTest, NothingOfTheConverterIsDrawnOnAnyTab) {
  const LinkEndCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ConnectAndSeeTheConverter());
  ClickTab(c.tab);
  switch (c.end) {
    case End::ConverterGone:
      ASSERT_NO_FATAL_FAILURE(LoseTheConverter());
      break;
    case End::Disconnect:
      qt_test::Click(Widget(*main, md::kTcpButton));
      ASSERT_EQ(dlg->m_tcpConnected.load(), 0);
      break;
    case End::ComPortInstead: {
      ASSERT_NO_FATAL_FAILURE(LoseTheConverter());
      const std::string rtu = converter.StartRtu();
      ASSERT_FALSE(rtu.empty()) << converter.LastError();
      auto* combo = Widget<QComboBox>(*main, md::kComPort);
      qt_test::Click(combo);
      qt_test::Press(Qt::Key_A, Qt::ControlModifier);
      qt_test::Type(QString::fromStdString(rtu));
      qt_test::Click(Widget(*main, md::kComButton));
      ASSERT_EQ(dlg->m_comOpen.load(), 1);
      break;
    }
  }
  // Drawn empty without the tabs being shown again.
  EXPECT_TRUE(WaitFor([&] { return NothingOfTheConverterDrawn(); }, 3s))
      << Drawn(Information(), kValues, 0, 1).toStdString() << "|"
      << Drawn(Status(), kStates, 0, 3).toStdString() << "|" << DeviceText().toStdString();
  ExpectNothingComesBack();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, QtLinkEndPathTest,
    ::testing::Values(LinkEndCase{"ConverterGoneSeenFromTheRegulationTab", 2, End::ConverterGone},
                      LinkEndCase{"ConverterGoneWithTheStatesShown", 1, End::ConverterGone},
                      LinkEndCase{"DisconnectOnTheSettingsTab", 3, End::Disconnect},
                      LinkEndCase{"DisconnectWithTheStatesShown", 1, End::Disconnect},
                      LinkEndCase{"ComPortInPlaceOfTheLostTcpLink", 2, End::ComPortInstead}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtLinkEndTest, TheNewLinkBringsTheValuesBackAndAnAlarmStillRaisedKeepsItsFirstTime) {
  ASSERT_NO_FATAL_FAILURE(ConnectAndSeeTheConverter());
  const QString firstSeen = Drawn(Status(), kStates, 0, 2);
  const std::uint16_t port = converter.TcpPort();
  ClickTab(2);
  ASSERT_NO_FATAL_FAILURE(LoseTheConverter());
  ASSERT_TRUE(WaitFor([&] { return NothingOfTheConverterDrawn(); }, 3s));
  // Back, with a state fewer and the alarm still raised; the engineer connects again.
  converter.Registers().Set(32, 0b010);
  ASSERT_EQ(converter.StartTcp(port), port);
  qt_test::Click(Widget(*main, md::kTcpButton));
  ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
  ClickTab(1);
  EXPECT_TRUE(WaitFor([&] {
    return Drawn(Status(), kStates, 0, 3) == "Running" &&
           Drawn(Status(), kStates, 1, 3).isEmpty() &&
           Drawn(Status(), kStates, 0, 1) == "21:Battery overcurrent" &&
           Drawn(Status(), kStates, 0, 2) == firstSeen;
  }));
  ClickTab(0);
  EXPECT_TRUE(WaitFor([&] {
    return Drawn(Information(), kValues, 0, 1) == "400.2" && DeviceText() == "PCS-30K-3PH";
  }));
}

}  // namespace
}  // namespace app_qt_test
