#include "comm/tcp_link.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/thread/busy_word.h"

namespace comm {
namespace {

using namespace std::chrono_literals;
namespace net = platform::net;

constexpr int kConnectTimeoutMs = 500;
constexpr int kFirstByteMs = 1000;
constexpr int kSendRetryMs = 10;
constexpr int kReceiveChunkMs = 999;
constexpr int kBusyPolls = 1000;  // of 1 ms each
constexpr int kFailureAllowance = 3;
// The receive's overall bound counts the bytes at this rate (10 bits a byte).
constexpr int kSlowestLineBaud = 9600;
constexpr size_t kDrainLimit = 64 * 1024;  // a peer that never stops sending cannot hold us
constexpr auto kWorkerPeriod = 1000ms;

constexpr const char* kTextCreateFailed = "Failed to create listening socket!";
constexpr const char* kTextConnectFailed = "Failed to connect to the target host!";
constexpr const char* kTextWaitTimeout = "Wait Timeout!";

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool TcpLink::TakeByte(std::atomic<uint8_t>& busy) {
  return platform::TakeBusyWord<uint8_t>(busy, kBusyPolls, 1, 1ms, &m_shutDown);
}

int TcpLink::ReceiveBoundMs(int length) {
  const long long bytes = std::max(length, 0);
  const long long lineMs = (bytes * 10 * 1000 + kSlowestLineBaud - 1) / kSlowestLineBaud;
  return static_cast<int>(kFirstByteMs + kReceiveChunkMs + lineMs);
}

TcpLink::TcpLink(uint16_t port) : m_port(port) {
  m_pReconnectThread = std::make_unique<platform::Worker>(
      "tcp-reconnect", [this](platform::Worker& self) { ReconnectPass(self); });
}

TcpLink::~TcpLink() {
  Shutdown();
}

void TcpLink::Shutdown() {
  m_shutDown.Request();
  m_pReconnectThread->RequestStop();
  {
    // Waits for a connect under way (500 ms at most); none starts after it.
    std::lock_guard lock(m_connectMutex);
    m_paused.store(true, std::memory_order_release);
    ReplaceSocket(nullptr);
  }
  m_pReconnectThread->Stop();
}

void TcpLink::ReplaceSocket(SocketPtr socket) {
  const SocketPtr previous = m_socket.Exchange(std::move(socket));
  if (previous && previous->Valid()) net::Shutdown(previous->Fd());
}

TcpLink::SocketPtr TcpLink::Open(uint32_t ipv4, net::ConnectResult* outcome, bool* created) {
  if (ipv4 == 0) {
    // 0.0.0.0 (an address control left blank) names no converter; Linux would connect it to
    // this machine.
    *created = true;
    *outcome = net::ConnectResult::Failed;
    return nullptr;
  }
  auto socket = std::make_shared<net::Socket>(net::Socket::CreateTcp());
  *created = socket->Valid() && socket->SetNonBlocking(true);
  // A request goes out at once, also while the last one is not yet acknowledged.
  if (*created) socket->SetNoDelay(true);
  *outcome = net::ConnectResult::Failed;
  if (!*created) return nullptr;
  *outcome = net::Connect(*socket, ipv4, m_port, kConnectTimeoutMs);
  return *outcome == net::ConnectResult::Connected ? socket : nullptr;
}

int TcpLink::Connect(bool isConnected, uint32_t ipv4, const MessageOwner& owner) {
  const char* message = nullptr;
  {
    std::lock_guard lock(m_connectMutex);
    if (IsShutDown()) return -1;
    if (isConnected) {
      m_paused.store(true, std::memory_order_release);
      ReplaceSocket(nullptr);
      return 1;
    }
    ReplaceSocket(nullptr);
    net::ConnectResult outcome;
    bool created = false;
    SocketPtr socket = Open(ipv4, &outcome, &created);
    if (socket) {
      m_ipv4.store(ipv4, std::memory_order_release);
      ReplaceSocket(std::move(socket));
      // A reset seen on the previous connection means nothing for this fresh one.
      if (m_reconnectRequested.exchange(0) != 0) {
        m_sendBusy.store(0);
        m_recvBusy.store(0);
      }
      m_paused.store(false, std::memory_order_release);
      m_pReconnectThread->Wake();
      return 0;
    }
    const bool automatic = m_retryCount.load() != 0;
    if (!created) {
      message = kTextCreateFailed;
    } else if (!automatic) {
      message = outcome == net::ConnectResult::TimedOut ? kTextWaitTimeout : kTextConnectFailed;
    }
  }
  // Shown outside the lock: the box blocks this thread until the engineer closes it.
  if (message != nullptr && owner) owner(message);
  return -1;
}

int TcpLink::Send(const uint8_t* buffer, int length) {
  if (!TakeByte(m_sendBusy)) return -1;
  int result = -1;
  if (buffer != nullptr && length >= 1) {
    const SocketPtr socket = m_socket.Get();
    const int fd = socket ? socket->Fd() : -1;
    result = WaitWritable(fd, kFirstByteMs);
    if (result > 0) {
      int total = 0;
      int failures = 0;
      for (;;) {
        const long sent = net::Send(fd, buffer + total, static_cast<size_t>(length - total));
        if (sent > 0) {
          total += static_cast<int>(sent);
          if (total == length) break;
        } else if (++failures >= kFailureAllowance) {
          break;
        }
        if (WaitWritable(fd, kSendRetryMs) != 1) break;
      }
      result = total;
    }
  }
  m_sendBusy.store(0);
  return result;
}

void TcpLink::MarkReset() {
  m_sendBusy.store(1);
  m_recvBusy.store(1);
  m_reconnectRequested.store(1);
}

int TcpLink::Receive(uint8_t* buffer, int length) {
  const auto limit = Clock::now() + std::chrono::milliseconds(ReceiveBoundMs(length));
  return ReceiveWithin(buffer, length, kFirstByteMs, limit);
}

int TcpLink::ReceiveMore(uint8_t* buffer, int length, Clock::time_point begun, int first) {
  const auto limit = begun + std::chrono::milliseconds(ReceiveBoundMs(first));
  const int leftMs = MillisecondsUntil(limit);
  if (leftMs == 0) return 0;
  return ReceiveWithin(buffer, length, std::min(kFirstByteMs, leftMs), limit);
}

int TcpLink::ReceiveWithin(uint8_t* buffer, int length, int firstWaitMs, Clock::time_point limit) {
  if (!TakeByte(m_recvBusy)) return -1;
  if (buffer == nullptr || length < 1) {
    m_recvBusy.store(0);
    return -1;
  }
  const SocketPtr socket = m_socket.Get();
  const int fd = socket ? socket->Fd() : -1;
  const int ready = WaitReadable(fd, firstWaitMs);
  if (ready == 0 || fd < 0) {
    m_recvBusy.store(0);
    return ready == 0 ? 0 : -1;
  }
  // A failed first wait on a live socket means the peer hung up or reset it: the receive below
  // tells which, and only data lets the call go on.
  int failures = ready < 0 ? kFailureAllowance - 1 : 0;
  int total = 0;
  for (;;) {
    const long got = net::Receive(fd, buffer + total, static_cast<size_t>(length - total));
    if (got > 0) {
      net::AcknowledgeNow(fd);
      total += static_cast<int>(got);
      failures = 0;
      if (total == length) break;
    } else if (got == 0) {
      m_recvBusy.store(0);
      return -1;
    } else if (net::LastError() == net::kWsaEConnReset) {
      MarkReset();
      return 0;
    } else if (++failures >= kFailureAllowance) {
      if (ready < 0 && total == 0) total = -1;
      break;
    }
    const int leftMs = MillisecondsUntil(limit);
    if (leftMs == 0 || WaitReadable(fd, std::min(kReceiveChunkMs, leftMs)) != 1) break;
  }
  m_recvBusy.store(0);
  return total;
}

size_t TcpLink::DrainInput(std::vector<uint8_t>* into) {
  uint8_t expected = 0;
  if (!m_recvBusy.compare_exchange_strong(expected, 1)) return 0;
  const SocketPtr socket = m_socket.Get();
  size_t drained = 0;
  if (socket && socket->Valid()) {
    const Taken taken = TakeWaiting(socket->Fd(), kDrainLimit, into);
    drained = taken.bytes;
    if (taken.end == Taken::End::Reset) return drained;
  }
  m_recvBusy.store(0);
  return drained;
}

TcpLink::Taken TcpLink::TakeWaiting(int fd, size_t limit, std::vector<uint8_t>* into) {
  Taken taken;
  uint8_t scratch[512];
  while (taken.bytes < limit) {
    const long got = net::Receive(fd, scratch, sizeof scratch);
    if (got > 0) {
      taken.bytes += static_cast<size_t>(got);
      if (into != nullptr) into->insert(into->end(), scratch, scratch + got);
      // Less than asked for: nothing more is waiting, and a further receive would only say so.
      if (static_cast<size_t>(got) < sizeof scratch) break;
      continue;
    }
    if (got == 0) {
      taken.end = Taken::End::Closed;
    } else if (net::LastError() == net::kWsaEConnReset) {
      MarkReset();
      taken.end = Taken::End::Reset;
    }
    break;  // nothing waiting, or closed: the next receive reports it
  }
  if (taken.bytes > 0) net::AcknowledgeNow(fd);
  return taken;
}

TcpLink::Input TcpLink::AwaitInput(int milliseconds, std::vector<uint8_t>& into) {
  uint8_t expected = 0;
  if (!m_recvBusy.compare_exchange_strong(expected, 1)) return Input::Failed;
  const SocketPtr socket = m_socket.Get();
  const int fd = socket && socket->Valid() ? socket->Fd() : -1;
  if (fd < 0) {
    m_recvBusy.store(0);
    return Input::Failed;
  }
  // A wait of no time takes what is there; else the wait ends as soon as something is there
  // (data, or a hang-up or reset, which the receive tells apart).
  const int ready = milliseconds > 0 ? WaitReadable(fd, milliseconds) : 1;
  const Taken taken = ready == 0 ? Taken{} : TakeWaiting(fd, kDrainLimit, &into);
  const bool quiet = ready == 0 || (ready > 0 && taken.end == Taken::End::Nothing);
  const Input input = taken.bytes > 0 ? Input::Came : quiet ? Input::Quiet : Input::Failed;
  // After a reset both busy bytes stay set for the reconnect worker.
  if (taken.end != Taken::End::Reset) m_recvBusy.store(0);
  return input;
}

int TcpLink::WaitWritable(int socket, int milliseconds) {
  return net::WaitWritable(socket, milliseconds);
}

int TcpLink::WaitReadable(int socket, int milliseconds) {
  return net::WaitReadable(socket, milliseconds);
}

void TcpLink::ReconnectPass(platform::Worker& self) {
  if (IsShutDown()) {
    self.RequestStop();
    return;
  }
  if (m_paused.load(std::memory_order_acquire)) {
    self.Gate().WaitFor(kWorkerPeriod);
    return;
  }
  if (m_reconnectRequested.load() == 0) {
    self.Sleep(kWorkerPeriod);
    return;
  }
  bool connected = false;
  {
    std::lock_guard lock(m_connectMutex);
    // A disconnect or the end of the link came first.
    if (m_paused.load(std::memory_order_acquire) || IsShutDown()) return;
    ReplaceSocket(nullptr);
    net::ConnectResult outcome;
    bool created = false;
    SocketPtr socket = Open(m_ipv4.load(std::memory_order_acquire), &outcome, &created);
    connected = socket != nullptr;
    ReplaceSocket(std::move(socket));
    // Whatever the outcome: the link is usable again, or down until someone connects it.
    m_sendBusy.store(0);
    m_recvBusy.store(0);
    m_reconnectRequested.store(0);
  }
  if (connected) self.Sleep(kWorkerPeriod);
}

}  // namespace comm
