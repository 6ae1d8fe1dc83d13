// The update server and the transfer: "3-Create Server", "6-Update Now", and the transfer thread
// that sends the image to every joined converter and ends the update when they have answered.

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "res/update_page_template.h"
#include "update/client_socket.h"
#include "update/server_socket.h"
#include "update/socket_io.h"
#include "update/update_log.h"
#include "update/update_page.h"

namespace up = res::update_page;
namespace net = platform::net;

namespace {

constexpr char kTextFileUnreadable[] = "Failed to read the firmware file!";

std::string TransferErrorText(int error) {
  return "Connection down: Binary file transfer error:" + std::to_string(error) + " ";
}

// The errors of a listening socket that the address or port could not be had.
bool IsAddressError(int error) {
  return error == net::kWsaEAddressInUse || error == net::kWsaEAddressNotAvailable ||
         error == net::kWsaEAccess;
}

}  // namespace

void Update::OnBnClickedCreateServer() {
  // A server made before goes with every connection it accepted.
  if (const auto earlier = g_serverSocket.Exchange(nullptr)) earlier->Close();
  g_clientSocket.Exchange(std::make_shared<CClientSocket>());
  const auto server = std::make_shared<serverSocket>(m_wnd->GetBackend(), this, m_serverPort);
  g_serverSocket.Exchange(server);

  std::uint32_t address = 0;
  m_wnd->GetAddress(up::kServerIp, &address);
  if (const int error = server->Listen(address); error != net::kNoError) {
    m_serverListening.store(0);
    Box(IsAddressError(error) ? "Failed to listen to server！" : "Failed to establish server！");
    return;
  }
  m_serverListening.store(1);
  Box("Server established, waiting for connection…！");
  m_wnd->Enable(up::kCreateServer, false);
  m_wnd->Enable(up::kPassword);
}

void Update::OnBnClickedUpdateNow() {
  if (m_comOpen.load() == 0 && m_tcpConnected.load() == 0 && m_serverListening.load() == 0 &&
      m_handshakePhase.load() != 3) {
    Box(">Warning: Communication disconnected, restore the connection status!");
    m_wnd->Enable(up::kCreateServer);
    return;
  }
  m_sendRequested.store(1);
  m_joinState.store(0);
  m_handshakePhase.store(0);
  m_wnd->Enable(up::kChooseFirmware, false);
  // The transfer starts now rather than at the thread's next look.
  if (m_clientSocketThread) m_clientSocketThread->Wake();
}

void Update::ClientSocketThread(platform::Worker& self) {
  if (m_sendRequested.load() != 0) {
    SendFirmwareFile(self);
    m_sendRequested.store(0);
    m_joinState.store(0);
    m_handshakePhase.store(0);
    m_transferDone.store(1);
  }
  // A converter's update has ended, or a connection has closed: the joins of the update that has
  // run leave the list. Whoever closed is gone already; a converter that joined since, alone or
  // beside a peer that came and went, stays listed for the next image.
  const auto flags = g_clientSocket.Get();
  if (m_serverListening.load() == 1 && flags && flags->m_closed.load() == 1 &&
      m_transferDone.load() == 1) {
    if (const auto server = g_serverSocket.Get()) server->RemoveFinishedConnections();
    g_updateLog.AddString("Client Socket Closed。");
    flags->m_closed.store(0);
  }
  self.Gate().WaitFor(std::chrono::milliseconds(kTransferPeriodMs));
}

void Update::ReportTransferFailure(const std::string& message) {
  Box(message);
  m_wnd->Enable(up::kSendPassword);
  m_wnd->Enable(up::kCreateServer);
  g_updateLog.AddString("Update failed: file transfer error!");
  m_sendRequested.store(0);
}

void Update::SendFirmwareFile(platform::Worker& self) {
  m_wnd->Enable(up::kUpdateNow, false);
  m_wnd->Enable(up::kChooseFirmware, false);
  std::ifstream file(FirmwarePath(), std::ios::binary | std::ios::ate);
  const std::streamoff length = file ? static_cast<std::streamoff>(file.tellg()) : -1;
  if (length < 0 || !file.seekg(0)) {
    ReportTransferFailure(kTextFileUnreadable);
    return;
  }
  m_wnd->SetProgressPos(up::kProgress, 0);

  const auto server = g_serverSocket.Get();
  if (!server) {
    Box("Connection down!");
    ReportTransferFailure(TransferErrorText(net::kWsaENotConnected));
    return;
  }
  // Every joined converter takes the image at its own pace, from its own place in the file. One
  // that fails or stalls is reported and left behind as soon as it does; the others go on.
  const std::vector<std::shared_ptr<CClientSocket>> targets = server->Connections();
  if (targets.empty()) {
    ReportTransferFailure(TransferErrorText(net::kWsaENotConnected));
    return;
  }
  std::vector<int> fds;
  for (const auto& target : targets) {
    target->m_served.store(true);
    fds.push_back(target->Fd());
  }
  int lastError = net::kNoError;
  update_io::ImageSend send;
  send.length = static_cast<std::uint64_t>(length);
  send.blockSize = kBlockSize;
  send.stallMs = kStallMs;
  send.source = [&file](std::uint64_t offset, std::span<std::uint8_t> into) {
    return static_cast<bool>(
        file.seekg(static_cast<std::streamoff>(offset)) &&
        file.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size())));
  };
  send.settled = [&](std::size_t i, int outcome) {
    if (outcome == net::kNoError || outcome == net::kWsaEInterrupted) return;
    lastError = outcome;
    g_updateLog.AddString(net::Ipv4ToText(targets[i]->Peer()) + " " + TransferErrorText(outcome));
    // It holds part of an image: its join is ended, so that it neither waits on a transfer
    // that has left it behind nor is served a second image from the middle of its first, and
    // its place among the joined converters is free again.
    targets[i]->Shutdown();
  };
  send.progress = [&](std::uint64_t bytes) {
    m_wnd->SetProgressPos(up::kProgress, static_cast<int>(std::min<std::uint64_t>(bytes, INT_MAX)));
  };
  const bool readable = update_io::SendImage(fds, send, self);
  if (self.StopRequested()) return;  // the program is closing: nobody to tell
  if (!readable) {
    ReportTransferFailure(kTextFileUnreadable);
    return;
  }
  if (lastError != net::kNoError) {
    ReportTransferFailure(TransferErrorText(lastError));
    return;
  }
  m_wnd->Enable(up::kSendPassword);
  g_updateLog.AddString("Binary file sent successful!");
  g_updateLog.AddString(
      "Please wait HMI to enter home page, which indicates updating accomplished！");
  m_sendRequested.store(0);
}
