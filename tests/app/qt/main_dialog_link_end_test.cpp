// A converter that is gone never looks current, on any tab: however the link ends, the real
// window (Qt, off screen) draws no value, no device text, no state, no alarm, no setpoint, no
// setting and no communication setting of it at once, whichever tab is shown, and only a read
// over a link that is up brings them back. Against a simulated converter.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "main_dialog_qt_fixture.h"
#include "res/live_page_ids.h"
#include "res/monitor_page_template.h"
#include "res/regulation_page_template.h"
#include "res/setting_page_template.h"
#include "support/temp_dir.h"

namespace app_qt_test {
namespace {

using qt_test::Pump;

constexpr int kValues = res::analog_page::kList;
constexpr int kStates = res::alarm_page::kList;
namespace rp = res::regulation_page;
namespace sp = res::setting_page;
namespace mp = res::monitor_page;

// Four points (a last row of one), two states and an alarm.
constexpr char kTable[] =
    "[analog_num]\n4\n[analog_info]\n"
    "0,Grid voltage(V),10,0\n1,Frequency(Hz),100,0\n2,Power factor,1000,1\n3,SOC(%),10,0\n"
    "[status_num]\n2\n[status_info]\n1,Running\n2,Grid-tied\n"
    "[alarm_num]\n1\n[alarm_info]\n21,Battery overcurrent\n";

// What a control page draws of the converter set up below: a control and its text.
struct DrawnValue {
  int id;
  const char* text;
};

class QtLinkEndTest : public QtMainDialogTest {
 protected:
  // The values that a control page reads, by tab: the modes and setpoints, the settings with the
  // calibration's readings and the serial number, the communication settings and the version.
  struct ControlPage {
    int tab;
    ui::Window& (*page)(CTolvaneDlg&);
    std::vector<DrawnValue> values;
  };
  static const std::vector<ControlPage>& ControlPages() {
    static const std::vector<ControlPage> pages = {
        {2,
         [](CTolvaneDlg& d) -> ui::Window& { return d.m_regulation.Wnd(); },
         {{rp::kReactiveMode, "Constant PF"},
          {rp::kActiveMode, "Volt-Watt"},
          {rp::kActivePower, "12.3"},
          {rp::kReactivePower, "-0.5"}}},
        {3,
         [](CTolvaneDlg& d) -> ui::Window& { return d.m_setting.Wnd(); },
         {{sp::kVoltageLevel, "400V"},
          {sp::kEmsTimeout, "60"},
          {sp::kRatedVoltage, "4000"},
          {sp::kReferenceCurrent, "-177"},
          {sp::kVoltageA, "4002"},
          {sp::kActivePower, "12.3"},
          {sp::kBatteryValue, "750.0"},
          {sp::kSerial, "2460017"},
          {sp::kShown, "4002"}}},
        {6,
         [](CTolvaneDlg& d) -> ui::Window& { return d.m_monitor.Wnd(); },
         {{mp::kIpAddress, "192.168.1.100"},
          {mp::kMac, "00-11-22-33-44-55"},
          {mp::kModbusAddress, "1"},
          {mp::kTcpTimeout, "60"},
          {mp::kVersion, "ARM1.02-DSP1.05"}}},
    };
    return pages;
  }

  // What a page draws in an edit, or in the edit part of a combo box.
  static QString DrawnText(ui::Window& page, int id) {
    if (auto* combo = Widget<QComboBox>(page, id)) return combo->currentText();
    return Widget<QLineEdit>(page, id)->text();
  }
  // Every value of the control page is drawn as the converter holds it.
  bool ControlPageDrawn(const ControlPage& p) {
    for (const DrawnValue& v : p.values) {
      if (DrawnText(p.page(*dlg), v.id) != QString::fromUtf8(v.text)) return false;
    }
    return true;
  }
  // A value of a control page that is still drawn ("tab:id=text"), or nothing.
  std::string ControlPageValueDrawn() {
    for (const ControlPage& p : ControlPages()) {
      for (const DrawnValue& v : p.values) {
        const QString text = DrawnText(p.page(*dlg), v.id);
        if (!text.isEmpty()) {
          return std::to_string(p.tab) + ":" + std::to_string(v.id) + "=" + text.toStdString();
        }
      }
    }
    return {};
  }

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

  // Neither a value nor the device text, a state, an alarm, a setpoint or a setting of the
  // converter is drawn.
  bool NothingOfTheConverterDrawn() {
    return DrawnEmpty(Information(), kValues, {1, 3, 5}) &&
           DrawnEmpty(Status(), kStates, {0, 1, 2, 3}) && DeviceText().trimmed().isEmpty() &&
           ControlPageValueDrawn().empty();
  }

  // Each control page's tab shown until it draws what the converter holds.
  void SeeTheControlPages() {
    for (const ControlPage& p : ControlPages()) {
      ClickTab(p.tab);
      ASSERT_TRUE(WaitFor([&] { return ControlPageDrawn(p); }, 20s))
          << "tab " << p.tab << ": " << ControlPageValueDrawn();
    }
  }

  // Connected by a click on "Connect", with the information, the status and each control tab
  // shown until they draw what the converter holds.
  void ConnectAndSeeTheConverter() {
    ASSERT_TRUE(test::WriteFile(dir.File("quorvant_30k.pdu"), kTable));
    converter.Registers().Set(32, 0b110);    // states 1 and 2
    converter.Registers().Set(37, 1u << 5);  // alarm 21
    converter.Registers().Set(792, 2);       // reactive power mode
    converter.Registers().Set(794, 1);       // active power mode
    converter.Registers().Set(135, 123);     // 12.3
    converter.Registers().Set(136, 0xFFFB);  // -0.5
    ASSERT_NO_FATAL_FAILURE(Open(dir.File("quorvant_30k.pdu")));
    // The settings page's cycle of ten reads in a fraction of a second.
    dlg->m_setting.SetRefreshPeriod(20ms);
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
    ASSERT_NO_FATAL_FAILURE(SeeTheControlPages());
  }

  // The converter vanishes; the supervision's attempts find it gone and the link drops.
  void LoseTheConverter() {
    converter.Stop();
    ASSERT_TRUE(WaitFor([&] { return TcpButton() == "Connect"; }, 30s));
  }

  // Over the time of several polls and refreshes, on each tab that reads, nothing comes back.
  void ExpectNothingComesBack() {
    for (const int tab : {0, 1, 2, 3, 6}) {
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
      << Drawn(Status(), kStates, 0, 3).toStdString() << "|" << DeviceText().toStdString() << "|"
      << ControlPageValueDrawn();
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
  // The control pages draw the converter's values again, those that did not change included.
  EXPECT_NO_FATAL_FAILURE(SeeTheControlPages());
}

}  // namespace
}  // namespace app_qt_test
