// The update page on its own: its start, the device rows and their keys, "2-Check All",
// "Clear Content", the password and "3-Create Server".

#include "update/update_page.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "update/update_log.h"
#include "update_fixture.h"

namespace update_test {
namespace {

namespace net = platform::net;

constexpr std::uint32_t kLoopback = 0x7F000001;

// An address from the documentation ranges that none of this PC's interfaces has.
std::uint32_t AddressNotOfThisPc() {
  // Reads the PC's own IPv4 addresses so that a candidate only counts as foreign when no interface
  // holds it.
  const std::vector<std::uint32_t> own = net::LocalIpv4Addresses();
  // The candidates are tried in order, and the first one missing from the PC's list is returned.
  for (const std::uint32_t candidate : {0xC0000201u, 0xC6336401u, 0xCB007101u}) {
    if (std::find(own.begin(), own.end(), candidate) == own.end()) return candidate;
  }
  // Reached only when the PC holds all three candidates, and this fallback is returned without
  // being checked.
  return 0xCB007102u;
}

TEST_F(UpdateTest, StartShowsTheStepsInOrderWithTheServerAtThePcsAddressAndRowOnesDefault) {
  OpenOnTheTab(1);
  EXPECT_TRUE(page->IsVisible(up::kCreateServer));
  EXPECT_TRUE(page->IsEnabled(up::kCreateServer));
  EXPECT_TRUE(page->IsVisible(up::kSendPassword));
  EXPECT_TRUE(page->IsEnabled(up::kSendPassword));
  EXPECT_TRUE(page->IsVisible(up::kUpdateNow));
  EXPECT_FALSE(page->IsEnabled(up::kUpdateNow));
  EXPECT_FALSE(page->IsEnabled(up::kChooseFirmware));
  EXPECT_FALSE(page->IsVisible(up::kProgress));
  // Each row's box starts disabled and carries its 1-based number, so index 0 reads "Device1" and
  // index 9 reads "Device10".
  for (int row = 0; row < Update::kRows; ++row) {
    EXPECT_FALSE(page->IsEnabled(up::kDeviceBox[row])) << row;
    EXPECT_EQ(page->GetText(up::kDeviceBox[row]), "Device" + std::to_string(row + 1));
  }
  // Row 1 shows an address but counts as unconfirmed until Enter or "2-Check All".
  EXPECT_EQ(page->GetText(up::kDeviceIp[0]), "172.16.5.205");
  // A stored address of 0 is how the page marks a row as unconfirmed, even while its field shows
  // text.
  EXPECT_EQ(Page().m_deviceIp[0].load(), 0u);
  const std::vector<std::uint32_t> own = net::LocalIpv4Addresses();
  // A PC with no IPv4 address skips the server check, and otherwise the server field should hold
  // the first address in the PC's list.
  if (!own.empty()) {
    std::uint32_t server = 0;
    page->GetAddress(up::kServerIp, &server);
    EXPECT_EQ(server, own.front());
  }
  // No message box may be shown at start.
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(UpdateTest, EnterConfirmsARowsAddressAndMovesTheFocusToTheGroupAMomentLater) {
  OpenOnTheTab(1);
  ASSERT_TRUE(ConfirmRow(2, "127.0.0.1"));
  EXPECT_TRUE(page->IsEnabled(up::kDeviceBox[2]));
  EXPECT_EQ(Page().m_deviceIp[2].load(), kLoopback);
  // Confirming an address stores it and enables the row's box, but it does not tick the box.
  EXPECT_EQ(Page().m_selected[2].load(), 0);  // confirmed, not selected
  EXPECT_EQ(backend.Focus().id, up::kDeviceIp[2]);
  // The focus first stays on the address field and reaches the group only later, so the test polls
  // for up to three seconds.
  EXPECT_TRUE(WaitFor([&] { return backend.Focus().id == up::kDeviceGroup; }, 3s));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(UpdateTest, EnterOnABlankAddressDisablesTheBoxButKeepsItsCheckAndTheSelection) {
  OpenOnTheTab(1);
  // Index 2 and index 9 show that the message numbers rows from 1 and that a two-digit row is
  // written in full.
  const int rows[] = {2, 9};
  for (const int row : rows) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(SelectRow(row, "127.0.0.1"));
    ASSERT_EQ(Page().m_selected[row].load(), 1);
    ASSERT_TRUE(ConfirmRow(row, "0.0.0.0"));
    EXPECT_FALSE(page->IsEnabled(up::kDeviceBox[row]));
    EXPECT_TRUE(page->IsChecked(up::kDeviceBox[row]));
    EXPECT_EQ(Page().m_selected[row].load(), 1);
    EXPECT_EQ(Page().m_deviceIp[row].load(), 0u);
  }
  // Each blank confirmation adds one box, named by the row index plus one.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Please input server Device IP3!",
                                                  "Please input server Device IP10!"}));
}

TEST_F(UpdateTest, EnterElsewhereOnlyMovesTheFocusAndEscNeverClosesTheDialog) {
  OpenOnTheTab(1);
  // In the server address and password fields, Enter only moves the focus to the device group.
  for (const int id : {up::kServerIp, up::kPassword}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(backend.PressKey(*page, id, ui::Key::Enter));
    EXPECT_EQ(backend.Focus().id, up::kDeviceGroup);
  }
  // Escape in a device address field neither ends the dialog nor confirms row 1's default address.
  ASSERT_TRUE(backend.PressKey(*page, up::kDeviceIp[0], ui::Key::Escape));
  EXPECT_FALSE(main->Ended());
  EXPECT_EQ(Page().m_deviceIp[0].load(), 0u);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(UpdateTest, CheckAllSelectsTheRowsWithAnAddressAndUncheckedSelectsNone) {
  OpenOnTheTab(1);
  ASSERT_TRUE(SelectRow(3, "127.0.0.1"));
  ASSERT_TRUE(ConfirmRow(3, "0.0.0.0"));  // row 4 blank again, its box disabled but checked

  // The first click ticks only rows that hold an address and confirms that address. Row 4's kept
  // tick is cleared because its field is blank.
  ASSERT_TRUE(backend.Click(*page, up::kCheckAll));
  // Only row 1's default address remains.
  EXPECT_EQ(Page().m_selected[0].load(), 1);
  EXPECT_TRUE(page->IsChecked(up::kDeviceBox[0]));
  EXPECT_TRUE(page->IsEnabled(up::kDeviceBox[0]));
  // Row 1's default text is now stored as a number, which makes the row confirmed.
  EXPECT_EQ(Page().m_deviceIp[0].load(), 0xAC1005CDu);
  for (int row = 1; row < Update::kRows; ++row) {
    EXPECT_EQ(Page().m_selected[row].load(), 0) << row;
    EXPECT_FALSE(page->IsChecked(up::kDeviceBox[row])) << row;
    EXPECT_FALSE(page->IsEnabled(up::kDeviceBox[row])) << row;
  }

  // With a box now ticked, the second click clears every row and disables every box, including row
  // 1's.
  ASSERT_TRUE(backend.Click(*page, up::kCheckAll));
  for (int row = 0; row < Update::kRows; ++row) {
    EXPECT_EQ(Page().m_selected[row].load(), 0) << row;
    EXPECT_FALSE(page->IsChecked(up::kDeviceBox[row])) << row;
    EXPECT_FALSE(page->IsEnabled(up::kDeviceBox[row])) << row;
  }
}

TEST_F(UpdateTest, ARowsBoxSelectsAndDeselectsItsRow) {
  OpenOnTheTab(1);
  ASSERT_TRUE(ConfirmRow(5, "127.0.0.1"));
  // Each click on a confirmed row's box toggles the selection.
  ASSERT_TRUE(backend.Click(*page, up::kDeviceBox[5]));
  EXPECT_EQ(Page().m_selected[5].load(), 1);
  ASSERT_TRUE(backend.Click(*page, up::kDeviceBox[5]));
  EXPECT_EQ(Page().m_selected[5].load(), 0);
  EXPECT_FALSE(page->IsChecked(up::kDeviceBox[5]));
}

TEST_F(UpdateTest, ClearContentEmptiesTheLog) {
  OpenOnTheTab(1);
  g_updateLog.AddString("one");
  g_updateLog.AddString("two");
  EXPECT_EQ(Log(), (std::vector<std::string>{"one", "two"}));
  ASSERT_TRUE(backend.Click(*page, up::kClearContent));
  EXPECT_TRUE(Log().empty());
}

TEST_F(UpdateTest, OnlyTheExactPasswordUnlocksTheFirmwareChoiceAndStartsAPass) {
  OpenOnTheTab(1);
  // Near misses of the accepted password: the wrong case, one character short, one extra, a
  // leading space and an empty field. Each must be refused.
  for (const char* typed : {"", "upk305172", "UPK30517", "UPK3051722", " UPK305172"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(backend.Type(*page, up::kPassword, typed));
    ASSERT_TRUE(backend.Click(*page, up::kSendPassword));
    EXPECT_EQ(BoxTexts().back(), "Wrong password!");
    EXPECT_FALSE(page->IsEnabled(up::kChooseFirmware));
  }
  // Five refusals produce exactly five boxes, and the handshake phase stays 0 throughout.
  EXPECT_EQ(BoxTexts().size(), 5u);
  EXPECT_EQ(Page().m_handshakePhase.load(), 0);

  // With no row selected the pass only says that it starts, and counts as a pass.
  ASSERT_TRUE(RunHandshake());
  EXPECT_TRUE(page->IsEnabled(up::kChooseFirmware));
  // Phase 3 marks a finished pass.
  EXPECT_EQ(Page().m_handshakePhase.load(), 3);
  EXPECT_EQ(Log(), std::vector<std::string>{"*************UPDATE START***************"});
  // A successful pass adds no message box.
  EXPECT_EQ(BoxTexts().size(), 5u);
}

TEST_F(UpdateTest, CreateServerListensOnAFreePortAndLogsEachJoin) {
  OpenOnTheTab(1);
  ASSERT_TRUE(CreateServer());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Server established, waiting for connection…！"});
  EXPECT_EQ(Page().m_serverListening.load(), 1);
  // The button is disabled once the server listens, so a second server cannot be created, and the
  // password field becomes usable.
  EXPECT_FALSE(page->IsEnabled(up::kCreateServer));
  EXPECT_TRUE(page->IsEnabled(up::kPassword));

  // A converter that joins before any handshake pass is upgraded from boot.
  net::Socket join = net::Socket::CreateTcp();
  ASSERT_EQ(net::Connect(join, kLoopback, ServerPort(), 1000), net::ConnectResult::Connected);
  EXPECT_TRUE(WaitForLog("127.0.0.1join"));
  EXPECT_TRUE(WaitFor([&] { return Page().m_joinState.load() == 1; }));
  // The listener accepted exactly one connection.
  EXPECT_EQ(g_serverSocket.Get()->AcceptCount(), 1);
}

TEST_F(UpdateTest, CreateServerFailsWhenThePortIsTakenOrTheAddressIsNotThePcs) {
  net::Listener taken;
  // Port 0 lets the system choose a free port, and the page is then opened with that occupied port
  // as its server port.
  ASSERT_TRUE(taken.Listen(kLoopback, 0, 1));
  OpenOnTheTab(1, taken.Port());
  struct Case {
    const char* address;
    const char* why;
  };
  // An address that no interface holds cannot be bound, so listening fails even when the port is
  // free.
  const std::string foreign = net::Ipv4ToText(AddressNotOfThisPc());
  const Case cases[] = {{"127.0.0.1", "the port is taken"},
                        {foreign.c_str(), "no address of this PC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(backend.Type(*page, up::kServerIp, c.address));
    ASSERT_TRUE(backend.Click(*page, up::kCreateServer));
    // Both causes produce the same message, and the button stays enabled so that the user can try
    // again.
    EXPECT_EQ(BoxTexts().back(), "Failed to listen to server！");
    EXPECT_EQ(Page().m_serverListening.load(), 0);
    EXPECT_TRUE(page->IsEnabled(up::kCreateServer));
  }
}

TEST_F(UpdateTest, UpdateNowWithoutLinkServerOrHandshakeWarnsAndOffersTheServerAgain) {
  OpenOnTheTab(1);
  // The click handler runs on the UI loop with the server button disabled beforehand, so the test
  // can see the warning re-enable it.
  backend.RunOnLoop([&] {
    page->Enable(up::kCreateServer, false);
    Page().OnBnClickedUpdateNow();
  });
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{
                ">Warning: Communication disconnected, restore the connection status!"});
  EXPECT_TRUE(page->IsEnabled(up::kCreateServer));
  // Without a link no send is requested.
  EXPECT_EQ(Page().m_sendRequested.load(), 0);
}

}  // namespace
}  // namespace update_test
