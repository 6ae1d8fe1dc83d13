#include "app/main_dialog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/default_device_ip.h"
#include "comm/serial_handle.h"
#include "platform/net/socket.h"
#include "platform/serial/serial_port.h"
#include "res/main_dialog_template.h"

namespace md = res::main_dialog;

CTolvaneDlg::CTolvaneDlg(ui::Backend& backend, std::uint16_t converterPort,
                         std::uint16_t updateServerPort)
    : m_backend(backend),
      m_converterPort(converterPort),
      m_download(converterPort),
      m_update(converterPort, updateServerPort) {}

CTolvaneDlg::~CTolvaneDlg() {
  // The handlers and timers run on the UI thread: stopping there means none is half way.
  if (m_backend.IsUiThread() || !m_backend.Invoke([this] { Teardown(); })) Teardown();
}

void CTolvaneDlg::Teardown() {
  if (m_tornDown) return;
  m_tornDown = true;
  m_backend.SetFocusListener(nullptr);
  if (m_wnd) {
    m_wnd->KillTimer(kSuperviseTimer);
    m_wnd->KillTimer(kFocusTimer);
    m_wnd->KillTimer(kTimeoutTimer);
  }
  // Workers sitting in a message box or waiting for the UI thread are let go first.
  m_backend.Shutdown();
  // Then every wait on the converter is cut, whatever the converter does, so that the joins
  // below do not wait on it: the master takes no more transactions, and the links and the COM
  // port end the replies under way.
  if (m_pModbus) m_pModbus->Stop();
  if (m_pTcpLink) m_pTcpLink->Shutdown();
  if (m_download.m_link) m_download.m_link->Shutdown();
  if (m_comOpen.load() != 0) comm::g_hCom.Close();
  m_analog.StopWorkers();
  m_alarm.StopWorkers();
  m_regulation.StopWorkers();
  m_setting.StopWorkers();
  m_monitor.StopWorkers();
  m_download.StopWorkers();
  m_update.StopWorkers();
  m_debug.StopWorkers();
  m_pModbus.reset();
  m_pTcpLink.reset();
}

bool CTolvaneDlg::OnInitDialog() {
  m_wnd = m_backend.CreateTop(res::MainDialogTemplate(), *this);
  m_wnd->AppendSystemMenu(md::kAboutCommand, md::kAboutMenuText);
  // A move of the focus is handed on at once; timer 2 then only keeps it fresh.
  m_backend.SetFocusListener([this] {
    if (m_focusPublishing && !m_tornDown) PublishFocus();
  });

  m_pTcpLink = std::make_unique<comm::TcpLink>(m_converterPort);
  InitDefaultDeviceIp();
  m_wnd->SetText(md::kTcpButton, "Connect");
  m_tcpConnected.store(0);
  m_wnd->SetText(md::kComButton, "Connect");
  // No TCP link is up yet: an engineer with only a serial cable can open the COM port at once.
  m_wnd->Enable(md::kComButton, true);

  for (const std::string& port : platform::serial::ListPorts()) m_wnd->ComboAdd(md::kComPort, port);
  m_wnd->ComboSetSel(md::kComPort, 0);
  m_wnd->ComboSetSel(md::kBaud, 1);

  m_pModbus = std::make_unique<comm::ModbusMaster>(&linkMode, m_pTcpLink.get());

  for (std::size_t k = 0; k < md::kTabCaptions.size(); ++k) {
    m_wnd->TabInsert(md::kTab, static_cast<int>(k), md::kTabCaptions[k]);
  }
  m_analog.Create(m_backend, *m_wnd);
  m_setting.Create(m_backend, *m_wnd);
  m_regulation.Create(m_backend, *m_wnd);
  m_alarm.Create(m_backend, *m_wnd);
  m_download.Create(m_backend, *m_wnd);
  m_update.Create(m_backend, *m_wnd);
  m_monitor.Create(m_backend, *m_wnd);
  m_debug.Create(m_backend, *m_wnd);
  Layout();
  ShowPages(0);

  WirePages();
  return true;
}

void CTolvaneDlg::WirePages() {
  comm::ModbusMaster* master = m_pModbus.get();
  m_analog.InitPage(&m_alarm, &m_setting, master);

  m_regulation.m_analogPage = &m_analog;
  m_regulation.m_modbus = master;
  m_regulation.EnableControls(0, 1);
  m_regulation.StartWorkers();

  m_alarm.Init();

  m_setting.EnableControls(false, true);
  m_setting.m_modbus = master;
  m_setting.m_analogPage = &m_analog;
  m_setting.m_analogImage = &m_analog.m_registerImage;
  m_setting.Wnd().ComboSetSel(1040, 0);  // battery parameter
  m_setting.Wnd().ComboSetSel(1228, 0);  // reference quantity
  m_setting.ShowCalibrationGroup(false);
  m_setting.ShowCommandGroup(false);
  m_setting.StartWorkers();

  m_download.Init(&m_analog, &m_monitor, master);

  m_monitor.m_modbus = master;
  m_monitor.m_analogPage = &m_analog;
  m_monitor.EnableControls(0, 1);
  m_monitor.StartWorkers();

  m_update.InitPage(&m_analog);

  m_debug.m_modbus = master;
  m_debug.m_download = &m_download;
  m_debug.m_analog = &m_analog;
  m_debug.m_monitor = &m_monitor;
  m_debug.m_folder = m_download.LogFolder();
  m_debug.StartWorkers();

  m_setting.ShowSettingsGroup(false);
}

int CTolvaneDlg::InitDefaultDeviceIp() {
  const std::vector<std::uint32_t> addresses = platform::net::LocalIpv4Addresses();
  if (addresses.empty()) {
    m_wnd->SetAddress(md::kAddress, 0);
    return 0;
  }
  for (const std::uint32_t address : addresses) {
    std::printf("%s\n", platform::net::Ipv4ToText(address).c_str());
  }
  m_wnd->SetAddress(md::kAddress, app::ChooseDefaultDeviceIp(addresses));
  return 1;
}

std::array<TabPage*, 8> CTolvaneDlg::PagesByTab() {
  return {&m_analog,   &m_alarm,  &m_regulation, &m_setting,
          &m_download, &m_update, &m_monitor,    &m_debug};
}

void CTolvaneDlg::Layout() {
  // Nothing moves until every page has its window (a resize may come while they are made).
  const std::array<TabPage*, 8> pages = PagesByTab();
  if (!m_wnd || std::any_of(pages.begin(), pages.end(),
                            [](const TabPage* page) { return !page->HasWindow(); })) {
    return;
  }
  const ui::Rect tab = m_wnd->ClientRect().Deflated(5, 60, 5, 5);
  m_wnd->MoveControl(md::kTab, tab);
  // The pages lie over the tab control's client area below its captions.
  const ui::Rect tabClient{0, 0, tab.Width(), tab.Height()};
  const ui::Rect page = tabClient.Deflated(0, 23, 0, 0);
  const ui::Rect inHost{tab.left + page.left, tab.top + page.top, tab.left + page.right,
                        tab.top + page.bottom};
  for (TabPage* p : pages) p->Wnd().MoveWindow(inHost);
  // The lists end with their page: placed by the offsets above, a list would reach a few pixels
  // past its page's bottom, which only made the page scroll by them.
  ui::Rect list = page.Deflated(0, 0, 0, 20);
  list.bottom = std::min(list.bottom, inHost.Height());
  m_analog.Wnd().MoveControl(1004, list);
  m_alarm.Wnd().MoveControl(1013, list);
}

void CTolvaneDlg::OnSize() {
  Layout();
}

bool CTolvaneDlg::OnKey(ui::Key key) {
  if (key == ui::Key::Enter) {
    // Enter presses the button that belongs to the focused control of this window, as a click
    // would: never a button that is disabled.
    const ui::FocusInfo focus = m_backend.Focus();
    if (focus.valid && focus.window == m_wnd.get()) {
      if (focus.id == md::kAddress && m_wnd->IsEnabled(md::kTcpButton)) {
        OnBnClickedTcpConnect();
      } else if (focus.id == md::kComButton && m_wnd->IsEnabled(md::kComButton)) {
        OnBnClickedComOpen();
      }
    }
  }
  return true;  // neither Enter nor Esc ever closes the dialog
}

void CTolvaneDlg::OnSysCommand(int command) {
  if (command == md::kAboutCommand) m_about.Show(m_backend, *m_wnd);
}

void CTolvaneDlg::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (id == md::kTab && code == ui::Notify::SelChange) {
    OnTcnSelchangeTab();
  } else if (id == md::kTcpButton && code == ui::Notify::Clicked) {
    OnBnClickedTcpConnect();
  } else if (id == md::kComButton && code == ui::Notify::Clicked) {
    OnBnClickedComOpen();
  }
}
