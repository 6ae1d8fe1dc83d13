// Connecting and disconnecting over TCP and the COM port, and the link state the pages are told.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <thread>

#include "main_dialog_fixture.h"
#include "res/regulation_page_template.h"

namespace app_test {
namespace {

namespace net = platform::net;

// (enable, mode) as each page was told last.
struct PageLinkState {
  // One (enable, mode) pair each for Regulation, Setting, Download and Monitor; Analog and Debug
  // keep only the mode.
  int regulation, regulationTcp, setting, settingTcp, download, downloadTcp, monitor, monitorTcp,
      analogTcp, debugTcp;
  // The defaulted comparison lets EXPECT_EQ check all ten values at once.
  bool operator==(const PageLinkState&) const = default;
};

// Reads each page's last-told atomics in the field order of PageLinkState.
PageLinkState PagesTold(const CTolvaneDlg& dlg) {
  return {dlg.m_regulation.m_enabled.load(), dlg.m_regulation.m_linkIsTcp.load(),
          dlg.m_setting.m_enabled.load(),    dlg.m_setting.m_linkIsTcp.load(),
          dlg.m_download.m_enabled.load(),   dlg.m_download.m_linkIsTcp.load(),
          dlg.m_monitor.m_enabled.load(),    dlg.m_monitor.m_linkIsTcp.load(),
          dlg.m_analog.m_linkIsTcp.load(),   dlg.m_debug.m_linkIsTcp.load()};
}

// Every page is told the same pair; the two mode-only pages get `mode` alone.
PageLinkState Told(int enable, int mode) {
  return {enable, mode, enable, mode, enable, mode, enable, mode, mode, mode};
}

// The TCP-up and COM-open copies of the Setting, Monitor and Update pages.
std::array<int, 6> FlagCopies(const CTolvaneDlg& dlg) {
  // TCP flag, then COM flag, for Setting, Monitor and Update in that order.
  return {dlg.m_setting.m_tcpConnected.load(), dlg.m_setting.m_comOpen.load(),
          dlg.m_monitor.m_tcpConnected.load(), dlg.m_monitor.m_comOpen.load(),
          dlg.m_update.m_tcpConnected.load(),  dlg.m_update.m_comOpen.load()};
}

TEST_F(MainDialogTest, ConnectsAndDisconnectsOverTcp) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());

  EXPECT_EQ(main->GetText(md::kTcpButton), "Disconnect");
  EXPECT_FALSE(main->IsEnabled(md::kComButton));
  // 1 is the TCP mode; the COM port leaves it at 0, as the serial tests show.
  EXPECT_EQ(dlg->linkMode.load(), 1);
  EXPECT_EQ(dlg->m_tcpConnected.load(), 1);
  EXPECT_EQ(dlg->m_tcpWanted.load(), 1);
  EXPECT_EQ(PagesTold(*dlg), Told(1, 1));
  EXPECT_EQ(FlagCopies(*dlg), (std::array<int, 6>{1, 0, 1, 0, 1, 0}));
  // The Download page learns the address the link was made to, and the main window as its message
  // owner.
  EXPECT_EQ(dlg->m_download.m_hostIp.load(), kLoopback);
  EXPECT_EQ(dlg->m_download.m_msgOwner.load(), main);
  // The master reaches the converter over the link.
  std::array<std::uint8_t, 2> word{};
  EXPECT_EQ(dlg->m_pModbus->ReadHoldingRegisters(1, 1, word.data()), 0);
  // The simulator must log one request within a second, proving the read crossed the link.
  EXPECT_TRUE(converter.Log().WaitFor(1, 1s));
  // The timers run: the device text follows the identification registers.
  const std::array<std::uint16_t, 4> name = {0x5043, 0x5333, 0x304B, 0};  // "PCS30K"
  // Only the registers are written; the dialog's timer has to turn them into the device text.
  dlg->m_analog.m_deviceIdRegs.Store(0, name);
  EXPECT_TRUE(WaitFor([&] { return main->GetText(md::kDeviceText) == "PCS30K"; }));
  EXPECT_TRUE(BoxTexts().empty());

  // The marks make visible which images the disconnect clears.
  MarkLiveImages(*dlg);
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  EXPECT_TRUE(main->IsEnabled(md::kComButton));
  // The mode stays TCP: the pages keep it with their controls disabled.
  EXPECT_EQ(dlg->linkMode.load(), 1);
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(dlg->m_tcpWanted.load(), 0);
  EXPECT_EQ(PagesTold(*dlg), Told(0, 1));
  EXPECT_EQ(FlagCopies(*dlg), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_statusImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmPrev, 0));
  // The measurements go with the link, as its name does, which does not come back from the
  // timer.
  EXPECT_TRUE(AllEqual(dlg->m_analog.m_registerImage, 0));
  EXPECT_EQ(main->GetText(md::kDeviceText), "");
  EXPECT_TRUE(AllEqual(dlg->m_analog.m_deviceIdRegs, 0));
  EXPECT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 0; }));
  // A closed link answers the master with "no valid reply".
  EXPECT_EQ(dlg->m_pModbus->ReadHoldingRegisters(1, 1, word.data()), -2);
}

// A converter port that refuses connections: bound, never listening.
struct RefusingPort {
  // Bound to a kernel-chosen port but never listening, so a connect to it is refused at once.
  net::Socket holder = net::Socket::CreateTcp();
  std::uint16_t port = 0;
  RefusingPort() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    socklen_t length = sizeof address;
    // On a failed bind or getsockname the port stays 0, which the test's ASSERT_NE stops on.
    if (bind(holder.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(holder.Fd(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
  }
};

// A converter port whose connects hang: a listener with a backlog of 0 that never accepts,
// filled first, so that the kernel drops further connection requests.
struct HangingPort {
  net::Listener listener;
  std::vector<net::Socket> queued;
  std::uint16_t port = 0;
  HangingPort() {
    // Port 0 lets the kernel choose; if listening fails the port stays 0.
    if (!listener.Listen(kLoopback, 0, 0)) return;
    // Connects until one times out within 300 ms, which shows the queue is full. The sockets kept
    // in `queued` hold their places. If 16 tries never time out, the port stays 0.
    for (int i = 0; i < 16; ++i) {
      queued.push_back(net::Socket::CreateTcp());
      if (net::Connect(queued.back(), kLoopback, listener.Port(), 300) ==
          net::ConnectResult::TimedOut) {
        port = listener.Port();
        return;
      }
    }
  }
};

// `hang` picks the hanging or the refusing port; `message` is the one box text expected.
struct FailedConnectCase {
  const char* name;
  bool hang;
  const char* message;
};

// Lets gtest print the case by its name alone.
void PrintTo(const FailedConnectCase& c, std::ostream* os) {
  *os << c.name;
}

class FailedConnectTest : public MainDialogTest,
                          public ::testing::WithParamInterface<FailedConnectCase> {};

TEST_P(FailedConnectTest, LeavesConnectWithTheLinkMessageAndClearsTheAlarmImages) {
  RefusingPort refusing;
  HangingPort hanging;
  const std::uint16_t port = GetParam().hang ? hanging.port : refusing.port;
  ASSERT_NE(port, 0);
  Open(port);
  // As when the point table was missing: the information page knows no alarm page.
  backend.RunOnLoop([&] { dlg->m_analog.m_alarmPage = nullptr; });
  MarkLiveImages(*dlg);

  // The click is timed because a hanging connect must wait before giving up.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ClickConnect());
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetParam().message});
  const auto box = backend.Journal().front().request;
  EXPECT_EQ(box.caption, "Error");
  EXPECT_EQ(box.ownerId, md::kDialogId);
  if (GetParam().hang) {
    // Only a lower bound: the wait has to be real, however long the backend then takes.
    EXPECT_GE(took, 450ms);
  }
  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  EXPECT_TRUE(main->IsEnabled(md::kTcpButton));
  EXPECT_TRUE(main->IsEnabled(md::kComButton));  // no TCP link is up
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(dlg->m_tcpWanted.load(), 0);
  // Unlike a disconnect, which keeps mode 1, a failed connect sets the mode back to 0.
  EXPECT_EQ(dlg->linkMode.load(), 0);
  EXPECT_EQ(PagesTold(*dlg), Told(0, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_statusImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmPrev, 0));
}

// The lambda names the two instances Refused and NoAnswer.
INSTANTIATE_TEST_SUITE_P(
    Peers, FailedConnectTest,
    ::testing::Values(FailedConnectCase{"Refused", false, "Failed to connect to the target host!"},
                      FailedConnectCase{"NoAnswer", true, "Wait Timeout!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps run in order on one dialog, each starting from the state the one before left.
TEST_F(MainDialogTest, TheComButtonCanBeUsedWheneverNoTcpLinkIsUp) {
  OpenWithConverter();
  const std::uint16_t port = converter.TcpPort();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool comUsable;
  };
  const Step steps[] = {
      {"at start", [] {}, true},
      {"connected", [&] { ASSERT_TRUE(ClickConnect()); }, false},
      {"disconnected", [&] { ASSERT_TRUE(backend.Click(*main, md::kTcpButton)); }, true},
      {"connect refused",
       [&] {
         // With the simulator stopped, the next connect is refused.
         converter.Stop();
         ASSERT_TRUE(ClickConnect());
         ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to connect to the target host!"});
       },
       true},
      {"connected again",
       [&] {
         // Restarted on the same port, since the dialog was built with that port.
         ASSERT_EQ(converter.StartTcp(port), port);
         ASSERT_TRUE(ClickConnect());
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // An ASSERT in a step only leaves its lambda; this stops the loop too.
    ASSERT_NO_FATAL_FAILURE(step.act());
    EXPECT_EQ(dlg->m_tcpConnected.load(), step.comUsable ? 0 : 1);
    EXPECT_EQ(main->IsEnabled(md::kComButton), step.comUsable);
    // The COM port is never opened here, so its button reads Connect in every step.
    EXPECT_EQ(main->GetText(md::kComButton), "Connect");
  }
}

TEST_F(MainDialogTest, WithOnlyASerialCableTheComPortOpensAtStartAndCommandsGoOverRtu) {
  OpenWithConverter();
  const std::string rtu = converter.StartRtu();
  ASSERT_FALSE(rtu.empty()) << converter.LastError();
  ASSERT_TRUE(backend.Type(*main, md::kComPort, rtu));
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
  ASSERT_EQ(dlg->m_comOpen.load(), 1);
  EXPECT_EQ(main->GetText(md::kComButton), "Disconnect");
  // While the COM port is open the TCP button stays disabled.
  EXPECT_FALSE(main->IsEnabled(md::kTcpButton));
  EXPECT_EQ(dlg->linkMode.load(), 0);

  namespace rp = res::regulation_page;
  // Tab 2 shows the Regulation page, whose Start button is clicked next.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 2));
  ASSERT_TRUE(backend.Click(dlg->m_regulation.Wnd(), rp::kStart));
  // Waits for a write of a single register (function 6) to register 650.
  ASSERT_TRUE(WaitFor([&] {
    const auto records = converter.Log().Records();
    return std::any_of(records.begin(), records.end(), [](const sim::RequestRecord& r) {
      return r.function == 6 && r.start == 650;
    });
  }));
  const auto records = converter.Log().Records();
  // The first write logged has to be that start command, sent over RTU with the value 1.
  const auto start = std::find_if(records.begin(), records.end(),
                                  [](const sim::RequestRecord& r) { return r.function == 6; });
  ASSERT_NE(start, records.end());
  EXPECT_EQ(start->transport, sim::Transport::Rtu);
  EXPECT_EQ(start->start, 650);
  EXPECT_EQ(start->values, std::vector<std::uint16_t>{1});
  EXPECT_EQ(converter.Registers().Get(650), 1);
  // No TCP connection was ever taken, so nothing went over TCP.
  EXPECT_EQ(converter.AcceptedTcpConnections(), 0);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MainDialogTest, ABlankAddressIsRefusedAsAFailedConnect) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect("0.0.0.0"));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Failed to connect to the target host!"});
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  // Linux would have taken 0.0.0.0 for this machine, where the converter listens.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(converter.AcceptedTcpConnections(), 0);
  // The same control with an address connects.
  ASSERT_TRUE(ClickConnect("127.0.0.1"));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 1);
}

TEST_F(MainDialogTest, EnterInTheAddressConnectsAsTheButtonDoes) {
  OpenWithConverter();
  ASSERT_TRUE(backend.Type(*main, md::kAddress, "127.0.0.1"));
  ASSERT_TRUE(backend.PressKey(*main, md::kAddress, ui::Key::Enter));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 1);
  EXPECT_EQ(main->GetText(md::kTcpButton), "Disconnect");
  // Enter connects without ending the dialog.
  EXPECT_FALSE(main->Ended());
}

// The baud rate of combo 1026: a selected item, or a typed text that names a rate.
struct BaudCase {
  const char* name;
  // -1 types the text instead of selecting an item.
  int select;         // the item selected, or -1 for the typed text
  const char* typed;  // typed when select is -1
  std::optional<int> baud;
};

TEST_F(MainDialogTest, OpensTheComPortAtTheChosenRateAndClosesIt) {
  OpenWithConverter();
  const std::string rtu = converter.StartRtu();
  ASSERT_FALSE(rtu.empty()) << converter.LastError();
  // A TCP session is made and ended first. Its mode stays 1, so the 0 checked after each open
  // comes from the COM port.
  ConnectAndDisconnect();
  const BaudCase cases[] = {
      {"9600", 0, "", 9600},
      {"19200", 1, "", 19200},
      {"115200", 2, "", 115200},
      {"typed 115200", -1, "115200", 115200},
      {"typed 38400", -1, "38400", std::nullopt},
  };
  std::size_t boxes = 0;
  for (const BaudCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(backend.Type(*main, md::kComPort, rtu));
    if (c.select >= 0) {
      ASSERT_TRUE(backend.Select(*main, md::kBaud, c.select));
    } else {
      ASSERT_TRUE(backend.Type(*main, md::kBaud, c.typed));
    }
    // Set to 7 so the check below shows the click resets the count, refused or not.
    dlg->m_analog.m_timeoutErrorCount.store(7);
    ASSERT_TRUE(backend.Click(*main, md::kComButton));
    EXPECT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 0);
    if (!c.baud) {
      // `boxes` counts the boxes expected so far; each refused rate adds exactly one.
      ASSERT_EQ(BoxTexts().size(), ++boxes);
      EXPECT_EQ(BoxTexts().back(), "Baud rate must be 9600, 19200 or 115200!");
      EXPECT_EQ(dlg->m_comOpen.load(), 0);
      EXPECT_EQ(comm::g_hCom.Get(), nullptr);
      EXPECT_EQ(main->GetText(md::kComButton), "Connect");
      continue;
    }
    EXPECT_EQ(BoxTexts().size(), boxes);
    const auto port = comm::g_hCom.Get();
    ASSERT_NE(port, nullptr);
    // The opened port runs at the rate chosen, whether it was selected or typed.
    EXPECT_EQ(port->Baud(), *c.baud);
    EXPECT_EQ(main->GetText(md::kComButton), "Disconnect");
    EXPECT_FALSE(main->IsEnabled(md::kTcpButton));
    EXPECT_EQ(dlg->linkMode.load(), 0);
    EXPECT_EQ(dlg->m_comOpen.load(), 1);
    EXPECT_EQ(PagesTold(*dlg), Told(1, 0));
    // The pages know the COM port as they know a TCP link.
    EXPECT_EQ(FlagCopies(*dlg), (std::array<int, 6>{0, 1, 0, 1, 0, 1}));
    // The master speaks RTU on the port.
    std::array<std::uint8_t, 2> word{};
    EXPECT_EQ(dlg->m_pModbus->ReadHoldingRegisters(1, 1, word.data()), 0);

    ASSERT_TRUE(backend.Click(*main, md::kComButton));
    EXPECT_EQ(comm::g_hCom.Get(), nullptr);
    EXPECT_EQ(main->GetText(md::kComButton), "Connect");
    EXPECT_TRUE(main->IsEnabled(md::kTcpButton));
    EXPECT_EQ(dlg->m_comOpen.load(), 0);
    EXPECT_EQ(PagesTold(*dlg), Told(0, 0));
    EXPECT_EQ(FlagCopies(*dlg), (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(MainDialogTest, AMissingComDeviceIsReportedAndNothingOpens) {
  OpenWithConverter();
  ConnectAndDisconnect();
  // A device path that does not exist, so the port cannot open.
  ASSERT_TRUE(backend.Type(*main, md::kComPort, "/dev/tolvane-no-such-port"));
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"Failed to open COM!"});
  const auto box = backend.Journal().front().request;
  // The caption is "Tolvane", unlike the "Error" of a failed connect.
  EXPECT_EQ(box.caption, "Tolvane");
  // Modal to the window, whose Enter would otherwise press the COM button again.
  EXPECT_EQ(box.ownerId, md::kDialogId);
  EXPECT_EQ(dlg->m_comOpen.load(), 0);
  EXPECT_EQ(comm::g_hCom.Get(), nullptr);
  EXPECT_EQ(main->GetText(md::kComButton), "Connect");
  EXPECT_TRUE(main->IsEnabled(md::kTcpButton));
}

TEST_F(MainDialogTest, EnterActsOnlyForAButtonThatCouldBePressed) {
  OpenWithConverter();
  const std::string rtu = converter.StartRtu();
  ASSERT_FALSE(rtu.empty());
  ConnectAndDisconnect();
  // Kept so that the check below can show that Enter in the address made no connection.
  const int accepted = converter.AcceptedTcpConnections();
  ASSERT_TRUE(backend.Type(*main, md::kComPort, rtu));
  // Enter on the focused COM button opens the port.
  ASSERT_TRUE(backend.PressKey(*main, md::kComButton, ui::Key::Enter));
  ASSERT_EQ(dlg->m_comOpen.load(), 1);
  // With the TCP button disabled, Enter in the address does not connect over the open port.
  ASSERT_TRUE(backend.PressKey(*main, md::kAddress, ui::Key::Enter));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(dlg->linkMode.load(), 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(converter.AcceptedTcpConnections(), accepted);
  // A second Enter on the COM button closes the port again.
  ASSERT_TRUE(backend.PressKey(*main, md::kComButton, ui::Key::Enter));
  EXPECT_EQ(dlg->m_comOpen.load(), 0);
}

}  // namespace
}  // namespace app_test
