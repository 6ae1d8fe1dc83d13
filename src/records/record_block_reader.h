#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "comm/tcp_link.h"
#include "records/block_link.h"
#include "records/block_windows.h"
#include "records/line_frames.h"
#include "records/record_block.h"

namespace records {

// Reads the blocks of one record kind in order over the record page's own link, and writes each
// block once the line has shown which reply answered it.
//
// A block reply carries no block index and every reply of a kind the same transaction id, so a
// gateway that sends a reply again, or an odd frame, can stand in for the answer to a later block.
// The reader relies on one rule: the converter answers the requests of a connection in order.
// After the requests for some blocks it sends a barrier read (BarrierRead: another function, a
// transaction id of its own each time), and the answers to those requests are among the block
// replies that come before the barrier's answer. On a line that has sent nothing but one reply a
// request, exactly N replies before the barrier's answer to N requests are their answers, in
// order, and blocks are read so in batches of up to kBatch. Once the line has sent anything more,
// each block gets windows of its own (a request, then a barrier) and BlockWindows judges them: the
// one reply found in every window, and a second window wherever the first holds only bytes that
// came before it. Nothing rests on whether a block's bytes are new, so blocks that recur cost what
// others do, and a fresh connection goes on from the first block not yet written. A converter
// that never answers the barrier read is read as it always was, one plain request a block.
class RecordBlockReader {
 public:
  using Clock = BlockLink::Clock;

  // The most blocks of a batch. The first batch is of one block, and each proven one doubles
  // the next, so that a line that sends more than the answers shows it before many requests.
  static constexpr std::size_t kBatch = 32;
  // Exchanges in a row that bring no reply (nothing within kReplyWait, a lost connection, a
  // window without a block reply) before a download gives up.
  static constexpr int kBlockAttempts = 4;
  // Windows of one block that leave it open before a download gives up.
  static constexpr int kMostWindows = 8;
  // Barrier reads refused in one window before it counts as unanswered; and windows whose
  // barrier went unanswered, with none ever answered, before the plain loop takes over.
  static constexpr int kBarrierTries = 4;
  static constexpr int kUnansweredBarriers = 2;
  // The wait for a reply's first byte, as a receive's.
  static constexpr std::chrono::milliseconds kReplyWait{1000};
  // Before another barrier read after one was refused (a busy gateway refuses at once).
  static constexpr std::chrono::milliseconds kRefusedPause{50};
  // The longest the reader lets a line that keeps sending go on before a window.
  static constexpr std::chrono::milliseconds kMostLetPass{5000};
  // Frames in one window beyond which the line counts as flooding: the window proves nothing.
  static constexpr std::size_t kMostInWindow = 256;

  enum class Result { EndMarker, RangeDone, NoReply, OutOfTurn, WriteFailed, Stopped };
  // How the blocks were read last.
  enum class Pace { Batches, Windows, Plain };

  // Takes the text of each block in block order; false when it could not be written.
  using Write = std::function<bool(std::string_view text)>;

  // `english`: the English record names, else the Chinese ones. `stopping` ends the reads.
  RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
                    std::function<bool()> stopping);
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
  // How an exchange ended: the barrier's answer; something else first, where only the answer
  // may come; no reply to the request; no answer to the barrier; the connection lost.
  enum class Close { Answered, Other, NoReply, NoBarrier, Lost };

  bool ReadBatch();
  // From now on: the line has sent more than one reply a request.
  bool ReadInWindows();
  bool ReadWindows();
  bool ReadPlain();
  Close OpenWindow(std::vector<Frame>& window);
  // Sends barrier reads until one is answered; the frames on the way go to `window`, or end it
  // as Other when there is none.
  Close AwaitBarrier(std::vector<Frame>* window);
  Got Ask(const BlockRequest& request, Frame& reply);
  std::vector<BlockWindows::Reply> Replies(const std::vector<Frame>& window);
  // Takes what has come outside any window; with `quiet`, until the line has been quiet that long.
  void Drain(Clock::duration quiet = {});
  bool Answers(const Frame& frame, std::uint16_t index) const;
  void Note(const Frame& frame);

  // An exchange that brought nothing: connects anew; false once there were too many in a row.
  bool Missed(Close close);
  bool WriteBlock(const ReplyBytes& reply);
  bool Stopped();

  std::unique_ptr<BlockLink> m_ownLink;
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
  std::unordered_set<std::uint64_t> m_seen;  // every block reply of the download, by its bytes
  std::uint16_t m_barrierId = 0x00FF;
  bool m_barrierAnswered = false;
  int m_unansweredBarriers = 0;
  int m_misses = 0;  // in a row
  Clock::duration m_windowTime{};
  bool m_ended = false;
  Result m_failure = Result::NoReply;
};

}  // namespace records
