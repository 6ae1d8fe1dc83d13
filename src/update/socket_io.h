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

// Sends one image to several peers, each at its own pace: every peer has its own place in the
// image and is handed the next block, read from `source`, when it has taken the one before, so
// that the fast ones finish at their own speed and none waits on another. A peer is done once it
// has acknowledged every byte (what the socket merely queued does not count). A peer that has
// not acknowledged a further block (or, nearer the end, the rest) for `stallMs` is given up as
// stalled (10060), and so is one whose connection fails or ends first (its error).
struct ImageSend {
  std::uint64_t length = 0;
  std::size_t blockSize = 0;
  int stallMs = 0;
  // Reads the image's bytes at `offset` into all of `into`; false when they cannot be read.
  std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)> source;
  // A peer's outcome, once: 0 it has the whole image, else the Winsock error that ended it
  // (10004 when the worker was asked to stop).
  std::function<void(std::size_t peer, int outcome)> settled;
  // The bytes that every peer still served has been handed, each time it grows.
  std::function<void(std::uint64_t bytes)> progress;
};

// Sends the image to each of `fds` (non-blocking sockets) as `send` says, until every peer is
// settled or the worker is asked to stop; false when the image could not be read (the peers
// not yet settled then are left as they are).
bool SendImage(std::span<const int> fds, const ImageSend& send, platform::Worker& self);

// Receives into `buffer` until `complete` says that what came is whole, the peer closes or
// fails, `timeoutMs` has passed or the worker is asked to stop; returns the bytes received.
std::size_t ReceiveUntil(int fd, std::span<std::uint8_t> buffer, int timeoutMs,
                         const platform::Worker& self,
                         const std::function<bool(std::span<const std::uint8_t>)>& complete);

}  // namespace update_io
