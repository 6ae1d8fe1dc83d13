// The block reader against converters behind gateways that put replies out of turn, over real
// sockets, each test comparing what the reader writes with what it writes over a clean line: a
// copy taken for the next block's answer, a gateway that falls one reply behind where no drain
// can see it, one that keeps doing so, noise behind a reply, and equal blocks on a clean line.

#include "records/record_block_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "comm/tcp_link.h"
#include "platform/net/socket.h"
#include "sim/modbus_codec.h"
#include "sim/record_store.h"
#include "sim/simulator.h"

namespace records {
namespace {

namespace net = platform::net;
using namespace std::chrono_literals;
using Result = RecordBlockReader::Result;

constexpr std::uint32_t kLoopback = 0x7F000001;

// Ten blocks of alarms, every slot in use and each slot different, so that no two blocks are
// equal.
std::vector<sim::EventSlot> FullAlarmStore() {
  std::vector<sim::EventSlot> slots;
  for (int k = 0; k < 100; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    slots.push_back(sim::AlarmSlot(b, {24, 1, 1, 0, 0, b}, {24, 1, 1, 1, 0, b}));
  }
  return slots;
}

// Three analog records whose values differ from one record to the next.
std::vector<sim::AnalogLogEntry> ChangingAnalogLog() {
  std::vector<sim::AnalogLogEntry> records(3);
  for (std::size_t r = 0; r < records.size(); ++r) {
    records[r].time = {24, 6, 15, 12, static_cast<std::uint8_t>(r), 0};
    for (std::size_t k = 0; k < records[r].values.size(); ++k) {
      records[r].values[k] = static_cast<std::int16_t>(1000 * r + k);
    }
  }
  return records;
}

struct Outcome {
  Result result = Result::NoReply;
  std::string text;
};

// One run of the reader over a link to 127.0.0.1:`port`.
Outcome Read(std::uint16_t port, RecordKind kind) {
  comm::TcpLink link(port);
  Outcome outcome;
  if (link.Connect(false, kLoopback, {}) != 0) return outcome;
  RecordBlockReader reader(link, kind, true, [] { return false; });
  outcome.result = reader.Run([&](std::string_view text) {
    outcome.text += text;
    return true;
  });
  return outcome;
}

// A gateway in front of the converter's record store that falls one reply behind: a request that
// comes soon after the gateway's last reply (within kSoon) is answered with a copy of that reply,
// and each request after it with the reply still owed. The owed reply comes on its own once no
// request has come for kOwedForMs, and the gateway is in step again. Only requests for blocks from
// `lagFrom` on set it off, and only `times` times. Both times lie below the reader's quiet time,
// so that a request after a quiet line finds the gateway in step.
class LaggingGateway {
 public:
  LaggingGateway(const sim::RecordStore& store, std::uint16_t lagFrom, int times)
      : m_store(store), m_lagFrom(lagFrom), m_timesLeft(times) {
    EXPECT_TRUE(m_listener.Listen(kLoopback, 0, 4));
    m_thread = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }

  std::uint16_t Port() const { return m_listener.Port(); }

  std::vector<std::uint16_t> Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

  // How often the gateway fell behind.
  int Lags() const { return m_lags.load(); }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kSoon = 800ms;
  static constexpr int kOwedForMs = 600;

  sim::Bytes Reply(std::uint16_t transactionId, std::uint16_t index) const {
    const std::optional<sim::BlockData> block = m_store.Block(transactionId, index);
    sim::Bytes pdu{sim::kFnRecordBlock, 200};
    if (block) pdu.insert(pdu.end(), block->begin(), block->end());
    return sim::TcpFrame(transactionId, sim::kUnitId, pdu);
  }

  void Send(net::Socket& peer, const sim::Bytes& frame) {
    net::Send(peer.Fd(), frame.data(), frame.size());
    m_last = frame;
    m_lastSent = Clock::now();
  }

  void Serve(const std::stop_token& stop) {
    net::Socket peer;
    while (!stop.stop_requested() && !peer.Valid()) {
      if (net::WaitReadable(m_listener.Fd(), 50) == 1) peer = m_listener.Accept();
    }
    sim::Bytes buffer;
    std::optional<sim::Bytes> owed;
    while (!stop.stop_requested()) {
      const int ready = net::WaitReadable(peer.Fd(), owed ? kOwedForMs : 50);
      if (ready == 0) {
        if (owed) Send(peer, *owed);
        owed.reset();
        continue;
      }
      std::uint8_t chunk[256];
      const long got = ready > 0 ? net::Receive(peer.Fd(), chunk, sizeof chunk) : -1;
      if (got <= 0) return;
      buffer.insert(buffer.end(), chunk, chunk + got);
      while (buffer.size() >= 12) {
        const std::uint16_t tid = sim::GetU16(buffer, 0);
        const std::uint16_t index = sim::GetU16(buffer, 8);
        buffer.erase(buffer.begin(), buffer.begin() + 12);
        {
          std::lock_guard lock(m_mutex);
          m_requests.push_back(index);
        }
        sim::Bytes reply = Reply(tid, index);
        if (owed) {
          Send(peer, *owed);
          owed = std::move(reply);
        } else if (index >= m_lagFrom && m_timesLeft > 0 && !m_last.empty() &&
                   Clock::now() - m_lastSent < kSoon) {
          --m_timesLeft;
          m_lags.fetch_add(1);
          Send(peer, sim::Bytes(m_last));
          owed = std::move(reply);
        } else {
          Send(peer, reply);
        }
      }
    }
  }

  const sim::RecordStore& m_store;
  const std::uint16_t m_lagFrom;
  int m_timesLeft;
  std::atomic<int> m_lags{0};
  net::Listener m_listener;
  std::mutex m_mutex;
  std::vector<std::uint16_t> m_requests;
  sim::Bytes m_last;
  Clock::time_point m_lastSent;
  std::jthread m_thread;
};

std::vector<std::uint16_t> Range(std::uint16_t first, std::uint16_t last) {
  std::vector<std::uint16_t> indexes;
  for (std::uint16_t k = first; k <= last; ++k) indexes.push_back(k);
  return indexes;
}

class RecordBlockReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_store.SetAlarms(FullAlarmStore());
    m_store.SetAnalog(ChangingAnalogLog());
    m_port = m_converter.StartTcp();
    ASSERT_NE(m_port, 0) << m_converter.LastError();
    m_converter.Records().SetAlarms(FullAlarmStore());
    m_converter.Records().SetAnalog(ChangingAnalogLog());
  }

  // What the reader writes over a clean line.
  std::string Clean(RecordKind kind) {
    const Outcome clean = Read(m_port, kind);
    EXPECT_TRUE(clean.result == Result::EndMarker || clean.result == Result::RangeDone);
    m_converter.Log().Clear();
    return clean.text;
  }

  std::vector<std::uint16_t> BlockRequests() {
    std::vector<std::uint16_t> indexes;
    for (const sim::RequestRecord& r : m_converter.Log().Records()) indexes.push_back(r.start);
    return indexes;
  }

  sim::RecordStore m_store;  // the same records, for the scripted gateways
  sim::Simulator m_converter;
  std::uint16_t m_port = 0;
};

// The previous reply sent again just before the answer to block 16804: the copy is taken, the
// answer behind it is found when draining, is new, and takes the copy's place. Nothing is asked
// twice.
TEST_F(RecordBlockReaderTest, ACopyTakenForTheAnswerIsReplacedByTheAnswerBehindIt) {
  const std::string clean = Clean(RecordKind::Alarm);
  m_converter.Faults().QueueNext(std::vector<sim::Fault>{}, 3);
  m_converter.Faults().QueueNext(sim::Fault::StaleBefore());
  const Outcome outcome = Read(m_port, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::RangeDone);
  EXPECT_EQ(outcome.text, clean);
  EXPECT_EQ(BlockRequests(), Range(16801, 16810));
}

// A gateway that falls one reply behind at block 11003 and stays behind: every drain comes too
// early to see the reply it owes, and the end marker comes for the block after its own. The held
// blocks are settled once the line goes quiet and the owed reply has come: every reply after the
// copy is then an answer, one block on. Nothing is asked for twice.
TEST_F(RecordBlockReaderTest, AShiftNoDrainSeesIsSettledWhenTheLineGoesQuiet) {
  const std::string clean = Clean(RecordKind::Analog);
  LaggingGateway gateway(m_store, 11003, 1);
  const Outcome outcome = Read(gateway.Port(), RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, clean);
  EXPECT_EQ(gateway.Lags(), 1);
  // The end marker's block and the one after it, whose request the end marker answered.
  EXPECT_EQ(gateway.Requests(), Range(11001, 11014));
}

// A gateway that falls behind again whenever it is asked soon after a reply: whatever it sends
// fits a reading in which each reply answers a request, and the file is exact.
TEST_F(RecordBlockReaderTest, AGatewayThatKeepsFallingBehindIsReadWhole) {
  const std::string clean = Clean(RecordKind::Analog);
  LaggingGateway gateway(m_store, 11002, 1000);
  const Outcome outcome = Read(gateway.Port(), RecordKind::Analog);
  EXPECT_EQ(outcome.result, Result::EndMarker);
  EXPECT_EQ(outcome.text, clean);
  EXPECT_LE(gateway.Requests().size(), 2u * 14u);
}

// Bytes that are no whole reply behind a reply (line noise), found when draining: the reader lets
// the line go quiet before it asks, so that nothing of them is taken for the next block's answer
// and no block is asked for twice.
TEST_F(RecordBlockReaderTest, PartOfAReplyBeforeARequestIsLetGoQuietFirst) {
  const std::string clean = Clean(RecordKind::Alarm);
  m_converter.Faults().QueueNext(std::vector<sim::Fault>{}, 4);
  m_converter.Faults().QueueNext(sim::Fault::NoiseAfter({0x00, 0x01, 0x07}));
  const Outcome outcome = Read(m_port, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::RangeDone);
  EXPECT_EQ(outcome.text, clean);
  EXPECT_EQ(BlockRequests(), Range(16801, 16810));
}

// Equal blocks on a clean line (empty slots): held while in doubt, written once the line is
// quiet, none asked for twice.
TEST_F(RecordBlockReaderTest, EqualBlocksOnACleanLineAreWrittenWithoutAskingAgain) {
  m_converter.Records().SetAlarms({sim::ActiveAlarmSlot(32, {24, 5, 6, 7, 8, 9})});
  const Outcome outcome = Read(m_port, RecordKind::Alarm);
  EXPECT_EQ(outcome.result, Result::RangeDone);
  EXPECT_EQ(outcome.text, "1,EPO ,32,24-5-6 7:8:9,-------- --:--:--\n");
  EXPECT_EQ(BlockRequests(), Range(16801, 16810));
}

}  // namespace
}  // namespace records
