#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/shared_slot.h"
#include "platform/net/socket.h"
#include "platform/thread/stop_flag.h"
#include "platform/thread/worker.h"

namespace comm {

// Shows a connect message to the engineer, owned by the caller's window, and returns when it has
// been dismissed. The main dialog binds it to its message box; an empty one shows nothing.
using MessageOwner = std::function<void(const std::string& text)>;

// A non-blocking TCP client connection to the converter, with bounded waits on every send and
// receive, a busy byte for each direction, and a reconnect worker that remakes the connection
// after the peer has reset it.
//
// Send and Receive run on the thread that performs the transaction; Connect on the
// user-interface thread; the reconnect worker on its own. The socket is shared between them by
// reference: a disconnect or a reconnect never closes a descriptor that a send or a receive is
// still using.
class TcpLink {
 public:
  static constexpr uint16_t kDefaultPort = 502;

  // The worker starts paused; a successful Connect resumes it, a disconnect pauses it again.
  explicit TcpLink(uint16_t port = kDefaultPort);
  // Shutdown().
  ~TcpLink();
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  // With isConnected set: disconnects and returns 1. Otherwise connects to ipv4 (host byte
  // order) within 500 ms: 0 on success; -1 on failure after showing "Failed to create listening
  // socket!", "Failed to connect to the target host!" or "Wait Timeout!" through `owner` (the
  // last two stay silent while m_retryCount is not 0, during the main dialog's automatic
  // attempts). A refused connect is a failure, never a connection; so is 0.0.0.0. After
  // Shutdown() a connect fails at once and silently.
  int Connect(bool isConnected, uint32_t ipv4, const MessageOwner& owner);

  // Bytes sent; 0 when the socket did not become writable within 1000 ms; -1 when that wait
  // failed, on a missing buffer or length < 1, or when the send busy byte stayed set for 1000
  // polls of 1 ms.
  int Send(const uint8_t* buffer, int length);
  // Tries to fill exactly `length` bytes. Bytes received (fewer after 999 ms without more data,
  // or once ReceiveBoundMs(length) has passed since the call began: a peer that trickles its
  // bytes cannot hold the caller for longer); 0 when nothing arrived within 1000 ms or the peer
  // reset the connection (a reconnect is then requested and both busy bytes stay set until the
  // worker has remade the connection); -1 when the first wait failed, the peer closed the
  // connection, on a missing buffer or length < 1, or when the receive busy byte stayed set.
  int Receive(uint8_t* buffer, int length);
  // Goes on with a reply whose receive began at `begun` for `first` bytes (a gateway's repeat of
  // an earlier reply came first): up to `length` more bytes, with the same waits as Receive, but
  // never beyond ReceiveBoundMs(first) from `begun`, however many such calls follow it. 0 when
  // nothing more came within that bound; otherwise as Receive.
  int ReceiveMore(uint8_t* buffer, int length, std::chrono::steady_clock::time_point begun,
                  int first);
  // The longest a receive of `length` bytes takes: the 1000-ms wait for the first byte, one
  // 999-ms wait for a later chunk, and the bytes at 9600 baud (10 bits a byte, rounded up), the
  // slowest line a converter's Modbus gateway serves.
  static int ReceiveBoundMs(int length);
  // Discards input already waiting (a reply that came after its transaction gave up on it), so
  // that it is not taken for the answer to the next request. A reset seen here is handled as in
  // Receive. Returns the bytes discarded, which go to `into` too when it is given; does nothing
  // while a receive holds the link.
  size_t DrainInput(std::vector<uint8_t>* into = nullptr);
  // What AwaitInput found.
  enum class Input {
    Came,    // bytes came (also when the peer closed or reset the connection behind them)
    Quiet,   // nothing came within the wait
    Failed,  // nothing came: the connection is closed or reset, or a receive holds the link
  };
  // Takes what is waiting, or else what comes within `milliseconds`, into `into`: returns as soon
  // as some bytes are there, so that the caller knows when they came. A reset is handled as in
  // Receive.
  Input AwaitInput(int milliseconds, std::vector<uint8_t>& into);

  // 1 ready, 0 time-out, -1 error (also for a negative descriptor).
  static int WaitWritable(int socket, int milliseconds);
  static int WaitReadable(int socket, int milliseconds);

  // True while the reconnect worker is paused (after creation and after a disconnect).
  bool ReconnectPaused() const { return m_paused.load(std::memory_order_acquire); }

  // Ends the link for good, for the program's end: stops and joins the reconnect worker and
  // closes the connection, so that a send, a receive or a wait for a busy byte under way on
  // another thread ends at once, and every later one fails at once. Nothing connects the link
  // again. Call it before joining the threads that use the link. Idempotent.
  void Shutdown();
  bool IsShutDown() const { return m_shutDown.Requested(); }

  // Automatic reconnect attempts, counted by the main dialog's supervision timer.
  std::atomic<uint16_t> m_retryCount{0};
  std::atomic<uint8_t> m_sendBusy{0};
  std::atomic<uint8_t> m_recvBusy{0};
  // A receive saw the peer reset the connection; the reconnect worker serves it.
  std::atomic<uint8_t> m_reconnectRequested{0};
  // Address of the last successful connect, host byte order.
  std::atomic<uint32_t> m_ipv4{0};

 private:
  using SocketPtr = std::shared_ptr<platform::net::Socket>;

  // Installs `socket` and lets go of the previous one, shutting it down so that a receive still
  // waiting on it returns at once.
  void ReplaceSocket(SocketPtr socket);
  // A new non-blocking socket connected to ipv4 within 500 ms; null with the outcome otherwise.
  SocketPtr Open(uint32_t ipv4, platform::net::ConnectResult* outcome, bool* created);
  void MarkReset();
  // What a pass over the bytes already waiting took, and how it ended.
  struct Taken {
    enum class End { Nothing, Closed, Reset };
    size_t bytes = 0;
    End end = End::Nothing;
  };
  // Takes the bytes waiting on `fd`, at most about `limit`, into `into` when given. A reset is
  // marked (both busy bytes stay set for the reconnect worker).
  Taken TakeWaiting(int fd, size_t limit, std::vector<uint8_t>* into);
  // Receive's work: the first byte is waited for at most `firstWaitMs`, nothing beyond `limit`.
  int ReceiveWithin(uint8_t* buffer, int length, int firstWaitMs,
                    std::chrono::steady_clock::time_point limit);
  void ReconnectPass(platform::Worker& self);
  // Takes a busy byte within its budget of 1000 polls of 1 ms; false at once after Shutdown().
  bool TakeByte(std::atomic<uint8_t>& busy);

  const uint16_t m_port;
  SharedSlot<platform::net::Socket> m_socket;
  // Serialises Connect and the worker's reconnect, so that a disconnect is never undone by a
  // reconnect that was already under way.
  std::mutex m_connectMutex;
  std::atomic<bool> m_paused{true};
  platform::StopFlag m_shutDown;
  std::unique_ptr<platform::Worker> m_pReconnectThread;
};

}  // namespace comm
