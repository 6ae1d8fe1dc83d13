#include "update/socket_io.h"

#include <algorithm>
#include <chrono>

#include "platform/net/socket.h"
#include "platform/thread/worker.h"

namespace update_io {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {

// How long one wait may last before the worker's stop request is looked at again.
constexpr int kSliceMs = 100;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

}  // namespace

int SendAll(int fd, std::span<const std::uint8_t> data, const platform::Worker& self, int stallMs) {
  std::size_t sent = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(stallMs);
  while (sent < data.size()) {
    if (self.StopRequested()) return net::kWsaEInterrupted;
    const long n = net::Send(fd, data.data() + sent, data.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      deadline = Clock::now() + std::chrono::milliseconds(stallMs);
      continue;
    }
    if (n < 0 && net::LastError() != net::kWsaEWouldBlock) return net::LastError();
    const int left = MsLeft(deadline);
    if (left == 0) return net::kWsaETimedOut;
    if (net::WaitWritable(fd, std::min(left, kSliceMs)) < 0) return net::LastError();
  }
  return net::kNoError;
}

std::size_t ReceiveUntil(int fd, std::span<std::uint8_t> buffer, int timeoutMs,
                         const platform::Worker& self,
                         const std::function<bool(std::span<const std::uint8_t>)>& complete) {
  std::size_t received = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (received < buffer.size() && !complete(buffer.first(received))) {
    if (self.StopRequested()) break;
    const int left = MsLeft(deadline);
    if (left == 0) break;
    const int ready = net::WaitReadable(fd, std::min(left, kSliceMs));
    if (ready < 0) break;
    if (ready == 0) continue;
    const long n = net::Receive(fd, buffer.data() + received, buffer.size() - received);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
    } else if (n == 0 || net::LastError() != net::kWsaEWouldBlock) {
      break;  // closed or failed: nothing more will come
    }
  }
  return received;
}

}  // namespace update_io
