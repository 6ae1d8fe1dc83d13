// The supervision timers on real time: the time-out display, the reconnect attempts, the drop
// after too many failures, and the focus publication.

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <set>

#include "main_dialog_fixture.h"
#include "platform/thread/worker.h"
#include "support/pty_pair.h"

namespace app_test {
namespace {

// Reads the measurement block through the master while the information page's copy of the link
// mode says TCP and a link is up, and keeps the failure counter as that page's poll does: 0
// after a good read, one more after a failed one.
class TestPoller {
 public:
  explicit TestPoller(CTolvaneDlg& dlg)
      : m_worker("test-poll", [&dlg](platform::Worker& self) {
          if (dlg.m_analog.m_linkIsTcp.load() == 0 || dlg.m_analog.m_linkUp.load() == 0) {
            self.Sleep(50ms);
            return;
          }
          std::array<std::uint8_t, 200> block{};
          if (dlg.m_pModbus->ReadHoldingRegisters(101, 100, block.data()) == 0) {
            dlg.m_analog.m_timeoutErrorCount.store(0);
          } else {
            dlg.m_analog.RaiseTimeoutErrorCount();
          }
          self.Sleep(200ms);
        }) {}

 private:
  platform::Worker m_worker;
};

int LastConnection(sim::Simulator& converter) {
  const auto records = converter.Log().Records();
  return records.empty() ? 0 : records.back().connection;
}

TEST_F(MainDialogTest, ASilentConverterIsRetriedFourTimesThenDroppedAndTheLiveDataCleared) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
  MarkLiveImages(*dlg);
  converter.Faults().SetForRegister(101, sim::Fault::Silent());
  {
    TestPoller poller(*dlg);
    std::atomic<std::uint16_t>& retries = dlg->m_pTcpLink->m_retryCount;
    int mostRetries = 0;
    const bool dropped = WaitFor(
        [&] {
          mostRetries = std::max<int>(mostRetries, retries.load());
          return dlg->m_tcpConnected.load() == 0 && dlg->m_analog.m_timeoutErrorCount.load() == 30;
        },
        75s);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(mostRetries, 4);
    // Four drops and reconnects: the reads went over a fifth connection at the end.
    EXPECT_EQ(LastConnection(converter), 5);
  }
  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  EXPECT_TRUE(main->IsEnabled(md::kComButton));
  EXPECT_EQ(dlg->linkMode.load(), 0);
  EXPECT_EQ(dlg->m_pTcpLink->m_retryCount.load(), 0);
  EXPECT_TRUE(AllEqual(dlg->m_analog.m_registerImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_statusImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmImage, 0));
  // What data coming back are compared with: the alarms listed when the link ended (none).
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmPrev, 0));
  // The display counts up to 30 and stays there while the failures stand.
  EXPECT_TRUE(WaitFor([&] { return main->GetText(md::kTimeoutSeconds) == "30"; }, 35s));
  EXPECT_TRUE(main->IsVisible(md::kTimeoutLabel));
  // Dropped for good: no attempt follows.
  EXPECT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 0; }));
  EXPECT_FALSE(WaitFor([&] { return converter.OpenTcpConnections() > 0; }, 2500ms));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(main->GetText(md::kTimeoutSeconds), "30");
}

struct TickPhaseCase {
  const char* name;
  // The supervision's timer is started again a moment after the display has counted its first
  // second, so that it ticks just after the display in every second.
  bool justAfterTheDisplay;
};

void PrintTo(const TickPhaseCase& c, std::ostream* os) {
  *os << c.name;
}

class FirstAttemptTest : public MainDialogTest,
                         public ::testing::WithParamInterface<TickPhaseCase> {};

// Attempts are made while the display counts 4 to 29 seconds of time-outs. Whether the
// supervision ticks just before or just after the display in each second, the first attempt
// comes only once the time-outs have lasted four seconds, not when the display has just reached
// 4 after three.
TEST_P(FirstAttemptTest, TheFirstReconnectAttemptComesAfterFourSecondsOfTimeouts) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  // A tab whose pages read nothing: the failures stand as set.
  ASSERT_TRUE(backend.Select(*main, md::kTab, 7));
  std::atomic<std::uint16_t>& retries = dlg->m_pTcpLink->m_retryCount;
  dlg->m_analog.m_timeoutErrorCount.store(1);
  ASSERT_TRUE(WaitFor([&] { return main->GetText(md::kTimeoutSeconds) == "1"; }, 3s));
  const auto counting = std::chrono::steady_clock::now();
  if (GetParam().justAfterTheDisplay) {
    std::this_thread::sleep_for(100ms);
    backend.RunOnLoop([&] { main->SetTimer(CTolvaneDlg::kSuperviseTimer, 1000); });
  }
  ASSERT_TRUE(WaitFor([&] { return retries.load() != 0; }, 10s));
  const auto attempt = std::chrono::steady_clock::now();
  // Less the moments it took to see the display's first second.
  EXPECT_GE(attempt - counting, 3400ms);
  EXPECT_GE(main->GetInt(md::kTimeoutSeconds), 4);
}

INSTANTIATE_TEST_SUITE_P(Phases, FirstAttemptTest,
                         ::testing::Values(TickPhaseCase{"TickingAsStarted", false},
                                           TickPhaseCase{"TickingJustAfterTheDisplay", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, TheTimeoutDisplayCountsWhileFailuresLastAndHidesWhenTheyEnd) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  // No attempt on the first ticks after a connect.
  EXPECT_FALSE(WaitFor([&] { return dlg->m_pTcpLink->m_retryCount.load() != 0; }, 1500ms));
  dlg->m_analog.m_timeoutErrorCount.store(2);
  ASSERT_TRUE(WaitFor(
      [&] {
        return main->IsVisible(md::kTimeoutLabel) && main->IsVisible(md::kTimeoutSeconds) &&
               main->GetText(md::kTimeoutSeconds) == "2";
      },
      4s));
  dlg->m_analog.m_timeoutErrorCount.store(0);
  EXPECT_TRUE(WaitFor(
      [&] {
        return !main->IsVisible(md::kTimeoutLabel) && !main->IsVisible(md::kTimeoutSeconds) &&
               dlg->m_analog.m_timeoutSeconds.load() == 0;
      },
      3s));
  EXPECT_EQ(dlg->m_pTcpLink->m_retryCount.load(), 0);
}

TEST_F(MainDialogTest, WithTheComPortOpenTheLinkIsNeitherRetriedNorDroppedNorCleared) {
  OpenWithConverter();
  test::PtyPair cable;
  ASSERT_TRUE(cable.Ok());
  ConnectAndDisconnect();
  ASSERT_TRUE(backend.Type(*main, md::kComPort, cable.SlavePath()));
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
  ASSERT_EQ(dlg->m_comOpen.load(), 1);
  MarkLiveImages(*dlg);
  dlg->m_analog.m_timeoutSeconds.store(10);
  dlg->m_analog.m_timeoutErrorCount.store(31);

  EXPECT_FALSE(WaitFor([&] { return dlg->m_pTcpLink->m_retryCount.load() != 0; }, 2500ms));
  EXPECT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 31);
  EXPECT_TRUE(AllEqual(dlg->m_analog.m_registerImage, 0x55));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_alarmImage, 0x2222));
  EXPECT_EQ(dlg->m_comOpen.load(), 1);
  EXPECT_EQ(converter.OpenTcpConnections(), 0);
}

TEST_F(MainDialogTest, AfterTheEngineerDisconnectedFailuresClearTheDataButConnectNothing) {
  OpenWithConverter();
  ConnectAndDisconnect();
  MarkLiveImages(*dlg);
  dlg->m_analog.m_timeoutErrorCount.store(31);
  ASSERT_TRUE(WaitFor([&] { return dlg->m_analog.m_timeoutErrorCount.load() == 30; }, 3s));
  EXPECT_TRUE(AllEqual(dlg->m_analog.m_registerImage, 0));
  EXPECT_TRUE(AllEqual(dlg->m_alarm.m_statusImage, 0));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(converter.OpenTcpConnections(), 0);
}

TEST_F(MainDialogTest, NoAttemptIsMadeWhileAConnectMessageIsOpen) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  // The converter goes away and the supervision drops the link; the engineer still wants it.
  converter.Stop();
  dlg->m_analog.m_timeoutErrorCount.store(31);
  ASSERT_TRUE(WaitFor([&] { return dlg->m_tcpConnected.load() == 0; }, 3s));
  ASSERT_EQ(dlg->m_tcpWanted.load(), 1);
  // The engineer's connect is refused and its box stays open.
  backend.SetManualBoxes();
  std::future<bool> click =
      std::async(std::launch::async, [&] { return backend.Click(*main, md::kTcpButton); });
  const auto open = backend.WaitForOpenBoxes(1, 5s);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].request.text, "Failed to connect to the target host!");
  // Failures in the retry window would make the supervision try at once.
  dlg->m_analog.m_timeoutErrorCount.store(1);
  dlg->m_analog.m_timeoutSeconds.store(10);
  EXPECT_FALSE(WaitFor([&] { return dlg->m_pTcpLink->m_retryCount.load() != 0; }, 2500ms));

  backend.AnswerBox(open[0].id, ui::Answer::Ok);
  ASSERT_EQ(click.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(click.get());
  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  // The supervision goes on once the handler is done; with the converter gone its attempts
  // fail, silently.
  EXPECT_TRUE(WaitFor([&] { return dlg->m_pTcpLink->m_retryCount.load() != 0; }, 3s));
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(backend.Journal().size(), 1u);
}

TEST_F(MainDialogTest, TheEngineersConnectAfterAnEpisodeOfAttemptsStartsAfreshAndShowsItsFailure) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  converter.Faults().SetForRegister(101, sim::Fault::Silent());
  {
    TestPoller poller(*dlg);
    // Four attempts, each remaking the link to the silent converter.
    ASSERT_TRUE(WaitFor([&] { return dlg->m_pTcpLink->m_retryCount.load() == 4; }, 30s));
    ASSERT_TRUE(backend.Click(*main, md::kTcpButton));  // disconnect
    ASSERT_EQ(dlg->m_tcpConnected.load(), 0);
  }
  ASSERT_EQ(dlg->m_pTcpLink->m_retryCount.load(), 4);
  converter.Stop();
  ASSERT_TRUE(ClickConnect());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Failed to connect to the target host!"});
  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
}

TEST_F(MainDialogTest, TheTimeoutDisplayIsOnlyForALinkThatIsWanted) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  dlg->m_analog.m_timeoutErrorCount.store(3);
  ASSERT_TRUE(WaitFor([&] { return main->IsVisible(md::kTimeoutLabel); }, 3s));
  // The engineer ends the link: the display goes at once and does not come back, though the
  // count of the link's last failures stands.
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
  EXPECT_FALSE(main->IsVisible(md::kTimeoutLabel));
  EXPECT_FALSE(main->IsVisible(md::kTimeoutSeconds));
  dlg->m_analog.m_timeoutErrorCount.store(3);
  EXPECT_FALSE(WaitFor([&] { return main->IsVisible(md::kTimeoutLabel); }, 2500ms));
  EXPECT_EQ(dlg->m_analog.m_timeoutSeconds.load(), 0);
}

TEST_F(MainDialogTest, TheFocusedControlIsPublishedToTheControlPages) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  ASSERT_TRUE(backend.SetFocusTo(*main, md::kAddress));
  EXPECT_TRUE(WaitFor([&] {
    return dlg->m_regulation.m_focusedCtrlId.load() == md::kAddress &&
           dlg->m_regulation.m_focusValid.load() == 1 &&
           dlg->m_setting.m_focusedCtrlId.load() == md::kAddress &&
           dlg->m_setting.m_focusValid.load() == 1 &&
           dlg->m_monitor.m_focusedCtrlId.load() == md::kAddress &&
           dlg->m_monitor.m_focusValid.load() == 1;
  }));
  // The parent goes to the settings page only while its tab is shown.
  EXPECT_EQ(dlg->m_setting.m_focusedParentValid.load(), 0);

  ASSERT_TRUE(backend.Select(*main, md::kTab, 3));
  ASSERT_TRUE(backend.SetFocusTo(*main, md::kComPort));  // the edit part of an editable combo
  ASSERT_TRUE(WaitFor([&] {
    return dlg->m_setting.m_focusedParentValid.load() == 1 &&
           dlg->m_setting.m_focusedParentId.load() == md::kComPort;
  }));
  EXPECT_EQ(dlg->m_setting.m_focusedCtrlId.load(), ui::kComboEditId);

  // A focus outside this program publishes nothing.
  backend.ClearFocus();
  backend.Flush();
  dlg->m_regulation.m_focusValid.store(0);
  EXPECT_FALSE(WaitFor([&] { return dlg->m_regulation.m_focusValid.load() != 0; }, 300ms));
}

TEST_F(MainDialogTest, AFocusMoveIsPublishedAtOnceOnceALinkHasBeenOpened) {
  OpenWithConverter();
  // Before any link, nothing is published.
  ASSERT_TRUE(backend.SetFocusTo(*main, md::kAddress));
  backend.Flush();
  EXPECT_EQ(dlg->m_regulation.m_focusValid.load(), 0);

  ASSERT_TRUE(ClickConnect());
  // Without the timer's ticks, the move itself publishes the focus.
  main->KillTimer(CTolvaneDlg::kFocusTimer);
  ASSERT_TRUE(backend.SetFocusTo(*main, md::kComPort));
  backend.Flush();
  EXPECT_EQ(dlg->m_regulation.m_focusedCtrlId.load(), ui::kComboEditId);
  EXPECT_EQ(dlg->m_monitor.m_focusedCtrlId.load(), ui::kComboEditId);
  EXPECT_EQ(dlg->m_setting.m_focusValid.load(), 1);
}

struct DeviceTextCase {
  const char* name;
  std::vector<std::uint16_t> registers;
  std::string shown;
};

void PrintTo(const DeviceTextCase& c, std::ostream* os) {
  *os << c.name;
}

class DeviceTextTest : public MainDialogTest,
                       public ::testing::WithParamInterface<DeviceTextCase> {};

TEST_P(DeviceTextTest, ShowsTheIdentificationRegistersUpToTheFirstZeroByte) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  dlg->m_analog.m_deviceIdRegs.Store(0, GetParam().registers);
  EXPECT_TRUE(WaitFor([&] { return main->GetText(md::kDeviceText) == GetParam().shown; }, 3s))
      << main->GetText(md::kDeviceText);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeviceTextTest,
    ::testing::Values(DeviceTextCase{"SixLetters", {0x5443, 0x5330, 0x3030, 0, 0x4142}, "TCS000"},
                      // Nine registers are shown, the tenth is not.
                      DeviceTextCase{"NineRegisters",
                                     {0x4142, 0x4344, 0x4546, 0x4748, 0x494A, 0x4B4C, 0x4D4E,
                                      0x4F50, 0x5152, 0x5354},
                                     "ABCDEFGHIJKLMNOPQR"},
                      // A byte above 0x7F is taken as a signed character.
                      DeviceTextCase{"HighByte", {0x41FF, 0}, "A\xEF\xBF\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_test
