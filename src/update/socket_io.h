#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace platform {
class Worker;
}

// Sending and receiving on the update's non-blocking sockets from its workers: every wait is cut
// into short slices, so that a stop request of the worker ends it at once.
namespace update_io {

// Sends all of `data`, waiting for room in the socket as long as the peer takes something at
// least every `stallMs`. Returns 0, or the Winsock error that ended it (10060 when the peer
// took nothing for `stallMs`, 10004 when the worker was asked to stop).
int SendAll(int fd, std::span<const std::uint8_t> data, const platform::Worker& self, int stallMs);

// Sends blocks to several peers side by side: each block whole to every peer before the next,
// sending to whichever has room. A peer that keeps the others waiting is given up, so that all
// the blocks sent through one BlockFanOut wait for such peers about `holdBudgetMs` in all, however
// many there are and whenever they hold the others:
// - a peer lags while it has not taken the whole block and another, done with it, could take
//   more at once: however little it takes now and then, the others wait for it;
// - a peer stalls once it has taken nothing of the block for `stallGraceMs`; this also catches a
//   peer that is alone, or as slow as all the others, and its wait counts from its last byte.
// Time during which any peer lags or stalls counts against the budget once, however many do.
// When the budget is spent, the peers that hold the others then are given up (10060); from then
// on a peer is given up as soon as it stalls, or once it has lagged `stallGraceMs` more in all.
class BlockFanOut {
 public:
  BlockFanOut(int stallGraceMs, int holdBudgetMs);

  // Sends `block` to each of `fds`: for each, 0 when it took the block whole, else the Winsock
  // error that ended it (10060 given up for holding the others, 10004 the worker was asked to
  // stop).
  std::vector<int> Send(std::span<const int> fds, std::span<const std::uint8_t> block,
                        platform::Worker& self);

 private:
  using Clock = std::chrono::steady_clock;

  const Clock::duration m_grace;
  Clock::duration m_budgetLeft;
  // The budget has been charged for the time up to here.
  Clock::time_point m_chargedUntil{};
  // Lagging since the budget was spent, by peer.
  std::map<int, Clock::duration> m_lateLag;
};

// Receives into `buffer` until `complete` says that what came is whole, the peer closes or
// fails, `timeoutMs` has passed or the worker is asked to stop; returns the bytes received.
std::size_t ReceiveUntil(int fd, std::span<std::uint8_t> buffer, int timeoutMs,
                         const platform::Worker& self,
                         const std::function<bool(std::span<const std::uint8_t>)>& complete);

}  // namespace update_io
