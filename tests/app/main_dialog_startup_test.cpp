// The main dialog as it opens, its tabs, its keys, its about box, and the application's run.

#include <array>
#include <future>
#include <thread>

#include "app/default_device_ip.h"
#include "app/tolvane_app.h"
#include "main_dialog_fixture.h"
#include "platform/serial/serial_port.h"

namespace app_test {
namespace {

// Checks the main dialog as it opens: its connect buttons, baud rate, port list and default device
// address, the hidden time-out display, its tab captions and which page shows, the link flags and
// cross-page pointers each page gets, and then tab switching, page layout, keys that must not
// close it, the modal about box and an application run that ends on close. The three helpers read
// the tab items, list the pages in tab order and gather the pages' active flags, which leave out
// the update page.
std::vector<std::string> TabCaptions(const ui::Window& window) {
  std::vector<std::string> captions;
  window.WithControls([&](const std::vector<ui::detail::ControlState>& controls) {
    for (const auto& c : controls) {
      if (c.id == md::kTab) captions = c.items;
    }
  });
  return captions;
}

std::array<ui::Window*, 8> PagesByTab(CTolvaneDlg& dlg) {
  return {&dlg.m_analog.Wnd(),   &dlg.m_alarm.Wnd(),  &dlg.m_regulation.Wnd(), &dlg.m_setting.Wnd(),
          &dlg.m_download.Wnd(), &dlg.m_update.Wnd(), &dlg.m_monitor.Wnd(),    &dlg.m_debug.Wnd()};
}

// m_active of Analog, Alarm, Regulation, Setting, Download, Monitor, Debug.
std::array<int, 7> ActiveFlags(const CTolvaneDlg& dlg) {
  // Seven flags in the order of the tabs, skipping the update page at tab 5, so index k is not tab
  // k from tab 5 on.
  return {dlg.m_analog.m_active.load(),     dlg.m_alarm.m_active.load(),
          dlg.m_regulation.m_active.load(), dlg.m_setting.m_active.load(),
          dlg.m_download.m_active.load(),   dlg.m_monitor.m_active.load(),
          dlg.m_debug.m_active.load()};
}

TEST_F(MainDialogTest, OpensReadyForTcpOrTheComPortWithTheInformationPageShown) {
  Open(comm::TcpLink::kDefaultPort);

  EXPECT_EQ(main->GetText(md::kTcpButton), "Connect");
  EXPECT_TRUE(main->IsEnabled(md::kTcpButton));
  EXPECT_EQ(main->GetText(md::kComButton), "Connect");
  EXPECT_TRUE(main->IsEnabled(md::kComButton));
  // Baud item 1 is the one shown as "19200".
  EXPECT_EQ(main->ComboGetSel(md::kBaud), 1);
  EXPECT_EQ(main->GetText(md::kBaud), "19200");
  const std::vector<std::string> ports = platform::serial::ListPorts();
  EXPECT_EQ(main->ComboCount(md::kComPort), static_cast<int>(ports.size()));
  // With no serial port listed nothing is selected (-1); otherwise the first port is.
  EXPECT_EQ(main->ComboGetSel(md::kComPort), ports.empty() ? -1 : 0);
  std::uint32_t address = 1;
  main->GetAddress(md::kAddress, &address);
  const std::vector<std::uint32_t> local = platform::net::LocalIpv4Addresses();
  // With no local IPv4 address the field is expected to read 0; the preset of 1 above means
  // GetAddress must have written it.
  EXPECT_EQ(address, local.empty() ? 0u : app::ChooseDefaultDeviceIp(local));
  EXPECT_FALSE(main->IsVisible(md::kTimeoutLabel));
  EXPECT_FALSE(main->IsVisible(md::kTimeoutSeconds));

  // Every caption carries a trailing space, and the check compares the strings exactly.
  EXPECT_EQ(TabCaptions(*main),
            (std::vector<std::string>{"PCS_Information ", "Status Alarm ",
                                      "PCS_Control_Regulation ", "PCS_Set ", "Record_Download ",
                                      "PCS_Update ", "Monitor_Set ", "Debug "}));
  EXPECT_EQ(main->TabGetSel(md::kTab), 0);
  const auto pages = PagesByTab(*dlg);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // Only tab 0's page, the information page, is visible at start.
    EXPECT_EQ(pages[k]->IsWindowVisible(), k == 0) << "tab " << k;
  }

  EXPECT_EQ(dlg->linkMode.load(), 0);
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
  EXPECT_EQ(dlg->m_comOpen.load(), 0);
  EXPECT_EQ(dlg->m_tcpWanted.load(), 0);
  // Told disabled with the TCP mode, as the pages start.
  EXPECT_EQ(dlg->m_regulation.m_enabled.load(), 0);
  EXPECT_EQ(dlg->m_regulation.m_linkIsTcp.load(), 1);
  EXPECT_EQ(dlg->m_setting.m_linkIsTcp.load(), 1);
  EXPECT_EQ(dlg->m_monitor.m_linkIsTcp.load(), 1);
  EXPECT_EQ(dlg->m_download.m_linkIsTcp.load(), 1);
  EXPECT_EQ(dlg->m_analog.m_linkIsTcp.load(), 0);
  // Only the information page starts active, matching the visible tab.
  EXPECT_EQ(ActiveFlags(*dlg), (std::array<int, 7>{1, 0, 0, 0, 0, 0, 0}));
  // The pages know one another and the master.
  EXPECT_EQ(dlg->m_regulation.m_analogPage, &dlg->m_analog);
  EXPECT_EQ(dlg->m_setting.m_analogImage, &dlg->m_analog.m_registerImage);
  EXPECT_EQ(dlg->m_debug.m_download, &dlg->m_download);
  EXPECT_EQ(dlg->m_debug.m_folder, ".//log/");
  EXPECT_EQ(dlg->m_download.m_modbus, dlg->m_pModbus.get());
  EXPECT_EQ(dlg->m_update.m_analog, &dlg->m_analog);
}

TEST_F(MainDialogTest, EachTabShowsItsPageAndActivatesThePagesThatServeIt) {
  Open(comm::TcpLink::kDefaultPort);
  // Tabs 4 and 5 keep the information page's poll running.
  const std::array<std::array<int, 7>, 8> expected = {{
      {1, 0, 0, 0, 0, 0, 0},
      {0, 1, 0, 0, 0, 0, 0},
      {0, 0, 1, 0, 0, 0, 0},
      {0, 0, 0, 1, 0, 0, 0},
      {1, 0, 0, 0, 1, 0, 0},
      {1, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 1, 0},
      {0, 0, 0, 0, 0, 0, 1},
  }};
  const auto pages = PagesByTab(*dlg);
  // The tabs are visited out of order so each switch leaves a different page, and the run ends
  // back on tab 0.
  for (int k : {3, 4, 6, 5, 1, 7, 2, 0}) {
    SCOPED_TRACE("tab " + std::to_string(k));
    ASSERT_TRUE(backend.Select(*main, md::kTab, k));
    EXPECT_EQ(ActiveFlags(*dlg), expected[k]);
    // Exactly one page is visible per tab; pages[p] is indexed by tab, unlike the active flags.
    for (int p = 0; p < 8; ++p) EXPECT_EQ(pages[p]->IsWindowVisible(), p == k);
  }
}

TEST_F(MainDialogTest, PagesLieOverTheTabControlBelowItsCaptions) {
  Open(comm::TcpLink::kDefaultPort);
  ASSERT_TRUE(backend.Resize(*main, 900, 700));
  const ui::Rect tab = main->ControlRect(md::kTab);
  // With a 900 by 700 client area, the tab control keeps 5 px on the left, right and bottom and
  // starts at 60.
  EXPECT_EQ(tab, (ui::Rect{5, 60, 895, 695}));
  for (ui::Window* page : PagesByTab(*dlg)) {
    // Each page matches the tab control except its top, 23 px lower, which leaves the caption row
    // uncovered.
    EXPECT_EQ(page->WindowRect(), (ui::Rect{5, 83, 895, 695}));
  }
}

TEST_F(MainDialogTest, EscNeverClosesTheDialog) {
  Open(comm::TcpLink::kDefaultPort);
  ASSERT_TRUE(backend.PressKey(*main, md::kAddress, ui::Key::Escape));
  ASSERT_TRUE(backend.PressKey(dlg->m_analog.Wnd(), ui::kNoId, ui::Key::Escape));
  // Enter on the baud combo must not act as a default button: neither ending the dialog nor
  // connecting, as the checks below show.
  ASSERT_TRUE(backend.PressKey(*main, md::kBaud, ui::Key::Enter));
  EXPECT_FALSE(main->Ended());
  EXPECT_EQ(dlg->m_tcpConnected.load(), 0);
}

TEST_F(MainDialogTest, TheSystemMenuOpensTheAboutBoxAndOkHidesIt) {
  Open(comm::TcpLink::kDefaultPort);
  const auto menu = main->SystemMenu();
  // The system menu carries exactly one entry of this program's own.
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].text, "关于 Tolvane(&A)...");

  ASSERT_TRUE(backend.SysCommand(*main, md::kAboutCommand));
  ui::Window* about = dlg->m_about.Wnd();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->DialogId(), res::about_dialog::kDialogId);
  EXPECT_TRUE(about->IsWindowVisible());
  // Modal: the main window and its pages take no input while it is open.
  EXPECT_EQ(about->ModalOwner(), main);
  // While the about box is modal, input to the main window is refused and returns false, so the
  // tab stays at 0.
  EXPECT_FALSE(backend.Select(*main, md::kTab, 1));
  EXPECT_FALSE(backend.SysCommand(*main, md::kAboutCommand));
  EXPECT_EQ(main->TabGetSel(md::kTab), 0);
  ASSERT_TRUE(backend.Click(*about, res::about_dialog::kOk));
  EXPECT_FALSE(about->IsWindowVisible());
  EXPECT_TRUE(backend.Select(*main, md::kTab, 1));

  // The same box comes back; closing it only hides it.
  ASSERT_TRUE(backend.SysCommand(*main, md::kAboutCommand));
  // The same window object is reused rather than rebuilt.
  EXPECT_EQ(dlg->m_about.Wnd(), about);
  EXPECT_TRUE(about->IsWindowVisible());
  ASSERT_TRUE(backend.PressKey(*about, ui::kNoId, ui::Key::Escape));
  EXPECT_FALSE(about->IsWindowVisible());
  EXPECT_FALSE(main->Ended());
  // A system command other than the about entry is not accepted.
  EXPECT_FALSE(backend.SysCommand(*main, 0x20));
}

TEST(TolvaneAppTest, ClosingTheWindowEndsTheRunWithTheLinkUp) {
  sim::Simulator converter;
  const std::uint16_t port = converter.StartTcp();
  ASSERT_NE(port, 0);
  ui::HeadlessBackend backend;
  // The application is pointed at the simulator's TCP port rather than the default one.
  CTolvaneApp app(backend, port);
  std::promise<CTolvaneDlg*> started;
  // The hook runs on the application's thread and hands the built dialog to this thread through
  // the promise.
  app.SetStartedHook([&](CTolvaneDlg& dlg) { started.set_value(&dlg); });
  // InitInstance blocks until the dialog ends, so it runs on its own thread while this one drives
  // the window.
  std::future<int> run = std::async(std::launch::async, [&] { return app.InitInstance(); });
  CTolvaneDlg* dlg = started.get_future().get();
  ui::Window& main = dlg->Wnd();
  ASSERT_TRUE(backend.WaitFor([&] { return main.IsWindowVisible(); }, 5s));

  ASSERT_TRUE(backend.Type(main, md::kAddress, "127.0.0.1"));
  ASSERT_TRUE(backend.Click(main, md::kTcpButton));
  // The connect handler has finished by the time Click returns, so the flag can be read at once.
  ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
  ASSERT_TRUE(backend.WaitFor([&] { return converter.OpenTcpConnections() == 1; }, 5s));

  ASSERT_TRUE(backend.Close(main));
  // Closing the window must let InitInstance return within 10 s, with 0 as its result.
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
  // The link went with the dialog.
  EXPECT_TRUE(backend.WaitFor([&] { return converter.OpenTcpConnections() == 0; }, 5s));
}

}  // namespace
}  // namespace app_test
