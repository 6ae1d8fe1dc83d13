#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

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

// Receives into `buffer` until `complete` says that what came is whole, the peer closes or
// fails, `timeoutMs` has passed or the worker is asked to stop; returns the bytes received.
std::size_t ReceiveUntil(int fd, std::span<std::uint8_t> buffer, int timeoutMs,
                         const platform::Worker& self,
                         const std::function<bool(std::span<const std::uint8_t>)>& complete);

}  // namespace update_io
