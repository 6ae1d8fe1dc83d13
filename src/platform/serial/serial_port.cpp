#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/net/poll_wait.h"

namespace platform::serial {

namespace {

// Before Configure the line runs at the rate a port opens with most often.
constexpr int kDefaultBaud = 9600;

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 115200:
      return B115200;
    default:
      return B0;
  }
}

Error FromOpenErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      return Error::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return Error::AccessDenied;
    case EBUSY:
    case EWOULDBLOCK:
      return Error::InUse;
    case ENOTTY:
    case EISDIR:
    case EINVAL:
      return Error::NotSerial;
    default:
      return Error::Io;
  }
}

}  // namespace

const char* ErrorText(Error error) {
  // In the order of the enumeration.
  static constexpr const char* kTexts[] = {
      "No error",
      "No such serial port",
      "No permission to open the serial port",
      "The serial port is in use by another program",
      "The device is not a serial port",
      "Unsupported baud rate",
      "The serial port is not open",
      "Serial port input/output error",
  };
  const auto index = static_cast<size_t>(error);
  return index < std::size(kTexts) ? kTexts[index] : "Unknown serial port error";
}

Port::~Port() {
  Close();
}

Port::Port(Port&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_wakeFd(std::exchange(other.m_wakeFd, -1)),
      m_interrupted(other.m_interrupted.exchange(false)),
      m_baud(std::exchange(other.m_baud, 0)),
      m_writePerByteMs(other.m_writePerByteMs),
      m_writeConstantMs(other.m_writeConstantMs),
      m_path(std::move(other.m_path)) {}

Port& Port::operator=(Port&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
    m_wakeFd = std::exchange(other.m_wakeFd, -1);
    m_interrupted.store(other.m_interrupted.exchange(false));
    m_baud = std::exchange(other.m_baud, 0);
    m_writePerByteMs = other.m_writePerByteMs;
    m_writeConstantMs = other.m_writeConstantMs;
    m_path = std::move(other.m_path);
  }
  return *this;
}

Error Port::Open(const std::string& device) {
  Close();
  if (device.empty()) return Error::NotFound;
  const std::string path = device.find('/') == std::string::npos ? "/dev/" + device : device;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FromOpenErrno(errno);
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  termios attributes{};
  Error error = Error::None;
  if (tcgetattr(fd, &attributes) != 0) {
    error = Error::NotSerial;
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The lock holds against this process and against others that lock their ports;
    // TIOCEXCL below turns away other openers that do not (unless they are privileged).
    error = FromOpenErrno(errno);
  } else if (ioctl(fd, TIOCEXCL) != 0 || wakeFd < 0) {
    error = Error::Io;
  }
  if (error != Error::None) {
    if (wakeFd >= 0) close(wakeFd);
    close(fd);
    return error;
  }
  m_fd = fd;
  m_wakeFd = wakeFd;
  m_interrupted.store(false, std::memory_order_release);
  m_baud = 0;
  m_path = path;
  return Error::None;
}

Error Port::Close() {
  if (m_fd < 0) return Error::NotOpen;
  const int fd = std::exchange(m_fd, -1);
  m_baud = 0;
  m_path.clear();
  // The exclusive flag belongs to the terminal, not to this descriptor: left set, it would
  // outlive the close while another descriptor (a pseudo terminal's master) keeps it alive.
  // After an interrupt it was cleared then, and the device may be someone else's by now.
  if (!m_interrupted.exchange(false)) ioctl(fd, TIOCNXCL);
  CloseWake();
  return close(fd) == 0 ? Error::None : Error::Io;
}

void Port::CloseWake() {
  if (m_wakeFd >= 0) close(std::exchange(m_wakeFd, -1));
}

void Port::Interrupt() {
  if (m_fd < 0 || m_interrupted.exchange(true)) return;
  // The device is let go now; the descriptor itself goes with the last holder of this object.
  flock(m_fd, LOCK_UN);
  ioctl(m_fd, TIOCNXCL);
  const std::uint64_t one = 1;
  if (write(m_wakeFd, &one, sizeof one) < 0) {
    // An eventfd counter cannot overflow with one write: nothing else can go wrong here.
  }
}

Error Port::Configure(int baud) {
  if (m_fd < 0 || Interrupted()) return Error::NotOpen;
  const speed_t speed = SpeedOf(baud);
  if (speed == B0) return Error::BadBaud;
  termios attributes{};
  if (tcgetattr(m_fd, &attributes) != 0) return Error::Io;
  cfmakeraw(&attributes);
  attributes.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  attributes.c_cflag |= CS8 | CLOCAL | CREAD;
  attributes.c_iflag &= ~(IXON | IXOFF | IXANY);
  attributes.c_cc[VMIN] = 0;
  attributes.c_cc[VTIME] = 0;
  if (cfsetispeed(&attributes, speed) != 0 || cfsetospeed(&attributes, speed) != 0 ||
      tcsetattr(m_fd, TCSANOW, &attributes) != 0) {
    return Error::Io;
  }
  // tcsetattr() succeeds when any part was taken: only the read-back tells the rate is set.
  termios applied{};
  if (tcgetattr(m_fd, &applied) != 0 || cfgetospeed(&applied) != speed ||
      (applied.c_cflag & CSIZE) != CS8 || (applied.c_cflag & (PARENB | CSTOPB))) {
    return Error::Io;
  }
  m_baud = baud;
  return Error::None;
}

Error Port::SetQueueSizes(size_t, size_t) {
  return m_fd < 0 || Interrupted() ? Error::NotOpen : Error::None;
}

void Port::SetWriteTimeouts(int perByteMs, int constantMs) {
  m_writePerByteMs = std::max(perByteMs, 0);
  m_writeConstantMs = std::max(constantMs, 0);
}

Error Port::Purge(bool input, bool output) {
  if (m_fd < 0 || Interrupted()) return Error::NotOpen;
  if (!input && !output) return Error::None;
  const int queue = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
  return tcflush(m_fd, queue) == 0 ? Error::None : Error::Io;
}

int Port::Queued() const {
  int queued = 0;
  if (m_fd < 0 || Interrupted() || ioctl(m_fd, FIONREAD, &queued) != 0) return -1;
  return queued;
}

long Port::Write(const void* data, size_t length) {
  if (m_fd < 0 || Interrupted() || (data == nullptr && length > 0)) return -1;
  int64_t budgetMs = 0;
  if (m_writePerByteMs == 0 && m_writeConstantMs == 0) {
    // 10 bits a byte on the line (8N1), twice over, and a second for the driver.
    const int64_t rate = m_baud > 0 ? m_baud : kDefaultBaud;
    budgetMs = 2 * static_cast<int64_t>(length) * 10 * 1000 / rate + 1000;
  } else {
    budgetMs =
        static_cast<int64_t>(m_writePerByteMs) * static_cast<int64_t>(length) + m_writeConstantMs;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(std::min<int64_t>(budgetMs, INT32_MAX));
  const char* bytes = static_cast<const char*>(data);
  size_t written = 0;
  while (written < length) {
    const ssize_t n = write(m_fd, bytes + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return -1;
    const int revents = platform::detail::PollWaitOrWake(
        m_fd, POLLOUT, m_wakeFd, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)),
        1000);
    if (revents <= 0 || !(revents & POLLOUT)) return -1;
  }
  return static_cast<long>(length);
}

long Port::Read(void* buffer, size_t length) {
  if (m_fd < 0 || Interrupted() || (buffer == nullptr && length > 0)) return -1;
  if (length == 0) return 0;
  for (;;) {
    const ssize_t n = read(m_fd, buffer, length);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) return -1;
  }
}

int Port::WaitReadable(int timeoutMs) const {
  if (m_fd < 0 || Interrupted()) return -1;
  const int revents =
      platform::detail::PollWaitOrWake(m_fd, POLLIN, m_wakeFd, timeoutMs, timeoutMs);
  if (revents == platform::detail::kWoken) return -1;
  if (revents <= 0) return revents;
  if (!(revents & (POLLHUP | POLLERR | POLLNVAL))) return 1;
  // A hung-up terminal reports itself readable too; only bytes that are really queued count.
  return (revents & POLLIN) && Queued() > 0 ? 1 : -1;
}

}  // namespace platform::serial
