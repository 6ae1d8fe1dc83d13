// The upgrade handshake: "5-Send password" and the pass of UpgradeThread, which checks each
// selected converter's model code and kind over Modbus TCP and sends it the upgrade text.

#include <array>
#include <chrono>
#include <span>
#include <string>

#include "platform/net/socket.h"
#include "res/update_page_template.h"
#include "update/server_socket.h"
#include "update/socket_io.h"
#include "update/update_log.h"
#include "update/update_page.h"
#include "update/upgrade_frames.h"

namespace up = res::update_page;
namespace net = platform::net;

namespace {

// Sends a request and receives its reply (as much as its header announces, at most
// upgrade::kReplySize bytes) into `reply`.
void Exchange(int fd, std::span<const std::uint8_t> request,
              std::array<std::uint8_t, upgrade::kReplySize>& reply, platform::Worker& self) {
  reply.fill(0);
  if (update_io::SendAll(fd, request, self, Update::kReplyTimeoutMs) != net::kNoError) return;
  update_io::ReceiveUntil(fd, reply, Update::kReplyTimeoutMs, self, upgrade::ReplyComplete);
}

}  // namespace

void Update::OnBnClickedSendPassword() {
  if (m_wnd->GetText(up::kPassword) != upgrade::kPassword) {
    Box("Wrong password!");
    return;
  }
  m_wnd->Enable(up::kChooseFirmware);
  if (m_upgradeRunning.load() != 0) {
    Box("The upgrade process is running. . .");
    return;
  }
  m_upgradeRunning.store(1);
  // The converters of the updates before this one stay joined until now; this one's converters
  // need their places.
  if (const auto server = g_serverSocket.Get()) server->CloseEndedJoins();
  if (m_upgradeThread) m_upgradeThread->Wake();
}

void Update::UpgradeThread(platform::Worker& self) {
  if (!self.WaitWake() || m_upgradeRunning.load() != 1) return;
  RunUpgradeHandshake(self);
  // Whatever the converters answered: a converter that joins from now on was handshaken.
  m_handshakePhase.store(3);
  m_upgradeRunning.store(0);
}

void Update::RunUpgradeHandshake(platform::Worker& self) {
  for (auto& kind : m_deviceState) kind.store(upgrade::kKindNone);
  for (auto& answered : m_answeredIp) answered.store(0);
  g_updateLog.AddString("*************UPDATE START***************");
  std::uint32_t server = 0;
  m_wnd->GetAddress(up::kServerIp, &server);
  const std::string upgradeText = upgrade::UpgradeText(net::Ipv4ToText(server));
  // One converter after another, in row order.
  for (int row = 0; row < kRows && !self.StopRequested(); ++row) {
    if (m_selected[row].load() != 1) continue;
    HandshakeWithRow(row, upgradeText, self);
    self.Sleep(std::chrono::milliseconds(10));
  }
}

void Update::HandshakeWithRow(int row, const std::string& upgradeText, platform::Worker& self) {
  std::uint32_t remote = 0;
  m_wnd->GetAddress(up::kDeviceIp[row], &remote);
  // A blank field, or 0.0.0.0, names no converter (a connection to it would reach this PC):
  // the row is passed over as an unselected one is.
  if (remote == 0) return;
  net::Socket socket = net::Socket::CreateTcp();
  if (!socket.Valid()) return;
  switch (net::Connect(socket, remote, m_converterPort, kConnectTimeoutMs)) {
    case net::ConnectResult::Connected:
      break;
    case net::ConnectResult::TimedOut:
      g_updateLog.AddString("Waiting timeout!");
      return;
    case net::ConnectResult::Failed:
      g_updateLog.AddString("Failed to connect to target!");
      return;
  }

  std::array<std::uint8_t, upgrade::kReplySize> reply{};
  Exchange(socket.Fd(), upgrade::kModelRequest, reply, self);
  // Another model, or no answer: this converter is left alone, without a word.
  if (!upgrade::IsModelReply(reply)) return;
  m_answeredIp[row].store(remote);
  g_updateLog.AddString(upgradeText);

  Exchange(socket.Fd(), upgrade::kKindRequest, reply, self);
  m_deviceState[row].store(upgrade::DeviceKind(reply));
  m_handshakePhase.store(3);

  // The text itself, without a frame or a terminating zero; the converter's answer is waited
  // for and not looked at.
  const auto* text = reinterpret_cast<const std::uint8_t*>(upgradeText.data());
  if (update_io::SendAll(socket.Fd(), {text, upgradeText.size()}, self, kReplyTimeoutMs) ==
      net::kNoError) {
    update_io::ReceiveUntil(socket.Fd(), reply, kReplyTimeoutMs, self,
                            [](std::span<const std::uint8_t> answer) { return !answer.empty(); });
  }
}
