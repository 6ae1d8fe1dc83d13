#include "update/socket_io.h"

#include <algorithm>
#include <chrono>
#include <vector>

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

namespace {

// One peer of SendImage: its place in the image and the block it is being handed.
struct ImagePeer {
  int fd = -1;
  std::uint64_t handed = 0;  // bytes given to the connection
  std::vector<std::uint8_t> block;
  std::size_t blockSent = 0;
  // What the peer had acknowledged when it last took a further block, and when.
  std::uint64_t mark = 0;
  Clock::time_point markAt{};
  bool settled = false;
  bool givenUp = false;
};

// How often the peers that have been handed everything are asked what they acknowledged: no
// readiness tells of an acknowledgment.
constexpr int kAcknowledgedPollMs = 10;

}  // namespace

bool SendImage(std::span<const int> fds, const ImageSend& send, platform::Worker& self) {
  const auto stall = std::chrono::milliseconds(send.stallMs);
  std::vector<ImagePeer> peers(fds.size());
  const auto start = Clock::now();
  for (std::size_t i = 0; i < fds.size(); ++i) {
    peers[i].fd = fds[i];
    peers[i].markAt = start;
  }
  std::size_t pending = peers.size();
  const auto settle = [&](std::size_t i, int outcome) {
    peers[i].settled = true;
    peers[i].givenUp = outcome != net::kNoError;
    --pending;
    if (send.settled) send.settled(i, outcome);
  };
  std::uint64_t reported = 0;
  std::vector<int> waitOn;
  while (pending > 0) {
    if (self.StopRequested()) {
      for (std::size_t i = 0; i < peers.size(); ++i) {
        if (!peers[i].settled) settle(i, net::kWsaEInterrupted);
      }
      break;
    }
    const auto now = Clock::now();
    for (std::size_t i = 0; i < peers.size(); ++i) {
      ImagePeer& peer = peers[i];
      if (peer.settled) continue;
      // As much as the connection takes now, a block at a time.
      int failure = net::kNoError;
      for (;;) {
        if (peer.blockSent == peer.block.size()) {
          if (peer.handed == send.length) break;
          peer.block.resize(static_cast<std::size_t>(
              std::min<std::uint64_t>(send.blockSize, send.length - peer.handed)));
          peer.blockSent = 0;
          if (!send.source(peer.handed, peer.block)) return false;
        }
        const long n = net::Send(peer.fd, peer.block.data() + peer.blockSent,
                                 peer.block.size() - peer.blockSent);
        if (n > 0) {
          peer.blockSent += static_cast<std::size_t>(n);
          peer.handed += static_cast<std::size_t>(n);
          continue;
        }
        if (n < 0 && net::LastError() != net::kWsaEWouldBlock) failure = net::LastError();
        break;
      }
      if (failure != net::kNoError) {
        settle(i, failure);
        continue;
      }
      // What the converter has, as opposed to what waits for it in the socket (which may still
      // hold the end of an earlier update's image).
      const long unacknowledged = net::UnacknowledgedBytes(peer.fd);
      if (unacknowledged < 0) {
        settle(i, net::LastError());
        continue;
      }
      const std::uint64_t acknowledged =
          peer.handed - std::min(peer.handed, static_cast<std::uint64_t>(unacknowledged));
      if (acknowledged == send.length) {
        settle(i, net::kNoError);
      } else if (acknowledged >= peer.mark + send.blockSize) {
        peer.mark = acknowledged;
        peer.markAt = now;
      } else if (now - peer.markAt >= stall) {
        settle(i, net::kWsaETimedOut);
      }
    }

    std::uint64_t least = send.length;
    for (const ImagePeer& peer : peers) {
      if (!peer.givenUp) least = std::min(least, peer.handed);
    }
    if (least > reported) {
      reported = least;
      if (send.progress) send.progress(least);
    }
    if (pending == 0) break;

    // Wait for room on the connections that still have bytes to be handed; those that have
    // been handed everything are asked again after a moment.
    waitOn.clear();
    bool acknowledging = false;
    for (const ImagePeer& peer : peers) {
      if (peer.settled) continue;
      if (peer.handed < send.length) {
        waitOn.push_back(peer.fd);
      } else {
        acknowledging = true;
      }
    }
    const int waitMs = acknowledging ? kAcknowledgedPollMs : kSliceMs;
    if (waitOn.empty() || net::WaitAnyWritable(waitOn, waitMs) < 0) {
      self.Sleep(std::chrono::milliseconds(waitMs));
    }
  }
  return true;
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
