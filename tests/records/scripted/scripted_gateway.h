#pragma once

// A converter's record store and a gateway in front of it, both on a clock of their own, as a
// records::BlockLink: the record block reader runs through it with every wait of seconds costing
// nothing, and a test says request by request what the gateway does: when the answer comes or
// that it is lost, and what else it sends (copies of replies, noise); or has it copy every reply.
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

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"

namespace records_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = records::BlockLink::Clock;
using std::chrono::milliseconds;

inline constexpr std::uint8_t kByteCount = 0xC8;

// The converter's records: the data of each block one of a few patterns, so that equal blocks
// come as often as a test wants.
class PatternRecords {
 public:
  // `patterns`: one for each block in use, from the kind's first block on. Analog and fault logs
  // use whole records (4 and 2 blocks) and end with the end marker in the block after them; the
  // alarm and operation logs use every block, pattern 0 being a block of empty slots. Blocks of
  // different patterns differ.
  PatternRecords(records::RecordKind kind, std::vector<std::uint16_t> patterns);

  // A converter that answers the fault log's data blocks with another transaction id than its
  // header blocks (the reader does not test the data blocks' id).
  void AnswerFaultDataWith(std::uint16_t transactionId) { m_faultDataId = transactionId; }

  records::RecordKind Kind() const { return m_info.kind; }
  // The converter's reply to a request for block `index`.
  Bytes Reply(std::uint16_t index) const;
  // What the reader writes of every block, read in order, up to the end marker.
  std::string Text(bool english) const;
  // The blocks the reader reads, up to the end marker.
  std::size_t Blocks() const;

 private:
  const records::RecordKindInfo& m_info;
  std::vector<std::uint16_t> m_patterns;
  bool m_endMarker;
  std::optional<std::uint16_t> m_faultDataId;
};

// Bytes the gateway sends besides an answer, `after` the request: a copy of a reply sent by then,
// or noise.
struct Extra {
  milliseconds after;
  Bytes bytes;
};

// What the gateway does with one request.
struct RequestPlan {
  bool lost = false;  // the answer is lost, and the connection with it
  milliseconds answerAfter{0};
  std::vector<Extra> extras;
};

// Answers the gateway sent over the connection, each with when it came (or comes) to the reader.
using SentAnswers = std::vector<std::pair<Clock::time_point, Bytes>>;

// Says request by request what the gateway does, as the reader goes.
class GatewayScript {
 public:
  virtual ~GatewayScript() = default;
  // For a request for block `index` sent at `now`.
  virtual RequestPlan Plan(std::uint16_t index, Clock::time_point now, const SentAnswers& sent) = 0;
  // Whether the next connection the reader makes fails.
  virtual bool ConnectFails() { return false; }
};

// A gateway that copies every reply once, `late` after it; `holdsBack`: the next answer leaves
// only after the copy (else the copy leaves on a timer of its own while later answers flow).
struct Copying {
  milliseconds late;
  bool holdsBack;
};

class ScriptedGateway final : public records::BlockLink {
 public:
  ScriptedGateway(const PatternRecords& records, GatewayScript& script,
                  std::optional<Copying> copying = std::nullopt);

  int Send(const std::uint8_t* buffer, int length) override;
  int Receive(std::uint8_t* buffer, int length) override;
  Input AwaitInput(int milliseconds, Bytes& into) override;
  bool Reconnect() override;
  Clock::time_point Now() const override { return m_now; }

  // Anything but an answer at once to each request, over one connection.
  bool Misbehaved() const { return m_misbehaved; }
  // The blocks asked for, in order, and the connections made after the first.
  const std::vector<std::uint16_t>& Requests() const { return m_requests; }
  int Reconnects() const { return m_reconnects; }
  // How long the reader has run on the gateway's clock.
  Clock::duration Elapsed() const { return m_now - kStart; }
  // The most bytes the reader took between two requests.
  std::size_t MostTakenBetweenRequests() const { return m_mostTakenBetweenRequests; }

 private:
  static constexpr Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);
  // What one AwaitInput takes at most, as comm::TcpLink does.
  static constexpr std::size_t kMostTaken = 64 * 1024;

  void Schedule(Clock::time_point at, Bytes bytes);
  // What is due by now goes to the input, in order.
  void Arrive();
  // Lets the clock run until the next bytes come, at most `wait`; false when none came.
  bool WaitFor(Clock::duration wait);
  int Take(std::uint8_t* buffer, int length);
  void NoteTaken(std::size_t bytes);

  const PatternRecords& m_records;
  GatewayScript& m_script;
  const std::optional<Copying> m_copying;
  Clock::time_point m_now = kStart;
  std::map<std::pair<Clock::time_point, std::uint64_t>, Bytes> m_coming;
  std::uint64_t m_sequence = 0;
  Bytes m_input;
  SentAnswers m_answers;  // of this connection
  Clock::time_point m_lastAnswer = m_now;
  Clock::time_point m_lastCopy = m_now;
  bool m_dead = false;
  bool m_misbehaved = false;
  std::vector<std::uint16_t> m_requests;
  int m_reconnects = 0;
  std::size_t m_takenSinceRequest = 0;
  std::size_t m_mostTakenBetweenRequests = 0;
};

// Answers every request `answerAfter` after it, and does nothing else.
class AnsweringScript : public GatewayScript {
 public:
  explicit AnsweringScript(milliseconds answerAfter = {}) : m_answerAfter(answerAfter) {}
  RequestPlan Plan(std::uint16_t, Clock::time_point, const SentAnswers&) override {
    return {false, m_answerAfter, {}};
  }

 private:
  milliseconds m_answerAfter;
};

// A script given as a function of the request's number (from 0, over all connections) and block.
class PlannedScript : public GatewayScript {
 public:
  using Planner = std::function<RequestPlan(int request, std::uint16_t index)>;
  explicit PlannedScript(Planner planner) : m_planner(std::move(planner)) {}
  RequestPlan Plan(std::uint16_t index, Clock::time_point, const SentAnswers&) override {
    return m_planner(m_requests++, index);
  }

 private:
  Planner m_planner;
  int m_requests = 0;
};

}  // namespace records_test
