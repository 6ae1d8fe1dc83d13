#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "records/block_link.h"
#include "records/block_windows.h"
#include "records/line_frames.h"
#include "records/record_block.h"

namespace records {

// Reads the blocks of one record kind in order, and writes each block once the line has shown
// which reply answered it.
//
// A block reply carries no block index and every reply of a kind the same transaction id, so a
// reply that a gateway sends again, or an odd frame, can stand in for the answer to a later block.
// The reader relies on one rule: the converter answers the requests of a connection in order.
// After the requests for some blocks it sends a barrier read (BarrierRead: another function, a
// transaction id of its own each time), so that the answers to those requests are among the block
// replies that come before the barrier's answer. While the line sends nothing but one reply a
// request, exactly N replies before the barrier's answer to N requests are their answers, in
// order: blocks are read so, in batches of up to kBatch. Once the line has sent more, each block
// is asked for in windows of its own (one request, then a barrier), and BlockWindows takes the one
// reply found in every window, with a second window wherever the first holds only bytes that came
// before it. Nothing rests on whether a block's bytes are new, so blocks that recur cost what
// others do; a fresh connection goes on from the first block not yet written. A converter that
// does not serve the barrier read is read as the plain loop, one request a block.
class RecordBlockReader {
 public:
  using Clock = BlockLink::Clock;

  // The most blocks of a batch. The first batch is of one block, and each proven one doubles the
  // next, so that a line that sends more than the answers shows it before many requests.
  static constexpr std::size_t kBatch = 32;
  // Exchanges in a row that bring no reply (none within kReplyWait, a lost connection, a window
  // without a block reply), and windows of a block that leave it open, before a download ends.
  static constexpr int kBlockAttempts = 4;
  static constexpr int kMostWindows = 8;
  // Refused barrier reads before an exchange counts as unanswered; unanswered exchanges, with no
  // barrier ever answered, before the plain loop takes over.
  static constexpr int kBarrierTries = 4;
  static constexpr int kUnansweredBarriers = 2;
  // The wait for a reply's first byte, as a receive's; after a refused barrier read (a busy
  // gateway refuses at once); and the least quiet that lets copies that keep coming pass.
  static constexpr std::chrono::milliseconds kReplyWait{1000};
  static constexpr std::chrono::milliseconds kRefusedPause{50};
  static constexpr std::chrono::milliseconds kLeastQuiet{20};
  // The longest the reader lets a line that keeps sending go on before a window; the most frames
  // an exchange takes; the most replies the download remembers, beyond which every reply counts
  // as come before: a line that floods proves nothing, and costs no memory.
  static constexpr std::chrono::milliseconds kMostLetPass{5000};
  static constexpr std::size_t kMostInExchange = 256;
  static constexpr std::size_t kMostSeen = 1 << 14;

  enum class Result { EndMarker, RangeDone, NoReply, OutOfTurn, WriteFailed, Stopped };
  enum class Pace { Batches, Windows, Plain };

  // Takes the text of each block in block order; false when it could not be written.
  using Write = std::function<bool(std::string_view text)>;

  // `english`: the English record names, else the Chinese ones. `stopping` ends the reads.
  RecordBlockReader(BlockLink& link, RecordKind kind, bool english, std::function<bool()> stopping);

  // The file's first line (alarm and operation files), or empty.
  std::string_view HeaderLine() const { return m_parser.HeaderLine(); }
  // Reads from the kind's first block to its last or to the end marker. The analog reader's
  // closing request is the caller's.
  Result Run(const Write& write);
  Pace LastPace() const { return m_pace; }

 private:
  using Frame = LineFrames::Frame;
  using Got = LineFrames::Got;
  // How an exchange ended: the barrier's answer; no answer to a barrier on a silent line; no
  // answer while the line was busy or after a request went unanswered; the connection lost.
  enum class Close { Answered, NoBarrier, NoReply, Lost };

  bool ReadBatch();
  bool ReadWindows();
  bool ReadPlain();
  // Asks for up to `count` blocks from the next one, each after the last one's reply, then for a
  // barrier until one is answered: the frames before its answer came.
  struct Exchanged {
    Close close = Close::Lost;
    std::vector<Frame> came;
    std::size_t asked = 0;
  };
  Exchanged Exchange(std::size_t count);
  Close AwaitBarrier(std::vector<Frame>& came);
  // Takes what came outside any exchange; with `quiet`, until the line is quiet that long.
  void Drain(Clock::duration quiet = {});
  void Send(const BlockRequest& request);
  bool Answers(const Frame& frame, std::size_t block) const;
  void Note(const Frame& frame);
  // An exchange that brought nothing: connects anew; false once there were too many in a row.
  bool Missed(Close close);
  bool WriteBlock(const ReplyBytes& reply);
  bool Stopped();

  BlockLink& m_link;
  LineFrames m_frames;
  const RecordKind m_kind;
  const RecordKindInfo& m_info;
  std::function<bool()> m_stopping;
  const Write* m_write = nullptr;
  RecordBlockParser m_parser;

  std::uint16_t m_index = 0;  // the next block to write
  Pace m_pace = Pace::Batches;
  std::size_t m_batch = 1;
  std::unordered_set<std::size_t> m_seen;  // the download's block replies, by their bytes
  std::uint16_t m_barrierId = 0x00FF;
  bool m_barrierAnswered = false;
  int m_unansweredBarriers = 0;
  int m_misses = 0;  // in a row
  Clock::duration m_exchangeTime{};
  bool m_ended = false;
  Result m_failure = Result::NoReply;
};

}  // namespace records
