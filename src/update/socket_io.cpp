#include "update/socket_io.h"

#include <algorithm>
#include <chrono>
#include <optional>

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

BlockFanOut::BlockFanOut(int stallGraceMs, int holdBudgetMs)
    : m_grace(std::chrono::milliseconds(stallGraceMs)),
      m_budgetLeft(std::chrono::milliseconds(holdBudgetMs)) {}

std::vector<int> BlockFanOut::Send(std::span<const int> fds, std::span<const std::uint8_t> block,
                                   platform::Worker& self) {
  constexpr int kPending = -1;
  const std::size_t count = fds.size();
  if (block.empty()) return std::vector<int>(count, net::kNoError);
  std::vector<int> result(count, kPending);
  std::vector<std::size_t> sent(count, 0);
  std::vector<Clock::time_point> lastTaken(count, Clock::now());
  std::size_t pending = count;
  const auto settle = [&](std::size_t i, int outcome) {
    result[i] = outcome;
    --pending;
  };
  bool wasLagging = false;
  auto lastCheck = Clock::now();
  std::vector<int> waitOn;
  std::vector<int> done;
  while (pending > 0) {
    if (self.StopRequested()) {
      for (std::size_t i = 0; i < count; ++i) {
        if (result[i] == kPending) settle(i, net::kWsaEInterrupted);
      }
      break;
    }
    // Whoever has room takes what it can.
    for (std::size_t i = 0; i < count; ++i) {
      while (result[i] == kPending) {
        const long n = net::Send(fds[i], block.data() + sent[i], block.size() - sent[i]);
        if (n > 0) {
          sent[i] += static_cast<std::size_t>(n);
          lastTaken[i] = Clock::now();
          if (sent[i] == block.size()) settle(i, net::kNoError);
        } else {
          if (n < 0 && net::LastError() != net::kWsaEWouldBlock) settle(i, net::LastError());
          break;
        }
      }
    }
    if (pending == 0) break;

    // Who holds the others up, and since when. A lag is counted over a stretch when it was seen
    // at both ends of it; a stall from the stalled peer's last byte on.
    const auto now = Clock::now();
    done.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (result[i] == net::kNoError) done.push_back(fds[i]);
    }
    const bool lagging = !done.empty() && net::WaitAnyWritable(done, 0) > 0;
    const bool lagged = lagging && wasLagging;
    const auto stretch = now - lastCheck;
    wasLagging = lagging;
    lastCheck = now;
    const auto isStalled = [&](std::size_t i) {
      return result[i] == kPending && now - lastTaken[i] >= m_grace;
    };
    std::optional<Clock::time_point> heldFrom;
    if (lagged) heldFrom = now - stretch;
    for (std::size_t i = 0; i < count; ++i) {
      if (isStalled(i)) heldFrom = std::min(heldFrom.value_or(lastTaken[i]), lastTaken[i]);
    }
    if (heldFrom) {
      const auto from = std::max(*heldFrom, m_chargedUntil);
      const bool spentBefore = m_budgetLeft <= Clock::duration::zero();
      if (now > from) m_budgetLeft -= now - from;
      m_chargedUntil = now;
      if (m_budgetLeft <= Clock::duration::zero()) {
        for (std::size_t i = 0; i < count; ++i) {
          if (result[i] != kPending) continue;
          bool givenUp = isStalled(i);
          if (lagged) {
            // The peers that hold the others when the budget runs out go at once; later ones
            // after a little more.
            auto& late = m_lateLag[fds[i]];
            late += stretch;
            givenUp = givenUp || !spentBefore || late >= m_grace;
          }
          if (givenUp) settle(i, net::kWsaETimedOut);
        }
        if (pending == 0) break;
      }
    }

    waitOn.clear();
    for (std::size_t i = 0; i < count; ++i) {
      if (result[i] == kPending) waitOn.push_back(fds[i]);
    }
    if (net::WaitAnyWritable(waitOn, kSliceMs) < 0) {
      // Not expected with valid descriptors; the sends above tell what is wrong with them.
      self.Sleep(std::chrono::milliseconds(kSliceMs));
    }
  }
  return result;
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
