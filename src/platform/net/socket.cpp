#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/net/last_error.h"
#include "platform/net/poll_wait.h"

namespace platform::net {

using detail::FailWithErrno;
using detail::SetLastErrno;

namespace {

constexpr int kReadSliceMs = 1000;
constexpr int kWriteSliceMs = 5000;

template <typename T>
bool SetOption(int fd, int level, int name, const T& value) {
  if (setsockopt(fd, level, name, &value, sizeof value) != 0) return FailWithErrno(false);
  return true;
}

bool SetTimeoutOption(int fd, int name, int ms) {
  if (ms < 0) {
    SetLastErrno(EINVAL);
    return false;
  }
  const timeval tv{ms / 1000, (ms % 1000) * 1000};
  return SetOption(fd, SOL_SOCKET, name, tv);
}

// Waits for `events` on a socket and turns what poll() reports into 1 / 0 / -1.
int WaitFor(int fd, short events, int timeoutMs, int sliceMs) {
  if (fd < 0) {
    SetLastErrno(ENOTSOCK);
    return -1;
  }
  const int revents = platform::detail::PollWait(fd, events, timeoutMs, sliceMs);
  if (revents < 0) return FailWithErrno(-1);
  if (revents == 0) return 0;
  if (revents & POLLNVAL) {
    SetLastErrno(EBADF);
    return -1;
  }
  // Like select(): a pending error (and, for reading, a hang-up) makes the socket ready, so
  // that the next call reports what happened to the connection.
  short ready = events | POLLERR;
  if (events & POLLIN) ready |= POLLHUP;
  if (revents & ready) return 1;
  SetLastErrno(EPIPE);
  return -1;
}

}  // namespace

Socket::~Socket() {
  Close();
}

Socket::Socket(Socket&& other) noexcept : m_fd(other.Release()) {}

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.Release();
  }
  return *this;
}

Socket Socket::CreateTcp() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) SetLastErrno(errno);
  return Socket(fd);
}

int Socket::Release() {
  return std::exchange(m_fd, -1);
}

void Socket::Close() {
  const int fd = Release();
  if (fd >= 0 && close(fd) != 0) SetLastErrno(errno);
}

bool Socket::SetNonBlocking(bool nonBlocking) {
  const int flags = fcntl(m_fd, F_GETFL);
  if (flags < 0) return FailWithErrno(false);
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && fcntl(m_fd, F_SETFL, wanted) != 0) return FailWithErrno(false);
  return true;
}

bool Socket::SetSendTimeout(int ms) {
  return SetTimeoutOption(m_fd, SO_SNDTIMEO, ms);
}
bool Socket::SetReceiveTimeout(int ms) {
  return SetTimeoutOption(m_fd, SO_RCVTIMEO, ms);
}
bool Socket::SetSendBufferSize(int bytes) {
  return SetOption(m_fd, SOL_SOCKET, SO_SNDBUF, bytes);
}
bool Socket::SetReceiveBufferSize(int bytes) {
  return SetOption(m_fd, SOL_SOCKET, SO_RCVBUF, bytes);
}
bool Socket::SetReuseAddress(bool on) {
  return SetOption(m_fd, SOL_SOCKET, SO_REUSEADDR, int{on});
}
bool Socket::SetNoDelay(bool on) {
  return SetOption(m_fd, IPPROTO_TCP, TCP_NODELAY, int{on});
}
bool Socket::SetLingerZero() {
  return SetOption(m_fd, SOL_SOCKET, SO_LINGER, linger{1, 0});
}

ConnectResult Connect(Socket& socket, uint32_t ipv4, uint16_t port, int timeoutMs) {
  if (!socket.SetNonBlocking(true)) return ConnectResult::Failed;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ipv4);
  address.sin_port = htons(port);
  if (connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return ConnectResult::Connected;
  }
  if (errno != EINPROGRESS && errno != EINTR) return FailWithErrno(ConnectResult::Failed);
  // Writability alone says only that the attempt has ended; SO_ERROR says how.
  const int revents = platform::detail::PollWait(socket.Fd(), POLLOUT, timeoutMs, timeoutMs);
  if (revents < 0) return FailWithErrno(ConnectResult::Failed);
  if (revents == 0) {
    SetLastErrno(ETIMEDOUT);
    return ConnectResult::TimedOut;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return FailWithErrno(ConnectResult::Failed);
  }
  if (error == 0 && !(revents & POLLOUT)) error = ENOTCONN;
  if (error != 0) {
    SetLastErrno(error);
    return ConnectResult::Failed;
  }
  return ConnectResult::Connected;
}

int WaitReadable(int fd, int timeoutMs) {
  return WaitFor(fd, POLLIN, timeoutMs, kReadSliceMs);
}
int WaitWritable(int fd, int timeoutMs) {
  return WaitFor(fd, POLLOUT, timeoutMs, kWriteSliceMs);
}

int WaitAnyWritable(std::span<const int> fds, int timeoutMs) {
  std::vector<pollfd> polled;
  polled.reserve(fds.size());
  for (const int fd : fds) polled.push_back({fd, POLLOUT, 0});
  const int ready = poll(polled.data(), polled.size(), std::max(timeoutMs, 0));
  if (ready < 0) return errno == EINTR ? 0 : FailWithErrno(-1);
  return ready;
}

long Send(int fd, const void* data, size_t length) {
  for (;;) {
    const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno != EINTR) return FailWithErrno(-1L);
  }
}

long Receive(int fd, void* buffer, size_t length) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, length, 0);
    if (n >= 0) return n;
    if (errno != EINTR) return FailWithErrno(-1L);
  }
}

void AcknowledgeNow(int fd) {
#ifdef TCP_QUICKACK
  SetOption(fd, IPPROTO_TCP, TCP_QUICKACK, int{1});
#else
  (void)fd;
#endif
}

size_t DrainInput(int fd) {
  // Only what is queued now: a peer that keeps sending must not keep the caller here.
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0) return FailWithErrno(size_t{0});
  size_t drained = 0;
  // A stream socket throws the bytes away in the kernel, uncopied, when asked for MSG_TRUNC; the
  // buffer is there for the systems (and the sanitizers' view of recv) that want one.
  char scratch[65536];
  while (drained < static_cast<size_t>(std::max(queued, 0))) {
    const size_t want = std::min(sizeof scratch, static_cast<size_t>(queued) - drained);
    const ssize_t n = recv(fd, scratch, want, MSG_DONTWAIT | MSG_TRUNC);
    if (n > 0) {
      drained += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) SetLastErrno(errno);
      break;
    }
  }
  return drained;
}

long UnacknowledgedBytes(int fd) {
  int queued = 0;
  if (ioctl(fd, SIOCOUTQ, &queued) != 0) return FailWithErrno(-1L);
  // The state is looked at after the count: a reset empties the queue, and a reset that came in
  // between must not pass for a peer that took everything.
  pollfd p{fd, 0, 0};
  if (poll(&p, 1, 0) < 0) return FailWithErrno(-1L);
  if ((p.revents & POLLNVAL) != 0) {
    SetLastErrno(EBADF);
    return -1;
  }
  if ((p.revents & (POLLERR | POLLHUP)) != 0) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    // No error left to read: a receive on another thread has taken it, the state is what tells.
    SetLastErrno(error != 0 ? error : ECONNRESET);
    return -1;
  }
  return queued;
}

void Shutdown(int fd) {
  if (shutdown(fd, SHUT_RDWR) != 0) SetLastErrno(errno);
}

}  // namespace platform::net
