#pragma once

// A converter's record log and the line in front of it, on a clock of their own, as a
// records::BlockLink: the record block reader runs through it with every wait costing nothing,
// and a script says request by request what the line does.
//
// The line model, under which the reader must be sound:
// - The converter answers the requests of a connection (block reads and barrier reads) once
//   each, in order. A request's answer may be lost; the line may then drop the connection.
// - Any frame sent earlier over the connection may be copied at any later moment; an odd frame
//   (the request's answer with a byte changed) may come with the answer; noise without the byte
//   0xC8 may come at any moment. A new connection starts clean.
// Outside the model is what no reader can tell apart: an answer lost while odd frames come in its
// place; copies of one reply standing in for the answers of every request of a block.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"

namespace records_test {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// A log whose blocks take their data from a few patterns, so that equal blocks come as often as a
// test wants.
class PatternLog {
 public:
  // `patterns`: one a block in use, from the kind's first block on. Analog and fault logs hold
  // whole records (4 and 2 blocks) and end with the end marker in the block after them; the alarm
  // and operation logs use every block, pattern 0 being a block of empty slots.
  PatternLog(records::RecordKind kind, std::vector<std::uint16_t> patterns);

  records::RecordKind Kind() const { return m_info.kind; }
  // The converter's answer to a request frame (a block read, or the barrier read).
  Bytes Answer(std::span<const std::uint8_t> request) const;
  // What the reader must write of the log.
  std::string Text() const;
  // Blocks up to the end marker's.
  std::size_t Blocks() const;

  // The fault log's data blocks answered with transaction id 00 63.
  bool faultDataOtherId = false;
  // The barrier read refused (exception 2), as by a converter that does not serve it.
  bool refusesBarrier = false;

 private:
  Bytes Block(std::uint16_t index) const;

  const records::RecordKindInfo& m_info;
  std::vector<std::uint16_t> m_patterns;
};

// What the line does with one request.
struct Step {
  bool lost = false;  // its answer never comes
  bool drop = false;  // the connection drops after its answer (or at once, when lost)
  milliseconds answerAfter{0};
  struct Extra {
    enum class What { Copy, Odd, Noise };
    What what = What::Copy;
    milliseconds after{0};  // of the request
    int back = 1;           // a copy: of the frame sent so many frames back (1: the last)
    Bytes noise = {};
  };
  std::vector<Extra> extras = {};
};

class ScriptedLine final : public records::BlockLink {
 public:
  // Says what the line does with the request numbered `request` (from 0, over all connections).
  using Script = std::function<Step(int request, std::span<const std::uint8_t> frame)>;

  ScriptedLine(const PatternLog& log, Script script);

  int Send(const std::uint8_t* buffer, int length) override;
  Input AwaitInput(int milliseconds, Bytes& into) override;
  bool Reconnect() override;
  Clock::time_point Now() const override { return m_now; }

  // The blocks asked for, in order; the barrier reads; the connections made after the first.
  const std::vector<std::uint16_t>& BlockRequests() const { return m_blocks; }
  int Barriers() const { return m_barriers; }
  std::size_t BytesTaken() const { return m_taken; }
  int Reconnects() const { return m_reconnects; }
  Clock::duration Elapsed() const { return m_now - kStart; }

 private:
  static constexpr Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);

  void Schedule(Clock::time_point at, Bytes bytes);
  // What has come by now goes to the input; false when the connection has dropped by now.
  bool Arrive();

  const PatternLog& m_log;
  Script m_script;
  Clock::time_point m_now = kStart;
  std::multimap<Clock::time_point, Bytes> m_coming;
  Bytes m_input;
  std::vector<Bytes> m_sent;  // the frames of this connection, in the order they were sent
  Clock::time_point m_lastAnswer = kStart;
  Clock::time_point m_dropAt = Clock::time_point::max();
  int m_requests = 0;
  std::vector<std::uint16_t> m_blocks;
  int m_barriers = 0;
  int m_reconnects = 0;
  std::size_t m_taken = 0;
};

// A read through a scripted line that `input` describes (the reader's fuzz target's input):
// what went wrong, or nothing. What the reader writes must be a beginning of the log's text, and
// the whole of it whenever it reports the log read.
//
// Input: byte 0 picks the record kind (bits 0-1) and a converter that answers the fault log's
// data blocks with another transaction id (bit 2); byte 1 how many records the log holds; the next
// bytes the patterns of their blocks, few, so that equal blocks come often. The rest, four bytes a
// request, says what the line does with each request: its answer's delay, whether it is lost
// (and the connection dropped with it), and an extra frame (a copy of a frame sent some frames
// back, an odd frame, noise) with its delay. Once the input runs out, each request is answered
// at once, with nothing besides.
std::optional<std::string> ScriptedReadFault(std::span<const std::uint8_t> input);

}  // namespace records_test
