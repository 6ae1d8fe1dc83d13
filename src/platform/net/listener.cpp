/*
 * Wraps a listening TCP socket over IPv4. Listen must succeed before Accept or Port is used; both
 * read the socket that Listen made. Every failing system call records errno as the thread's last
 * error.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/last_error.h"
#include "platform/net/socket.h"

namespace platform::net {

using detail::FailWithErrno;

bool Listener::Listen(uint32_t ipv4, uint16_t port, int backlog) {
  m_socket = Socket::CreateTcp();
  if (!m_socket.Valid()) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Address and port are taken in host order and converted to network order here.
  address.sin_addr.s_addr = htonl(ipv4);
  address.sin_port = htons(port);
  const int fd = m_socket.Fd();
  // Because the listener is non-blocking, Accept with no connection pending fails at once with
  // EAGAIN recorded instead of waiting.
  bool ok = m_socket.SetReuseAddress(true) && m_socket.SetNonBlocking(true);
  if (ok && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ok = FailWithErrno(false);
  }
  if (ok && listen(fd, backlog) != 0) ok = FailWithErrno(false);
  // Closed directly, so that LastError() keeps telling why the listener failed.
  if (!ok) close(m_socket.Release());
  return ok;
}

Socket Listener::Accept(uint32_t* peerIpv4, uint16_t* peerPort) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  int fd;
  do {
    // Reset on each retry, since an interrupted accept4 may have changed it.
    length = sizeof peer;
    // The accepted socket gets close-on-exec only; it does not inherit the listener's non-blocking
    // mode.
    fd = accept4(m_socket.Fd(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailWithErrno(Socket());
  if (peerIpv4) *peerIpv4 = ntohl(peer.sin_addr.s_addr);
  if (peerPort) *peerPort = ntohs(peer.sin_port);
  return Socket(fd);
}

// After listening on port 0 this gives the port the system chose; 0 with errno recorded when it
// cannot be read.
uint16_t Listener::Port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(m_socket.Fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return FailWithErrno(uint16_t{0});
  }
  return ntohs(address.sin_port);
}

}  // namespace platform::net
