#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "app/about_dialog.h"
#include "comm/modbus_master.h"
#include "comm/tcp_link.h"
#include "pages/communication/monitor_page.h"
#include "pages/regulation/regulation_page.h"
#include "pages/settings/setting_page.h"
#include "pages/live/alarm_page.h"
#include "pages/live/analog_page.h"
#include "platform/ui/backend.h"
#include "platform/ui/window.h"
#include "records/debug_page.h"
#include "records/download_page.h"
#include "update/update_page.h"

// The main dialog (template 102): the converter's address, the TCP and COM buttons, the eight
// tab pages, the link state that every page follows, and the supervision timers.
//
// Handlers and timers run on the UI thread. The dialog is destroyed on the UI thread too (as
// the program does after the run); the destructor releases every message box, stops and joins
// the pages' workers and then the links' before any member goes.
class CTolvaneDlg : public ui::Handler {
 public:
  // Timers: link supervision, focus publication, time-out display.
  static constexpr int kSuperviseTimer = 1;
  static constexpr int kFocusTimer = 2;
  static constexpr int kTimeoutTimer = 3;

  // `converterPort`: the converter's Modbus TCP port (502; tests and the simulator use others);
  // `updateServerPort`: where converters join the update page's server (6000).
  explicit CTolvaneDlg(ui::Backend& backend,
                       std::uint16_t converterPort = comm::TcpLink::kDefaultPort,
                       std::uint16_t updateServerPort = Update::kDefaultServerPort);
  ~CTolvaneDlg() override;
  CTolvaneDlg(const CTolvaneDlg&) = delete;
  CTolvaneDlg& operator=(const CTolvaneDlg&) = delete;

  // Builds the window, the link, the master and the pages, wires the pages and starts their
  // workers.
  bool OnInitDialog();
  ui::Window& Wnd() const { return *m_wnd; }

  // --- ui::Handler
  void OnCommand(int id, ui::Notify code, int item) override;
  void OnTimer(int id) override;
  void OnSize() override;
  bool OnKey(ui::Key key) override;
  void OnSysCommand(int command) override;

  // --- Link handling.
  void OnBnClickedTcpConnect();
  void ReconnectTcp();
  void OnBnClickedComOpen();
  // Tells every page the link as it now is, (link up, link mode) with the flags: one call for
  // each page, which takes what it needs and, while no link can bring them, lets go of the
  // values it showed of the converter.
  void EnablePageControls(std::uint8_t enable, std::uint8_t mode);

  // --- Tabs and supervision.
  void OnTcnSelchangeTab();
  void UpdateTimeoutDisplay();
  // 1 after choosing the address from the PC's own, 0 when they cannot be listed (0.0.0.0).
  int InitDefaultDeviceIp();

  // Link state: 0 Modbus RTU on the COM port, 1 Modbus TCP; the master reads it.
  std::atomic<std::uint8_t> linkMode{0};
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  // The engineer connected TCP and has not disconnected: the gate of the automatic reconnect.
  std::atomic<std::uint8_t> m_tcpWanted{0};

 private:
  ui::Backend& m_backend;
  const std::uint16_t m_converterPort;
  // Windows go after the pages (a page's window hangs in the main one).
  std::unique_ptr<ui::Window> m_wnd;

 public:
  CAboutDlg m_about;
  // The pages, held for the whole run.
  Setting m_setting;
  Analog m_analog;
  Regulation m_regulation;
  Alarm m_alarm;
  Download m_download;
  Update m_update;
  Monitor m_monitor;
  Debug m_debug;
  std::unique_ptr<comm::TcpLink> m_pTcpLink;
  std::unique_ptr<comm::ModbusMaster> m_pModbus;

 private:
  // The pages in the order of their tabs.
  std::array<TabPage*, 8> PagesByTab();
  void Layout();
  void ShowPages(int tab);
  void WirePages();
  // The TCP link is about to be closed.
  void LinkGoingDown();
  // The time-out display goes and its seconds start again from 0.
  void HideTimeoutDisplay();
  // A link is wanted: the engineer's TCP connection (also while it is being remade) or the COM
  // port. Time-outs are shown only for a wanted link.
  bool LinkWanted() const;
  comm::MessageOwner LinkMessages();
  void StartTimers(bool withTimeoutDisplay);
  void SuperviseLink();
  void PublishFocus();
  void ShowDeviceText();
  void OnTcpConnected();
  void Teardown();

  // A link handler is running (it may sit in a connect's message box, whose loop runs timers):
  // the supervision then waits for its next tick. UI thread only.
  bool m_linkBusy = false;
  // UI thread: the supervision drops the TCP link to remake it at once (EnablePageControls).
  bool m_remakingLink = false;
  bool m_tornDown = false;
  // UI thread: timer 2 has been started, so focus moves are published.
  bool m_focusPublishing = false;
  // UI thread: when the display began to count the present time-outs (from 0 to 1).
  std::chrono::steady_clock::time_point m_timeoutsSince{};
};
