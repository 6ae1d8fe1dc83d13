#include "update/client_socket.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/text/encoding.h"
#include "platform/ui/backend.h"
#include "update/update_log.h"

comm::SharedSlot<CClientSocket> g_clientSocket;

namespace net = platform::net;

CClientSocket::CClientSocket(net::Socket socket, std::uint32_t peer)
    : m_socket(std::move(socket)), m_peer(peer) {
  m_socket.SetNonBlocking(true);
}

bool CClientSocket::OnNotify(unsigned events) {
  if ((events & ui::fd_event::Readable) != 0) {
    std::uint8_t buffer[kReadSize] = {};
    const long n = net::Receive(Fd(), buffer, sizeof buffer);
    if (n > 0) {
      m_sentData = true;
      ++m_readsInWindow;
      OnReceive(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
      return true;
    }
    if (n < 0 && net::LastError() == net::kWsaEWouldBlock) return true;
  } else if ((events & ui::fd_event::HangUp) == 0) {
    return true;
  }
  // Read as closed: an orderly end, a reset, or a hang-up with nothing left to read.
  OnClose();
  return false;
}

void CClientSocket::OnReceive(std::span<const std::uint8_t> data) {
  const int count = m_receiveCount.fetch_add(1) + 1;
  if (const auto flags = g_clientSocket.Get()) {
    const std::uint8_t fileType = flags->m_fileType.load();
    if ((fileType == kHexFile && count >= kHexAnswers) ||
        (fileType == kBinFile && count >= kBinAnswers)) {
      m_answered.store(true);
      flags->m_closed.store(1);
      m_receiveCount.store(0);
      flags->m_fileType.store(0);
    }
  }
  // The answer is text in the converter's single-byte code page, up to its first zero byte.
  const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
  const std::string text(data.begin(), end);
  g_updateLog.AddString(platform::text::GbkToUtf8(text) + "\n");
}

void CClientSocket::OnClose() {
  const auto flags = g_clientSocket.Get();
  std::uint8_t open = 0;
  if (flags && flags->m_closed.compare_exchange_strong(open, 1)) m_receiveCount.store(0);
}

void CClientSocket::RenewWindow(Clock::time_point now) {
  if (now < ReadsRenewAt()) return;
  m_readWindowStart = now;
  m_readsInWindow = 0;
  m_discardedInWindow = 0;
}

bool CClientSocket::MayRead(Clock::time_point now) {
  RenewWindow(now);
  return m_readsInWindow < kReadsPerSecond;
}

CClientSocket::Discard CClientSocket::DiscardInput(Clock::time_point now) {
  RenewWindow(now);
  if (m_discardedInWindow >= kDiscardBytesPerSecond) return Discard::AllowanceSpent;
  // Readable with nothing queued: the end of the input (or an error) is what there is to read.
  const std::size_t discarded = net::DrainInput(Fd());
  if (discarded == 0) return Discard::Closed;
  m_sentData = true;
  m_discardedInWindow += discarded;
  return m_discardedInWindow >= kDiscardBytesPerSecond ? Discard::AllowanceSpent : Discard::Done;
}

void CClientSocket::Shutdown() {
  if (!m_socket.Valid()) return;
  // Nobody serves the converter any more: what is still queued for it is dropped with the close
  // (a reset) rather than trickled out.
  m_socket.SetLingerZero();
  net::Shutdown(Fd());
}

void CClientSocket::End() {
  if (!m_socket.Valid()) return;
  // An answer left unread would turn the close into a reset, which drops what is still queued
  // for the converter.
  net::DrainInput(Fd());
  net::Shutdown(Fd());
}
