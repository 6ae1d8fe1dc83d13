#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
// sending to whichever has room. Peers that take nothing share one budget of waiting for all the
// blocks sent through one BlockFanOut: a peer is stalled once it has taken nothing of a block for
// `stallGraceMs`; the time during which any peer is stalled counts against `stallBudgetMs` once,
// however many are; when the budget is spent the stalled peers are given up (10060), and from
// then on a peer is given up as soon as it stalls. So stalled peers cost the others one wait,
// not one each, and one that takes a byte now and then cannot hold them for ever.
class BlockFanOut {
 public:
  BlockFanOut(int stallGraceMs, int stallBudgetMs);

  // Sends `block` to each of `fds`: for each, 0 when it took the block whole, else the Winsock
  // error that ended it (10060 stalled past the budget, 10004 the worker was asked to stop).
  std::vector<int> Send(std::span<const int> fds, std::span<const std::uint8_t> block,
                        platform::Worker& self);

 private:
  const std::chrono::milliseconds m_grace;
  std::chrono::milliseconds m_budgetLeft;
};

// Receives into `buffer` until `complete` says that what came is whole, the peer closes or
// fails, `timeoutMs` has passed or the worker is asked to stop; returns the bytes received.
std::size_t ReceiveUntil(int fd, std::span<std::uint8_t> buffer, int timeoutMs,
                         const platform::Worker& self,
                         const std::function<bool(std::span<const std::uint8_t>)>& complete);

}  // namespace update_io
