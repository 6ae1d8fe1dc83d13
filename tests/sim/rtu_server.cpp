#include "sim/rtu_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "sim/descriptor_io.h"

namespace sim {

namespace {

constexpr int kIdlePollMs = 200;
// A pause this long ends a frame whose length its function code does not give. Far above the
// 3.5 characters of the standard at any baud rate, so that a frame that a pty or an adapter
// delivers in pieces is not cut.
constexpr int kSilenceMs = 20;
// The rest of a frame whose length its first bytes already tell is waited for longer, so that a
// master slowed down between two writes (a loaded test machine) still sends one request.
constexpr int kRestOfFrameMs = 250;
constexpr std::size_t kMaxFrame = 256;

bool MakeRaw(int fd, speed_t speed, std::string& error) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    error = ErrnoText("tcgetattr");
    return false;
  }
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (speed != B0) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    error = ErrnoText("tcsetattr");
    return false;
  }
  return true;
}

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

}  // namespace

RtuServer::RtuServer(Responder& responder) : m_responder(responder) {}

RtuServer::~RtuServer() {
  Stop();
}

std::string RtuServer::StartPty(std::string& error) {
  m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128] = {};
  if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0 ||
      ptsname_r(m_fd, name, sizeof name) != 0) {
    error = ErrnoText("pseudo-terminal");
    Stop();
    return {};
  }
  m_keepFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_keepFd < 0) {
    error = ErrnoText(std::string("open ") + name);
    Stop();
    return {};
  }
  if (!MakeRaw(m_keepFd, B19200, error)) {
    Stop();
    return {};
  }
  fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  m_thread = std::thread([this] { Loop(); });
  return name;
}

bool RtuServer::StartSerial(const std::string& path, int baud, std::string& error) {
  const speed_t speed = SpeedOf(baud);
  if (speed == B0) {
    error = "unsupported baud rate " + std::to_string(baud);
    return false;
  }
  m_fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_fd < 0) {
    error = ErrnoText("open " + path);
    return false;
  }
  if (!MakeRaw(m_fd, speed, error)) {
    Stop();
    return false;
  }
  tcflush(m_fd, TCIOFLUSH);
  m_thread = std::thread([this] { Loop(); });
  return true;
}

void RtuServer::Stop() {
  m_stop.Raise();
  if (m_thread.joinable()) m_thread.join();
  if (m_fd >= 0) close(m_fd);
  if (m_keepFd >= 0) close(m_keepFd);
  m_fd = m_keepFd = -1;
}

void RtuServer::HandleFrame(const Bytes& frame) {
  Request request;
  request.transport = Transport::Rtu;
  request.unit = frame[0];
  request.frame = frame;
  request.pdu.assign(frame.begin() + 1, frame.end() - 2);
  request.decoded = DecodeRequestPdu(request.pdu);
  // Over a serial line a slave cannot cut the connection: Reset and Close leave it silent.
  RunPlan(m_fd, m_responder.Handle(request), /*isSocket=*/false, m_stop);
}

void RtuServer::Loop() {
  Bytes buffer;
  bool discard = false;  // the buffer holds a broken frame: drop all until the line is silent
  while (!m_stop.Raised()) {
    pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stop.Fd(), POLLIN, 0}};
    const bool idle = buffer.empty() && !discard;
    const bool lengthKnown = !discard && RtuRequestLength(buffer).has_value();
    const int ready = poll(p, 2, idle ? kIdlePollMs : lengthKnown ? kRestOfFrameMs : kSilenceMs);
    if (ready < 0) continue;
    if (ready == 0) {
      // Silence: whatever is buffered is one whole frame.
      if (!discard && buffer.size() >= 4 && CrcMatches(buffer)) HandleFrame(buffer);
      buffer.clear();
      discard = false;
      continue;
    }
    if ((p[0].revents & POLLIN) == 0) {
      // A hang-up without data (the far end of a pty pair went away): wait instead of spinning.
      if ((p[0].revents & (POLLHUP | POLLERR)) != 0) m_stop.Sleep(std::chrono::milliseconds(50));
      continue;
    }
    std::uint8_t chunk[512];
    const ssize_t n = read(m_fd, chunk, sizeof chunk);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) m_stop.Sleep(std::chrono::milliseconds(50));
      continue;
    }
    buffer.insert(buffer.end(), chunk, chunk + n);
    if (buffer.size() > kMaxFrame) discard = true;
    if (discard) buffer.clear();
    while (!discard) {
      const auto length = RtuRequestLength(buffer);
      if (!length || buffer.size() < *length) break;
      const Bytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*length));
      if (!CrcMatches(frame)) {
        discard = true;
        buffer.clear();
        break;
      }
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*length));
      HandleFrame(frame);
    }
  }
}

}  // namespace sim
