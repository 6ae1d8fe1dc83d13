#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "comm/shared_slot.h"
#include "platform/net/socket.h"

// A converter's connection to the update server, and (never connected) the holder of the
// update's two shared flags.
//
// Notifications of a connection run on the UI thread; the transfer thread sends on it at the
// same time. The descriptor stays open as long as anyone holds the object, so that neither side
// can find it closed and reused under them.
class CClientSocket {
 public:
  // At most this much of an answer is read at a time.
  static constexpr std::size_t kReadSize = 50;
  // Answers that end a converter's update after a ".hex" and after a ".bin" image.
  static constexpr int kHexAnswers = 8;
  static constexpr int kBinAnswers = 5;
  static constexpr std::uint8_t kHexFile = 1;
  static constexpr std::uint8_t kBinFile = 2;
  // Reads, and so log lines, that one connection may make in a second. A converter answers a
  // handful of times.
  static constexpr int kReadsPerSecond = 20;
  // Input that the log does not take is discarded, up to this much a second: enough to reach at
  // once the close of a peer that queued megabytes before it went; beyond it a peer that sends
  // without end is not read again before its second is over, so that its own connection's flow
  // control holds it back.
  static constexpr std::size_t kDiscardBytesPerSecond = 4u << 20;
  using Clock = std::chrono::steady_clock;

  // The holder of the shared flags (g_clientSocket).
  CClientSocket() = default;
  // A joined connection from `peer` (host order); the socket is made non-blocking.
  CClientSocket(platform::net::Socket socket, std::uint32_t peer);
  CClientSocket(const CClientSocket&) = delete;
  CClientSocket& operator=(const CClientSocket&) = delete;

  int Fd() const { return m_socket.Fd(); }
  std::uint32_t Peer() const { return m_peer; }

  // UI thread: the backend's notice of the connection. Reads what is there (at most kReadSize
  // bytes) and hands it to OnReceive, or finds the connection closed and calls OnClose; true
  // while the connection stays open.
  bool OnNotify(unsigned events);
  // An answer arrived: counted, checked against the receive limit, and logged.
  void OnReceive(std::span<const std::uint8_t> data);
  // The converter closed the connection: its update has ended.
  void OnClose();
  // Any thread: ends the connection both ways, so that a transfer to it stops; the close that
  // follows when the last holder lets go resets it.
  void Shutdown();
  // UI thread: ends the connection in order: what was sent to the converter still reaches it,
  // then the close.
  void End();

  // UI thread: whether the connection may be read at `now` within its reads per second; when
  // not, ReadsRenewAt() tells when it may again.
  bool MayRead(Clock::time_point now);
  Clock::time_point ReadsRenewAt() const { return m_readWindowStart + std::chrono::seconds(1); }
  enum class Discard {
    Done,            // what was queued is gone
    AllowanceSpent,  // and no more may go before ReadsRenewAt()
    Closed,          // nothing was queued: the peer has closed, or the connection failed
  };
  // UI thread: throws away the input queued now, within the second's allowance.
  Discard DiscardInput(Clock::time_point now);

  // On g_clientSocket only: a converter's update has ended (a receive limit was reached or a
  // connection closed), and the kind of the chosen image (kHexFile, kBinFile, 0 none).
  std::atomic<std::uint8_t> m_closed{0};
  std::atomic<std::uint8_t> m_fileType{0};
  // Answers counted on this connection.
  std::atomic<int> m_receiveCount{0};
  // A transfer has sent this connection an image (or begun to): its join belongs to that update.
  std::atomic<bool> m_served{false};
  // Its answers reached the receive limit: its converter's update has ended.
  std::atomic<bool> m_answered{false};
  // The backend's watch of the descriptor, 0 while it is not watched; UI thread only.
  int m_watchId = 0;
  // UI thread only: the peer has sent something, read or discarded. A converter says nothing
  // until it has been sent its image.
  bool m_sentData = false;

 private:
  platform::net::Socket m_socket;
  std::uint32_t m_peer = 0;
  // Starts a new second of reads and discards when the last one is over.
  void RenewWindow(Clock::time_point now);

  // UI thread only: the second that reads and discarded bytes are counted in, and those of it.
  Clock::time_point m_readWindowStart{};
  int m_readsInWindow = 0;
  std::size_t m_discardedInWindow = 0;
};

// The shared flags of the update: made anew with each server, empty before the first.
extern comm::SharedSlot<CClientSocket> g_clientSocket;
