// One image to several peers, each at its own pace: the blocks each is handed, a fast one beside
// a slow one, a peer that stops taking, and an image that cannot be read.

#include "update/socket_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "platform/thread/worker.h"
#include "support/wait_until.h"

namespace update_io {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::size_t kBlock = 4096;

std::string Image(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// A peer on 127.0.0.1 that reads what it is sent, `readBytes` at a time and `pause` after each
// read (none: as fast as it comes), with a receive buffer of `receiveBuffer` bytes (0: the
// system's own), on a thread of its own. `sending` is the end that the image goes out on.
class Peer {
 public:
  Peer(net::Listener& listener, std::chrono::milliseconds pause, std::size_t readBytes,
       int receiveBuffer) {
    net::Socket reading = net::Socket::CreateTcp();
    if (receiveBuffer > 0) {
      EXPECT_TRUE(reading.SetReceiveBufferSize(receiveBuffer));
    }
    EXPECT_EQ(net::Connect(reading, kLoopback, listener.Port(), 2000),
              net::ConnectResult::Connected);
    EXPECT_EQ(net::WaitReadable(listener.Fd(), 2000), 1);
    sending = listener.Accept();
    EXPECT_TRUE(sending.SetNonBlocking(true));
    m_thread = std::thread([this, pause, readBytes, reading = std::move(reading)] {
      std::vector<char> chunk(readBytes);
      while (!m_stop.load()) {
        if (net::WaitReadable(reading.Fd(), 50) != 1) continue;
        const long n = net::Receive(reading.Fd(), chunk.data(), chunk.size());
        if (n <= 0) break;
        {
          std::lock_guard lock(m_mutex);
          m_received.append(chunk.data(), static_cast<std::size_t>(n));
        }
        const auto resume = Clock::now() + pause;
        while (!m_stop.load() && Clock::now() < resume) std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~Peer() {
    m_stop.store(true);
    m_thread.join();
  }

  std::string Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
  }

  net::Socket sending;

 private:
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::string m_received;
  std::thread m_thread;
};

struct Outcome {
  bool readable = false;
  std::map<std::size_t, int> settled;
  std::map<std::size_t, Clock::time_point> settledAt;
};

// Runs SendImage on a worker, as the transfer thread does, to its end.
Outcome RunSend(std::span<const int> fds, ImageSend send,
                const std::function<void(std::size_t)>& onSettled = nullptr) {
  Outcome outcome;
  std::mutex mutex;
  send.settled = [&](std::size_t peer, int result) {
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(outcome.settled.count(peer), 0u) << "settled twice: " << peer;
      outcome.settled[peer] = result;
      outcome.settledAt[peer] = Clock::now();
    }
    if (onSettled) onSettled(peer);
  };
  std::atomic<bool> done{false};
  platform::Worker worker("send-image", [&](platform::Worker& self) {
    if (!done.load()) {
      outcome.readable = SendImage(fds, send, self);
      done.store(true);
    }
    self.Sleep(10ms);
  });
  EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }, 60s));
  worker.Stop();
  return outcome;
}

// The image as a source that records the blocks asked for.
struct RecordingSource {
  explicit RecordingSource(const std::string& image) : image(image) {}
  bool operator()(std::uint64_t offset, std::span<std::uint8_t> into) {
    reads.emplace_back(offset, into.size());
    if (offset + into.size() > image.size()) return false;
    std::copy_n(image.data() + offset, into.size(), into.data());
    return true;
  }
  const std::string& image;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
};

class SendImageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(listener.Listen(kLoopback, 0, 4)); }

  // `length` bytes of the image from `source`, in blocks of the converters' size.
  static ImageSend Sending(RecordingSource& source, std::uint64_t length, int stallMs) {
    ImageSend send;
    send.length = length;
    send.blockSize = kBlock;
    send.stallMs = stallMs;
    send.source = std::ref(source);
    return send;
  }

  net::Listener listener;
};

TEST_F(SendImageTest, AFastPeerFinishesAtItsOwnPaceBesideASlowOneAndBothGetTheImageInBlocks) {
  // Not a multiple of the block: the last block is shorter.
  const std::string image = Image((3 << 20) + 1000);
  Peer fast(listener, 0ms, 65536, 0);
  // About 1.6 MB/s, and its small buffer acknowledges no more than it reads.
  Peer slow(listener, 10ms, 16384, 16384);
  const int fds[] = {fast.sending.Fd(), slow.sending.Fd()};

  RecordingSource source(image);
  std::size_t slowHadWhenFastWasDone = 0;
  const Outcome outcome = RunSend(fds, Sending(source, image.size(), 10000), [&](std::size_t peer) {
    if (peer == 0) slowHadWhenFastWasDone = slow.Received().size();
  });

  ASSERT_TRUE(outcome.readable);
  EXPECT_EQ(outcome.settled, (std::map<std::size_t, int>{{0, 0}, {1, 0}}));
  EXPECT_LT(slowHadWhenFastWasDone, image.size() / 2) << "the fast one waited on the slow one";
  // Done means acknowledged: each has every byte by the time it is settled.
  EXPECT_EQ(fast.Received(), image);
  EXPECT_TRUE(test::WaitUntil([&] { return slow.Received().size() == image.size(); }, 5s));
  EXPECT_EQ(slow.Received(), image);

  // Each block was read for each peer, whole blocks from block boundaries, in order per peer.
  const std::size_t blocks = (image.size() + kBlock - 1) / kBlock;
  std::map<std::uint64_t, int> timesRead;
  for (const auto& [offset, size] : source.reads) {
    EXPECT_EQ(offset % kBlock, 0u) << offset;
    EXPECT_EQ(size, std::min<std::size_t>(kBlock, image.size() - offset)) << offset;
    ++timesRead[offset];
  }
  EXPECT_EQ(source.reads.size(), 2 * blocks);
  for (const auto& [offset, times] : timesRead) EXPECT_EQ(times, 2) << offset;
}

TEST_F(SendImageTest, APeerThatStopsTakingIsGivenUpAfterTheStallTimeAlsoWhenHandedEverything) {
  // Small enough to be handed whole into the socket: only the acknowledgments tell.
  const std::string image = Image(256 << 10);
  Peer good(listener, 0ms, 65536, 0);
  Peer hung(listener, 1h, 4096, 4096);  // one read, then nothing
  for (Peer* p : {&good, &hung}) ASSERT_TRUE(p->sending.SetSendBufferSize(1 << 20));
  const int fds[] = {good.sending.Fd(), hung.sending.Fd()};

  RecordingSource source(image);
  const auto start = Clock::now();
  const Outcome outcome = RunSend(fds, Sending(source, image.size(), 300));

  ASSERT_TRUE(outcome.readable);
  EXPECT_EQ(outcome.settled, (std::map<std::size_t, int>{{0, 0}, {1, net::kWsaETimedOut}}));
  EXPECT_EQ(good.Received(), image);
  EXPECT_GE(outcome.settledAt.at(1) - start, 300ms);
  EXPECT_LT(hung.Received().size(), image.size());
}

TEST_F(SendImageTest, AnImageThatCannotBeReadEndsTheSend) {
  const std::string image = Image(64 << 10);
  Peer peer(listener, 0ms, 65536, 0);
  const int fds[] = {peer.sending.Fd()};
  RecordingSource source(image);
  // The file grew shorter since it was measured.
  const Outcome outcome = RunSend(fds, Sending(source, image.size() + 2 * kBlock, 10000));
  EXPECT_FALSE(outcome.readable);
  EXPECT_TRUE(outcome.settled.empty());
}

}  // namespace
}  // namespace update_io
