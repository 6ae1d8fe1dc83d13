/*
 * Runs the misbehaving gateway. Start binds a loopback listener and starts AcceptLoop, which hands
 * each accepted socket to a Connection whose thread runs Serve. Serve opens a converter connection
 * of its own and passes one request frame at a time, waiting up to kConverterWait for each reply.
 * It then adds noise, an odd frame and copies as the GatewayBehaviour asks. Late copies go into
 * the Connection's timed map and are sent by a second thread in SendTimed; the Connection's mutex
 * keeps those sends and the direct ones from interleaving. Stop raises m_stop, joins the accept
 * thread, then joins each connection thread.
 */
#include "sim/gateway_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "sim/descriptor_io.h"
#include "sim/modbus_codec.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each poll waits at most 200 ms, so the stop and the deadline are rechecked at least that often.
constexpr int kPollMs = 200;
// How long Serve waits for the converter's reply before dropping the request unanswered.
constexpr auto kConverterWait = 3s;

void SetOption(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

// One Modbus TCP frame from `fd`, by the length in its header, waiting at most until `deadline`
// for it; nothing when the peer is gone, the time is up or the stop was raised.
std::optional<Bytes> ReadFrame(int fd, Bytes& buffer, Clock::time_point deadline,
                               const StopSignal& stop) {
  for (;;) {
    if (buffer.size() >= 6) {
      // The MBAP length at offset 4 counts the bytes after the first six: a header with length 6
      // makes a 12-byte frame.
      const std::size_t size = 6 + std::size_t{GetU16(buffer, 4)};
      if (buffer.size() >= size) {
        Bytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
        // Bytes past the frame stay in `buffer` for the next call, so every read on one socket
        // must pass the same buffer.
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
        return frame;
      }
    }
    if (stop.Raised() || Clock::now() >= deadline) return std::nullopt;
    pollfd p[2] = {{fd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
    // A timeout, a poll error or a wake by the stop descriptor alone loops back to the stop and
    // deadline check.
    if (poll(p, 2, kPollMs) <= 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::uint8_t chunk[2048];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    // End of stream or a hard error ends the read; EINTR and EAGAIN just retry.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return std::nullopt;
    if (n > 0) buffer.insert(buffer.end(), chunk, chunk + n);
  }
}

// Connects to the converter on the loopback address with Nagle off; returns -1 when the socket or
// the connect fails.
int ConnectTo(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

// The copies that go out on timers of their own, from a thread of the connection's.
struct GatewayProxy::Connection {
  std::thread thread;
  std::atomic<bool> finished{false};

  std::mutex mutex;  // the sends to the tool, and the timed copies
  std::condition_variable changed;
  // Copies keyed by the time they are due; a multimap, so two copies due at the same instant are
  // both kept.
  std::multimap<Clock::time_point, Bytes> timed;
  // Set by Serve under the mutex when it ends, which lets SendTimed leave its loop.
  bool ending = false;

  void SendToTool(int fd, const Bytes& bytes, const StopSignal& stop) {
    std::lock_guard lock(mutex);
    WriteAll(fd, bytes, true, stop);
  }

  void SendTimed(int fd, const StopSignal& stop) {
    std::unique_lock lock(mutex);
    while (!ending) {
      if (timed.empty()) {
        changed.wait(lock);
        continue;
      }
      // A notify before the earliest due time means a new entry or the end, so the loop starts
      // over: a new entry may be due sooner.
      if (changed.wait_until(lock, timed.begin()->first) == std::cv_status::no_timeout) continue;
      // Sends every copy already due, earliest first, while holding the mutex, so no direct send
      // can cut into one.
      while (!timed.empty() && timed.begin()->first <= Clock::now()) {
        WriteAll(fd, timed.begin()->second, true, stop);
        timed.erase(timed.begin());
      }
    }
  }
};

GatewayProxy::GatewayProxy(std::uint16_t converterPort, GatewayBehaviour behaviour)
    : m_converterPort(converterPort), m_behaviour(behaviour) {}

GatewayProxy::~GatewayProxy() {
  Stop();
}

std::uint16_t GatewayProxy::Start(std::uint16_t port, std::string& error) {
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  SetOption(m_listenFd, SOL_SOCKET, SO_REUSEADDR, 1);
  // getsockname fills in the port actually bound, which differs from `port` when `port` is 0.
  if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listenFd, 16) != 0 ||
      getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    error = ErrnoText("gateway listen on 127.0.0.1:" + std::to_string(port));
    if (m_listenFd >= 0) close(m_listenFd);
    m_listenFd = -1;
    return 0;
  }
  // The accept thread starts only after a successful listen; on failure 0 is returned and no
  // thread runs.
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return ntohs(addr.sin_port);
}

void GatewayProxy::Stop() {
  m_stop.Raise();
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::lock_guard lock(m_mutex);
  // The accept thread is already joined, so no connection can be added while these are joined;
  // each Serve ends once it sees m_stop.
  for (auto& c : m_open) c->thread.join();
  m_open.clear();
  if (m_listenFd >= 0) close(m_listenFd);
  m_listenFd = -1;
}

void GatewayProxy::AcceptLoop() {
  while (!m_stop.Raised()) {
    pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_stop.Fd(), POLLIN, 0}};
    if (poll(p, 2, kPollMs) <= 0 || (p[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!m_behaviour.nagle) SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    // Counted before the Connection is made; Serve reads the count again to vary its random seed.
    m_connections.fetch_add(1);
    std::lock_guard lock(m_mutex);
    // Reaps the connections whose Serve has ended, so m_open does not grow with every accepted
    // connection.
    for (auto it = m_open.begin(); it != m_open.end();) {
      if ((*it)->finished.load()) {
        (*it)->thread.join();
        it = m_open.erase(it);
      } else {
        ++it;
      }
    }
    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    // The Connection lives on the heap and is owned by m_open, so the reference `c` stays valid
    // after the pointer moves into the list.
    c.thread = std::thread([this, fd, &c] { Serve(fd, c); });
    m_open.push_back(std::move(connection));
  }
}

void GatewayProxy::Serve(int fd, Connection& self) {
  using C = GatewayBehaviour::Copies;
  const GatewayBehaviour& b = m_behaviour;
  // Seeded with the seed plus the connection count, so connections differ while a run with the
  // same seed and order repeats.
  std::mt19937 random(b.seed + static_cast<unsigned>(m_connections.load()));
  // The timer thread captures `fd` and m_stop by reference; it is joined before Serve returns, so
  // both outlive it.
  std::thread timer([&] { self.SendTimed(fd, m_stop); });
  const int converter = ConnectTo(m_converterPort);
  Bytes fromTool;
  Bytes fromConverter;
  int replies = 0;
  int blockReplies = 0;
  bool reset = false;
  // When the converter connect fails the loop is skipped, and the tool's connection is closed at
  // once.
  while (converter >= 0 && !reset) {
    // There is no deadline towards the tool: only the tool closing the connection or the stop ends
    // this wait.
    const std::optional<Bytes> request = ReadFrame(fd, fromTool, Clock::time_point::max(), m_stop);
    if (!request || !WriteAll(converter, *request, true, m_stop)) break;
    const std::optional<Bytes> reply =
        ReadFrame(converter, fromConverter, Clock::now() + kConverterWait, m_stop);
    if (!reply) continue;  // the converter kept silent: so does the gateway
    ++replies;
    m_replies.fetch_add(1);
    if (b.noiseEvery > 0 && replies % b.noiseEvery == 0) {
      // Three to seven bytes of noise: 3 plus a value from 0 to 4.
      Bytes noise(3 + random() % 5);
      for (std::uint8_t& n : noise) n = static_cast<std::uint8_t>(random());
      self.SendToTool(fd, noise, m_stop);
    }
    // Byte 7 is the function code, right after the 7-byte MBAP header, so only replies to function
    // 7 count towards oddEvery.
    if (reply->size() > 7 && (*reply)[7] == 0x07 && b.oddEvery > 0 &&
        ++blockReplies % b.oddEvery == 0) {
      Bytes odd = *reply;
      if (b.oddRelabelled) {
        // Relabelled: the two transaction id bytes become 0x00 0x63.
        odd[0] = 0x00;
        odd[1] = 0x63;
      } else {
        // Otherwise the low bit of one randomly chosen byte at index 9 or later is flipped.
        odd[9 + random() % (odd.size() - 9)] ^= 0x01;
      }
      self.SendToTool(fd, odd, m_stop);
    }
    // The real reply is sent after any noise and odd frame.
    self.SendToTool(fd, *reply, m_stop);
    switch (b.copies) {
      case C::None:
        break;
      case C::RightBehind:
        self.SendToTool(fd, *reply, m_stop);
        break;
      case C::LateHoldingNext:
        // Sleeping in Serve's own thread holds back reading the next request until the copy has
        // gone.
        m_stop.Sleep(b.late);
        self.SendToTool(fd, *reply, m_stop);
        break;
      case C::Late:
      case C::RandomLate: {
        // Late uses `late` exactly; RandomLate picks a delay in microseconds from 0 up to `late`,
        // so a late of 5 ms gives 0 to 5000 µs.
        const auto delay = b.copies == C::Late
                               ? Clock::duration(b.late)
                               : Clock::duration(std::chrono::microseconds(
                                     random() % (1 + std::chrono::microseconds(b.late).count())));
        std::lock_guard lock(self.mutex);
        self.timed.emplace(Clock::now() + delay, *reply);
        // Wakes SendTimed so it recomputes its wait with the new entry.
        self.changed.notify_all();
        break;
      }
    }
    if (b.copies != C::None) m_copies.fetch_add(1);
    // With resetEvery 3, the connection resets after the third reply on it.
    reset = b.resetEvery > 0 && replies % b.resetEvery == 0;
  }
  {
    std::lock_guard lock(self.mutex);
    // Set under the mutex so SendTimed cannot miss the notify between its check and its wait;
    // copies still pending are not sent.
    self.ending = true;
    self.changed.notify_all();
  }
  // Joined before fd is closed, so the timer thread never writes to a closed descriptor.
  timer.join();
  if (converter >= 0) close(converter);
  if (reset) {
    // The reset case ends the tool's connection through CloseWithReset instead of a plain close.
    CloseWithReset(fd);
  } else {
    close(fd);
  }
  // Set last, once everything is closed, so AcceptLoop joins only a thread that is about to end.
  self.finished.store(true);
}

}  // namespace sim
