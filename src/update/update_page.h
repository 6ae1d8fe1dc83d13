#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/tcp_link.h"
#include "pages/tab_page.h"
#include "platform/thread/worker.h"

class Analog;

// The "PCS_Update " page (tab 5, template 142): the firmware update of up to ten converters over
// the network, step by step as its buttons are numbered: the converters' addresses, "2-Check
// All", "3-Create Server" (the server that converters join), the password and "5-Send password"
// (the handshake with each selected converter), "Choose firmware" (the image and its version
// check) and "6-Update Now" (the image to every joined converter). Every step writes its outcome
// into the page's log (g_updateLog).
//
// Threads: the buttons, the key filter and the server's notifications run on the UI thread; the
// handshake runs on UpgradeThread, one pass per "5-Send password"; the transfer on
// ClientSocketThread, which looks for a request every second. They share the flags below
// (atomics) and the server's list of connections (under its lock).
class Update : public TabPage {
 public:
  static constexpr std::uint16_t kDefaultServerPort = 6000;
  static constexpr int kRows = 10;
  // The page's own timer: moves the focus off an address field a moment after Enter.
  static constexpr int kFocusAwayTimer = 1;
  static constexpr int kFocusAwayDelayMs = 800;
  // The update server's timer: takes up the watches that it held back (serverSocket).
  static constexpr int kServerTimer = 2;
  // The transfer thread looks for a request this often; "6-Update Now" wakes it at once.
  static constexpr int kTransferPeriodMs = 1000;
  static constexpr std::size_t kBlockSize = 4096;
  // The handshake's bounds: the connection, and each answer.
  static constexpr int kConnectTimeoutMs = 3000;
  static constexpr int kReplyTimeoutMs = 5000;
  // Each converter takes the image at its own pace, however slow, as long as it takes it: one
  // that has not taken a further block (or the rest of the image) for kStallMs is stalled and
  // left behind, and so is one that, handed every byte, has not acknowledged them within it.
  static constexpr int kStallMs = 10000;

  // `converterPort`: the converters' Modbus TCP port (502); `serverPort`: where they join the
  // update server (6000; 0 takes any free port). Tests use others.
  explicit Update(std::uint16_t converterPort = comm::TcpLink::kDefaultPort,
                  std::uint16_t serverPort = kDefaultServerPort);
  ~Update() override;
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

  // Builds the page's window and binds the log to it.
  void Create(ui::Backend& backend, ui::Window& host);
  // Once, after Create: the buttons, the server address, row 1's default address, the workers.
  // `reserved` is kept and not used.
  void InitPage(Analog* analog, void* reserved = nullptr);
  // Stops and joins both workers, then closes the server and every connection and unbinds the
  // log. On the UI thread, at shutdown.
  void StopWorkers();

  // --- ui::Handler (UI thread)
  void OnCommand(int id, ui::Notify code, int item) override;
  // Esc is swallowed; Enter confirms an address field (or only moves the focus) and is swallowed.
  bool OnKey(ui::Key key) override;
  void OnTimer(int id) override;

  // --- The engineer (UI thread).
  // The check box of device row `row` (0 to 9).
  void OnBnClickedDevice(int row);
  void OnBnClickedCheckAll();
  void OnBnClickedClearContent();
  void OnBnClickedSendPassword();
  void OnBnClickedCreateServer();
  void OnBnClickedUpdateNow();
  void OnBnClickedChooseFirmware();

  // UI thread: a converter joined the server from `peer` (host order). `logLine` false: the
  // server's share of log lines for this second is spent, and the join is not logged.
  void OnDeviceJoin(std::uint32_t peer, bool logLine = true);
  // UI thread: the server's timer ticks once in `ms` (the server asks again when it needs).
  void ScheduleServerTick(int ms);
  // Any thread: whether `peer` (host order) is the address of a converter that answered the
  // latest handshake pass with the right model code, and so was sent the upgrade text.
  bool AnsweredHandshake(std::uint32_t peer) const;

  // --- The workers: one pass each.
  void UpgradeThread(platform::Worker& self);
  void RunUpgradeHandshake(platform::Worker& self);
  void ClientSocketThread(platform::Worker& self);
  void SendFirmwareFile(platform::Worker& self);

  std::string FirmwarePath() const;
  std::string FirmwareName() const;
  std::uint16_t ServerPort() const { return m_serverPort; }

  // The main dialog's link flags, copied at every change of the link.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  // "6-Update Now" asked the transfer thread to send the image.
  std::atomic<std::uint8_t> m_sendRequested{0};
  std::atomic<std::uint8_t> m_serverListening{0};
  // 0 no converter joined; 1 one joined before any handshake pass (an upgrade from boot); 2 one
  // joined after a pass.
  std::atomic<std::uint8_t> m_joinState{0};
  // 3 once a handshake pass has run since the last transfer request, else 0.
  std::atomic<std::uint8_t> m_handshakePhase{0};
  // A transfer has run at least once.
  std::atomic<std::uint8_t> m_transferDone{0};
  std::array<std::atomic<std::uint8_t>, kRows> m_selected{};
  // The address confirmed in each row (host order), 0 for none.
  std::array<std::atomic<std::uint32_t>, kRows> m_deviceIp{};
  // A handshake pass is requested or running.
  std::atomic<std::uint8_t> m_upgradeRunning{0};
  // Each row's converter kind from the latest pass: 0 none, 1 or 2, 0xFF (upgrade_frames.h).
  std::array<std::atomic<std::uint8_t>, kRows> m_deviceState{};
  // The version in the name of the last ".bin" image judged.
  std::atomic<std::uint16_t> m_firmwareVersion{0};
  Analog* m_analog = nullptr;
  void* m_reserved = nullptr;

 protected:
  void OnLinkChanged(const LinkState& link) override {
    m_tcpConnected.store(link.tcpConnected ? 1 : 0);
    m_comOpen.store(link.comOpen ? 1 : 0);
  }

 private:
  // The check box of device row `row` that `id` names, or -1.
  static int RowOfBox(int id);
  static int RowOfField(int id);
  void ConfirmRow(int row);
  // One row of a handshake pass: its converter checked and told the upgrade text.
  void HandshakeWithRow(int row, const std::string& upgradeText, platform::Worker& self);
  // The end of a failed transfer: the message, the log line, the buttons to start again.
  void ReportTransferFailure(const std::string& message);
  void Box(const std::string& text) const;
  void SetFirmware(std::string path, std::string name);

  const std::uint16_t m_converterPort;
  const std::uint16_t m_serverPort;
  std::unique_ptr<platform::Worker> m_clientSocketThread;
  std::unique_ptr<platform::Worker> m_upgradeThread;

  mutable std::mutex m_firmwareMutex;
  std::string m_firmwarePath;
  std::string m_firmwareName;

  // Each row's address while its converter has answered the latest handshake pass, else 0;
  // set before the converter is told where to join, so that its join finds it.
  std::array<std::atomic<std::uint32_t>, kRows> m_answeredIp{};

  // UI thread only: the address field whose Enter waits for the focus to move away.
  int m_focusAwayFrom = -1;
  bool m_stopped = false;
};
