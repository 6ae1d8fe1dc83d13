#include "sim/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "sim/descriptor_io.h"

namespace sim {

namespace {

constexpr int kPollMs = 200;
constexpr std::size_t kMaxPduLength = 253;

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void CloseWithFin(int fd) {
  shutdown(fd, SHUT_WR);
  close(fd);
}

// A gateway's late copy that falls due while no request is served goes out as the next request
// comes, in front of its answer, or on its own when none comes for this long: a master that asks
// at once after each reply gets the copy in place of its answer.
constexpr std::chrono::milliseconds kIdleCopyGrace{2};

// The poll's wait: no longer than until the first timed send is to go out on its own.
int PollMs(const std::vector<TimedSend>& later) {
  if (later.empty()) return kPollMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        later.front().due + kIdleCopyGrace - std::chrono::steady_clock::now())
                        .count();
  return static_cast<int>(std::clamp<long long>(left + 1, 0, kPollMs));
}

}  // namespace

TcpServer::TcpServer(Responder& responder) : m_responder(responder) {}

TcpServer::~TcpServer() {
  Stop();
}

std::uint16_t TcpServer::Start(const std::string& bindAddress, std::uint16_t port,
                               std::string& error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + bindAddress;
    return 0;
  }
  m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0) {
    error = ErrnoText("socket");
    return 0;
  }
  const int on = 1;
  setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t len = sizeof addr;
  if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listenFd, 16) != 0 ||
      getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    error = ErrnoText("listen on " + bindAddress + ":" + std::to_string(port));
    close(m_listenFd);
    m_listenFd = -1;
    return 0;
  }
  SetNonBlocking(m_listenFd);
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return ntohs(addr.sin_port);
}

void TcpServer::Stop() {
  m_stop.Raise();
  if (m_acceptThread.joinable()) m_acceptThread.join();
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(m_mutex);
    connections.swap(m_connections);
  }
  for (auto& c : connections) c->thread.join();
  if (m_listenFd >= 0) {
    close(m_listenFd);
    m_listenFd = -1;
  }
}

void TcpServer::ReapFinishedLocked() {
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    if ((*it)->finished.load()) {
      (*it)->thread.join();
      it = m_connections.erase(it);
    } else {
      ++it;
    }
  }
}

void TcpServer::AcceptLoop() {
  while (!m_stop.Raised()) {
    pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_stop.Fd(), POLLIN, 0}};
    if (poll(p, 2, kPollMs) <= 0 || (p[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard lock(m_mutex);
    ReapFinishedLocked();
    auto connection = std::make_unique<Connection>();
    Connection& c = *connection;
    m_open.fetch_add(1);
    m_accepted.fetch_add(1);
    const int id = m_nextId++;
    c.thread = std::thread([this, fd, id, &c] { Serve(fd, id, c); });
    m_connections.push_back(std::move(connection));
  }
}

void TcpServer::Serve(int fd, int id, Connection& self) {
  Bytes buffer;
  // A gateway's late copies, sent on their own timer between the replies.
  std::vector<TimedSend> later;
  PlanOutcome outcome = PlanOutcome::Done;
  while (outcome == PlanOutcome::Done && !m_stop.Raised()) {
    pollfd p[2] = {{fd, POLLIN, 0}, {m_stop.Fd(), POLLIN, 0}};
    const int ready = poll(p, 2, PollMs(later));
    if (!SendDue(fd, later, /*isSocket=*/true, m_stop, kIdleCopyGrace)) break;
    if (ready <= 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::uint8_t chunk[1024];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) break;  // the master closed the connection
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;
    }
    buffer.insert(buffer.end(), chunk, chunk + n);

    while (outcome == PlanOutcome::Done) {
      const auto header = ParseMbap(buffer);
      if (!header) break;
      if (header->protocolId != 0 || header->length < 2 || header->length > kMaxPduLength + 1) {
        // Not a Modbus frame (a firmware update's raw text, or noise): nothing in the buffer
        // can be trusted to start one.
        outcome = RunPlan(fd, m_responder.HandleRaw(buffer, id), /*isSocket=*/true, m_stop);
        buffer.clear();
        break;
      }
      const std::size_t size = 6 + std::size_t{header->length};
      if (buffer.size() < size) break;
      Request request;
      request.transport = Transport::Tcp;
      request.connection = id;
      request.transactionId = header->transactionId;
      request.unit = header->unit;
      request.frame.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
      request.pdu.assign(request.frame.begin() + kMbapSize, request.frame.end());
      request.decoded = DecodeRequestPdu(request.pdu);
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
      outcome = RunPlan(fd, m_responder.Handle(request), /*isSocket=*/true, m_stop, &later);
    }
  }
  if (outcome == PlanOutcome::Reset) {
    CloseWithReset(fd);
  } else {
    CloseWithFin(fd);
  }
  m_open.fetch_sub(1);
  self.finished.store(true);
}

}  // namespace sim
