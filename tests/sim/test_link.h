#pragma once

// A bare master-side link for the simulator's own tests: a TCP connection or an opened
// terminal, raw bytes in and out, every wait bounded. Header-only so that it stays out of the
// simulator library.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "sim/modbus_codec.h"

namespace sim::testing {

class TestLink {
 public:
  // How the last Receive ended, besides its bytes.
  enum class End { Complete, Timeout, Closed, Reset };

  static TestLink ConnectTcp(std::uint16_t port) {
    TestLink link;
    link.m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (link.m_fd >= 0 &&
        connect(link.m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      link.Close();
    }
    link.m_socket = true;
    return link;
  }

  // Opens a terminal (the slave side of the simulator's pty) raw, as the tool opens its port.
  static TestLink OpenSerial(const std::string& path) {
    TestLink link;
    link.m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (link.m_fd >= 0 && tcgetattr(link.m_fd, &t) == 0) {
      cfmakeraw(&t);
      t.c_cc[VMIN] = 0;
      t.c_cc[VTIME] = 0;
      tcsetattr(link.m_fd, TCSANOW, &t);
      tcflush(link.m_fd, TCIOFLUSH);
    }
    return link;
  }

  TestLink() = default;
  TestLink(TestLink&& other) noexcept : m_fd(other.m_fd), m_socket(other.m_socket) {
    other.m_fd = -1;
  }
  TestLink& operator=(TestLink&& other) noexcept {
    if (this != &other) {
      Close();
      m_fd = other.m_fd;
      m_socket = other.m_socket;
      other.m_fd = -1;
    }
    return *this;
  }
  ~TestLink() { Close(); }

  bool IsOpen() const { return m_fd >= 0; }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

  bool Send(const Bytes& bytes) {
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
      const ssize_t n = m_socket
                            ? send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                            : write(m_fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return done == bytes.size();
  }

  // Reads until `n` bytes are in or `timeout` has passed since the call.
  Bytes Receive(std::size_t n, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Bytes out;
    m_end = End::Timeout;
    while (out.size() < n) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Read(out, n - out.size(), static_cast<int>(left.count()))) {
        return out;
      }
    }
    m_end = End::Complete;
    return out;
  }

  // Reads whatever comes until the line has been quiet for `quiet` (at most `timeout` in all).
  Bytes ReceiveUntilQuiet(std::chrono::milliseconds quiet,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Bytes out;
    m_end = End::Timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!Read(out, 512, static_cast<int>(quiet.count()))) break;
    }
    return out;
  }

  End LastEnd() const { return m_end; }

 private:
  // One wait and one read; false when nothing came (time-out, close or reset, see m_end).
  bool Read(Bytes& out, std::size_t max, int waitMs) {
    if (m_fd < 0) return false;
    pollfd p{m_fd, POLLIN, 0};
    const int ready = poll(&p, 1, waitMs);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    std::uint8_t chunk[512];
    const ssize_t n = m_socket ? recv(m_fd, chunk, std::min(max, sizeof chunk), 0)
                               : read(m_fd, chunk, std::min(max, sizeof chunk));
    if (n > 0) {
      out.insert(out.end(), chunk, chunk + n);
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    m_end = (n < 0 && errno == ECONNRESET) ? End::Reset : End::Closed;
    return false;
  }

  int m_fd = -1;
  bool m_socket = false;
  End m_end = End::Complete;
};

}  // namespace sim::testing
