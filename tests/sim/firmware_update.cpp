#include "sim/firmware_update.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "sim/descriptor_io.h"

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPollMs = 100;
constexpr int kConnectMs = 3000;
// Without a size, the image is whole after this long without data.
constexpr milliseconds kImagePause{1000};
constexpr milliseconds kAnswerGap{100};
// A slow converter's receive buffer.
constexpr int kSmallReceiveBuffer = 16384;
// Registers the handshake reads.
constexpr std::uint16_t kModelRegister = 17;
constexpr std::uint16_t kKindRegister = 706;

const std::vector<std::string> kDefaultAnswers = {"Receive file OK", "Check file OK",
                                                  "Erase flash OK", "Write flash OK", "Update OK"};

bool ToAddress(const std::string& text, std::uint16_t port, sockaddr_in& address) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  return inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

// Connects a new socket from `local` (if given) to `server`:`port`; -1 on failure or stop.
int ConnectTo(const std::string& local, const std::string& server, std::uint16_t port,
              int receiveBuffer, const StopSignal& stop) {
  sockaddr_in to{};
  if (!ToAddress(server, port, to)) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  }
  sockaddr_in from{};
  if (!local.empty() && local != "0.0.0.0" && ToAddress(local, 0, from)) {
    bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd p[2] = {{fd, POLLOUT, 0}, {stop.Fd(), POLLIN, 0}};
  int error = 0;
  socklen_t length = sizeof error;
  if (poll(p, 2, kConnectMs) <= 0 || (p[0].revents & POLLOUT) == 0 ||
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits for data (or the stop) for at most `ms`: 1 readable, 0 nothing yet, -1 stopped.
int WaitReadable(int fd, int ms, const StopSignal& stop) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stop.Fd(), POLLIN, 0}};
  const int ready = poll(p, 2, ms);
  if (stop.Raised()) return -1;
  return ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

}  // namespace

FirmwareUpdate::FirmwareUpdate(RegisterStore& store) : m_store(store) {
  m_settings.port = kDefaultServerPort;
  m_settings.answers = kDefaultAnswers;
}

FirmwareUpdate::~FirmwareUpdate() {
  Stop();
}

void FirmwareUpdate::SetServerPort(std::uint16_t port) {
  std::lock_guard lock(m_mutex);
  m_settings.port = port;
}

void FirmwareUpdate::SetLocalAddress(std::string address) {
  std::lock_guard lock(m_mutex);
  m_settings.local = std::move(address);
}

void FirmwareUpdate::SetImageSize(std::size_t bytes) {
  std::lock_guard lock(m_mutex);
  m_settings.imageSize = bytes;
}

void FirmwareUpdate::SetAnswers(std::vector<std::string> answers) {
  std::lock_guard lock(m_mutex);
  m_settings.answers = std::move(answers);
}

void FirmwareUpdate::SetFault(Fault fault, std::size_t afterBytes) {
  std::lock_guard lock(m_mutex);
  m_settings.fault = fault;
  m_settings.afterBytes = afterBytes;
}

void FirmwareUpdate::SetReadPause(std::chrono::milliseconds pause, std::size_t readBytes) {
  std::lock_guard lock(m_mutex);
  m_settings.readPause = pause;
  m_settings.readBytes = std::clamp<std::size_t>(readBytes, 1, kMaxRead);
}

void FirmwareUpdate::SetModelCode(std::string_view code) {
  m_store.SetText(kModelRegister, 3, code);
}

void FirmwareUpdate::SetKind(std::uint16_t kind) {
  m_store.Set(kKindRegister, kind);
}

ReplyPlan FirmwareUpdate::OnRawText(const Bytes& bytes, int /*connection*/) {
  const std::string text(bytes.begin(), bytes.end());
  std::unique_lock lock(m_mutex);
  m_texts.push_back(text);
  m_changed.notify_all();
  // Anything but the password and an address is noise, and gets no answer.
  Session session = m_settings;
  session.server = text.substr(std::min(text.size(), kPassword.size()));
  sockaddr_in check{};
  if (text.rfind(kPassword, 0) != 0 || !ToAddress(session.server, 0, check)) return {};
  if (session.fault != Fault::NoConnectBack) {
    std::shared_ptr<StopSignal> stop = m_stop;
    m_threads.emplace_back([this, session, stop] { Join(session, *stop); });
  }
  return {ReplyStep::Send(Bytes(kTextReply.begin(), kTextReply.end()))};
}

void FirmwareUpdate::Join(const Session& session, const StopSignal& stop) {
  const bool slow = session.readPause.count() > 0 || session.fault == Fault::CloseMidway ||
                    session.fault == Fault::Stall;
  // One that reads little at a time holds little more than that, so that the tool sees it take
  // the image in small steps.
  const int receiveBuffer =
      !slow ? 0
            : static_cast<int>(std::min<std::size_t>(kSmallReceiveBuffer, 2 * session.readBytes));
  const int fd = ConnectTo(session.local, session.server, session.port, receiveBuffer, stop);
  if (fd < 0) return;
  {
    std::lock_guard lock(m_mutex);
    ++m_joins;
  }
  m_changed.notify_all();
  Bytes image;
  const bool whole = ReceiveImage(fd, session, stop, image);
  if (!whole && session.fault == Fault::Stall) {
    // Hung: holds the join open, reading nothing, until the tool or the simulator ends it.
    while (!stop.Raised()) {
      pollfd p[2] = {{fd, POLLRDHUP, 0}, {stop.Fd(), POLLIN, 0}};
      if (poll(p, 2, kPollMs) > 0 && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) break;
    }
  }
  {
    std::lock_guard lock(m_mutex);
    m_images.push_back(std::move(image));
  }
  m_changed.notify_all();
  if (whole) {
    SendAnswers(fd, session, stop);
  } else if (session.fault == Fault::CloseMidway) {
    // Dropped in the middle, as a converter that lost power would.
    const linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  close(fd);
}

bool FirmwareUpdate::ReceiveImage(int fd, const Session& session, const StopSignal& stop,
                                  Bytes& image) {
  auto lastData = Clock::now();
  for (;;) {
    if (session.fault == Fault::Stall && image.size() >= session.afterBytes) return false;
    if (session.imageSize > 0 && image.size() >= session.imageSize) return true;
    if (session.imageSize == 0 && !image.empty() && Clock::now() - lastData >= kImagePause) {
      return true;
    }
    const int ready = WaitReadable(fd, kPollMs, stop);
    if (ready < 0) return false;
    if (ready == 0) continue;
    // Whatever has come, up to more than a slow converter's buffer holds (unless it reads less
    // at a time): after each pause its window opens wide again, so that the tool sees it take
    // something every pause.
    std::uint8_t chunk[kMaxRead];
    const ssize_t n = recv(fd, chunk, session.readBytes, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) return false;  // the tool closed or dropped the join
    image.insert(image.end(), chunk, chunk + n);
    lastData = Clock::now();
    {
      std::lock_guard lock(m_mutex);
      m_bytes += static_cast<std::size_t>(n);
    }
    if (session.fault == Fault::CloseMidway && image.size() >= session.afterBytes) return false;
    if (session.readPause.count() > 0 && !stop.Sleep(session.readPause)) return false;
  }
}

void FirmwareUpdate::SendAnswers(int fd, const Session& session, const StopSignal& stop) {
  for (const std::string& answer : session.answers) {
    Bytes block(kAnswerSize, 0);
    std::copy_n(answer.begin(), std::min(answer.size(), kAnswerSize), block.begin());
    if (!WriteAll(fd, block, /*isSocket=*/true, stop)) return;
    {
      std::lock_guard lock(m_mutex);
      ++m_answersSent;
    }
    if (!stop.Sleep(kAnswerGap)) return;
  }
  // Stays joined until the tool lets go (or the simulator stops).
  for (;;) {
    const int ready = WaitReadable(fd, kPollMs, stop);
    if (ready < 0) return;
    if (ready == 0) continue;
    std::uint8_t scratch[256];
    const ssize_t n = recv(fd, scratch, sizeof scratch, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
  }
}

std::vector<std::string> FirmwareUpdate::UpgradeTexts() const {
  std::lock_guard lock(m_mutex);
  return m_texts;
}

int FirmwareUpdate::Joins() const {
  std::lock_guard lock(m_mutex);
  return m_joins;
}

std::size_t FirmwareUpdate::BytesReceived() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

std::vector<Bytes> FirmwareUpdate::Images() const {
  std::lock_guard lock(m_mutex);
  return m_images;
}

int FirmwareUpdate::AnswersSent() const {
  std::lock_guard lock(m_mutex);
  return m_answersSent;
}

bool FirmwareUpdate::WaitForImages(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] { return m_images.size() >= n; });
}

void FirmwareUpdate::Stop() {
  std::list<std::thread> threads;
  std::shared_ptr<StopSignal> stop;
  {
    std::lock_guard lock(m_mutex);
    threads.swap(m_threads);
    stop = std::exchange(m_stop, std::make_shared<StopSignal>());
  }
  stop->Raise();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace sim
