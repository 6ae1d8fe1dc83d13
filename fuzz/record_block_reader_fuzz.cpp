// Drives records::RecordBlockReader through a scripted gateway, with a clock of the gateway's own
// so that the reader's waits of seconds cost nothing. The input picks the records and then, as
// the reader goes, what the gateway does with each request: replies, copies, losses and noise in
// any order. Checked: the text the reader writes is always a beginning of the records' text, and
// the whole of it whenever the reader reports the range read or the end marker, as it does over
// a gateway that only answers, and over one that copies every reply once, no later than the
// reader waits for a copy (RecordBlockReader::kMostPace), and does nothing else.
//
// The gateway model, under which the reader must be sound:
// - The converter answers each request once, in order, within the reader's quiet time
//   (RecordBlockReader::kQuiet) of the request; or the answer is lost, and then nothing more
//   comes over that connection (the reader times out and connects anew; what was on its way is
//   gone with the old connection, and nothing of it comes over the new one).
// - Any reply sent earlier over the connection may be copied, any number of times, at any later
//   moment, in front of, between or behind the answers.
// - Noise may come at any moment: runs of bytes that hold no 0xC8, the byte count that the reply
//   check tests last, so that no 209 bytes that begin in noise pass the check.
// Outside the model is what no reader can tell apart, a reply carrying no index: a gateway that
// holds an answer back until after the next request and never copies it (a late answer looks
// like the next one); a copy that comes in the place of an answer that never comes (it looks
// like the answer); noise that passes the check (it looks like a reply).
//
// Input: byte 0 picks the record kind (bits 0-1), the names (bit 2), and a gateway that copies
// every reply (bit 3), the copy holding the next answer back until it has left (bit 4) or on a
// timer of its own; byte 1 how many records the converter holds; the next bytes the patterns of
// their blocks, few, so that equal blocks come often. For the copying gateway, the next byte is
// how late its copies come. The rest is the gateway's script, read as the reader asks; once it
// runs out, the gateway answers each request at once (and copies it).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"
#include "records/record_block_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = records::BlockLink::Clock;
using std::chrono::milliseconds;

constexpr uint8_t kByteCount = 0xC8;

void Require(bool condition) {
  if (!condition) std::abort();
}

class Script {
 public:
  Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The converter's records: each block's data from one of a few patterns.
class Records {
 public:
  Records(records::RecordKind kind, Script& script) : m_info(records::InfoOf(kind)) {
    const uint8_t held = script.Next();
    switch (kind) {
      case records::RecordKind::Analog:
        m_used = 4 * (held % 5);
        m_endMarker = true;
        break;
      case records::RecordKind::Fault:
        m_used = 2 * (held % 6);
        m_endMarker = true;
        break;
      default:
        m_used = m_info.lastIndex - m_info.firstIndex + 1;
        break;
    }
    for (size_t k = 0; k < m_used; ++k) m_patterns.push_back(script.Next() % 4);
  }

  // The converter's reply to a request for block `index`.
  Bytes Reply(uint16_t index) const {
    Bytes reply = {0, static_cast<uint8_t>(m_info.kind), 0, 0, 0, 0xCB, 1, 7, kByteCount};
    reply.resize(records::kBlockReplySize, 0);
    uint8_t* data = reply.data() + 9;
    const size_t offset = index - m_info.firstIndex;
    if (offset >= m_used) {
      const bool head = m_info.kind == records::RecordKind::Analog  ? offset % 4 == 0
                        : m_info.kind == records::RecordKind::Fault ? offset % 2 == 0
                                                                    : false;
      if (m_endMarker && head) std::fill(data, data + 6, 0xFF);
      return reply;
    }
    const uint8_t pattern = m_patterns[offset];
    for (size_t k = 0; k < 200; ++k) data[k] = static_cast<uint8_t>(pattern * 37 + k * 11);
    switch (m_info.kind) {
      case records::RecordKind::Analog:
      case records::RecordKind::Fault:
        data[0] = 24;  // a time (or a fault code), never the end marker
        break;
      default:
        for (size_t slot = 0; slot < 10; ++slot) data[20 * slot] = pattern == 0 ? 0 : 0x5A;
        break;
    }
    return reply;
  }

  // The text of every block, read in order, up to the end marker.
  std::string Text(bool english) const {
    records::RecordBlockParser parser(m_info.kind, english);
    std::string text;
    for (uint16_t index = m_info.firstIndex; index <= m_info.lastIndex; ++index) {
      const Bytes reply = Reply(index);
      const records::RecordBlockParser::Output out =
          parser.Parse(index, records::BlockReply(reply.data(), records::kBlockReplySize));
      text += out.text;
      if (out.end) break;
    }
    return text;
  }

 private:
  const records::RecordKindInfo& m_info;
  size_t m_used = 0;
  bool m_endMarker = false;
  std::vector<uint8_t> m_patterns;
};

// A gateway that copies every reply once, `late` after it; `holdsBack`: the next answer leaves
// only after the copy.
struct Copying {
  milliseconds late;
  bool holdsBack;
};

// The gateway and the converter behind it, on a clock of their own.
class ScriptedGateway final : public records::BlockLink {
 public:
  ScriptedGateway(const Records& records, Script& script, std::optional<Copying> copying)
      : m_records(records), m_script(script), m_copying(copying) {}

  int Send(const uint8_t* buffer, int length) override {
    Arrive();
    if (m_dead || length != static_cast<int>(records::kBlockRequestSize)) return length;
    const auto index = static_cast<uint16_t>((buffer[8] << 8) | buffer[9]);
    if (m_copying) {
      AnswerAndCopy(index);
      return length;
    }
    if (m_script.Next() % 16 == 15) {
      // Lost, and the connection with it.
      m_misbehaved = true;
      m_dead = true;
      m_coming.clear();
      return length;
    }
    const milliseconds latency(m_script.Next() % 200 * 5);
    const Clock::time_point due = std::max(m_now + latency, m_lastAnswer);
    m_lastAnswer = due;
    Schedule(due, m_records.Reply(index));
    m_answers.emplace_back(due, m_records.Reply(index));
    const int extras = m_script.Next() % 4;
    m_misbehaved = m_misbehaved || latency.count() > 0 || extras > 0;
    for (int extra = extras; extra > 0; --extra) {
      const uint8_t what = m_script.Next();
      const Clock::time_point when = m_now + milliseconds(m_script.Next() * 8);
      if (what % 2 == 0) {
        Bytes noise(1 + what / 2 % 24);
        for (uint8_t& byte : noise) byte = m_script.Next();
        std::replace(noise.begin(), noise.end(), kByteCount, uint8_t{0});
        Schedule(when, std::move(noise));
        continue;
      }
      // A copy of a reply sent by then.
      std::vector<const Bytes*> sent;
      for (const auto& [at, reply] : m_answers) {
        if (at <= when) sent.push_back(&reply);
      }
      if (!sent.empty()) Schedule(when, *sent[m_script.Next() % sent.size()]);
    }
    return length;
  }

  int Receive(uint8_t* buffer, int length) override {
    Arrive();
    if (m_input.empty() && !WaitFor(milliseconds(1000))) return 0;
    int taken = Take(buffer, length);
    while (taken < length && WaitFor(milliseconds(999))) {
      taken += Take(buffer + taken, length - taken);
    }
    return taken;
  }

  size_t DrainInput(Bytes& into) override {
    Arrive();
    const size_t size = m_input.size();
    into.insert(into.end(), m_input.begin(), m_input.end());
    m_input.clear();
    return size;
  }

  bool AwaitQuiet(int quietMs, int boundMs, Bytes& into) override {
    const Clock::time_point limit = m_now + milliseconds(boundMs);
    for (;;) {
      DrainInput(into);
      if (limit - m_now < milliseconds(quietMs)) return false;
      if (!WaitFor(milliseconds(quietMs))) return true;
    }
  }

  bool Reconnect() override {
    m_now += milliseconds(1);
    m_coming.clear();
    m_input.clear();
    m_answers.clear();
    m_lastAnswer = m_now;
    m_dead = m_script.Next() % 32 == 31;  // a connect that fails
    m_misbehaved = m_misbehaved || m_dead;
    return !m_dead;
  }

  Clock::time_point Now() const override { return m_now; }

  // Anything but an answer at once to each request, over one connection.
  bool Misbehaved() const { return m_misbehaved; }

 private:
  void AnswerAndCopy(uint16_t index) {
    const milliseconds latency(m_script.Next() % 40 * 5);
    Clock::time_point due = std::max(m_now + latency, m_lastAnswer);
    if (m_copying->holdsBack) due = std::max(due, m_lastCopy);
    m_lastAnswer = due;
    m_lastCopy = due + m_copying->late;
    Schedule(due, m_records.Reply(index));
    Schedule(m_lastCopy, m_records.Reply(index));
    m_misbehaved = true;
  }

  void Schedule(Clock::time_point at, Bytes bytes) {
    m_coming.emplace(std::make_pair(at, m_sequence++), std::move(bytes));
  }

  // What is due by now goes to the input, in order.
  void Arrive() {
    while (!m_coming.empty() && m_coming.begin()->first.first <= m_now) {
      const Bytes& bytes = m_coming.begin()->second;
      m_input.insert(m_input.end(), bytes.begin(), bytes.end());
      m_coming.erase(m_coming.begin());
    }
  }

  // Lets the clock run until the next bytes come, at most `wait`; false when none came.
  bool WaitFor(milliseconds wait) {
    if (m_coming.empty() || m_coming.begin()->first.first > m_now + wait) {
      m_now += wait;
      return false;
    }
    m_now = std::max(m_now, m_coming.begin()->first.first);
    Arrive();
    return true;
  }

  int Take(uint8_t* buffer, int length) {
    const size_t n = std::min(m_input.size(), static_cast<size_t>(length));
    std::copy_n(m_input.begin(), n, buffer);
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(n));
    return static_cast<int>(n);
  }

  const Records& m_records;
  Script& m_script;
  const std::optional<Copying> m_copying;
  Clock::time_point m_now = Clock::time_point() + std::chrono::hours(1);
  std::map<std::pair<Clock::time_point, uint64_t>, Bytes> m_coming;
  uint64_t m_sequence = 0;
  Bytes m_input;
  std::vector<std::pair<Clock::time_point, Bytes>> m_answers;  // of this connection
  Clock::time_point m_lastAnswer = m_now;
  Clock::time_point m_lastCopy = m_now;
  bool m_dead = false;
  bool m_misbehaved = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto kind = static_cast<records::RecordKind>((data[0] & 3) + 1);
  const bool english = (data[0] & 4) != 0;
  Script script(data + 1, size - 1);
  const Records converter(kind, script);
  const std::string expected = converter.Text(english);
  std::optional<Copying> copying;
  if ((data[0] & 8) != 0) {
    // Copies no later than the reader's longest pause after a reply waits for.
    constexpr int kLatest = static_cast<int>(
        (records::RecordBlockReader::kMostPace - records::RecordBlockReader::kPaceMargin).count() *
        2 / 3);
    copying = Copying{milliseconds(script.Next() % (kLatest + 1)), (data[0] & 16) != 0};
  }
  ScriptedGateway gateway(converter, script, copying);
  records::RecordBlockReader reader(gateway, kind, english, [] { return false; });
  std::string written;
  const records::RecordBlockReader::Result result = reader.Run([&](std::string_view text) {
    written += text;
    return true;
  });
  Require(expected.compare(0, written.size(), written) == 0 && written.size() <= expected.size());
  using Result = records::RecordBlockReader::Result;
  const bool done = result == Result::EndMarker || result == Result::RangeDone;
  if (done) Require(written == expected);
  // A clean line reads every block, equal blocks and all; so does one that copies every reply
  // within the reader's pace.
  if (!gateway.Misbehaved() || copying) Require(done);
  return 0;
}
