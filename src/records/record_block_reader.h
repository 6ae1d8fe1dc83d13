#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "comm/tcp_link.h"
#include "records/arrivals.h"
#include "records/block_link.h"
#include "records/copy_pace.h"
#include "records/doubt.h"
#include "records/record_block.h"
#include "records/seen_replies.h"

namespace records {

// Reads the blocks of one record kind in order over the record page's own link, and hands the
// text of each block on once it is sure that the reply it took was that block's.
//
// A block reply carries no block index, and every reply of a kind has the same transaction id:
// a reply that a gateway (or a noisy line) sends again, however much later, can be taken for the
// answer to a later request, and every block after it would be shifted. The reader holds to these
// rules, for a converter that answers each request once, in order, within a receive's wait
// (kQuiet), behind a gateway or line that may send a copy of any earlier reply of the connection
// at any later moment, and noise (a new connection starts clean: what was on its way over the
// old one is gone with it):
//
// - A copy is a byte-for-byte copy of a reply that came before it (SeenReplies). So a reply taken
//   whose bytes never came before in the download is the answer to its own request, and its block
//   is written at once. On a clean line with changing data that is every block.
// - A reply whose bytes came before may be a copy taken for the answer. From its block on the
//   blocks are held (Doubt): each request and every whole reply that comes, taken or not, is
//   noted in order, and ReplyReadings works out what every reading of them says. The held blocks
//   are written once every reading answers each with the same bytes: when bytes come besides the
//   replies taken (a copy, the answer a copy pushed back), or once the line has been quiet for
//   kQuiet and every answer owed has come. On a clean line that is at the end of the range or at
//   the end marker (or at an end marker taken for another block, as answers that fell behind
//   their requests bring it), so that a log whose blocks recur costs one quiet wait.
// - A line that, quiet or not, leaves blocks open, or fits no reading, or sends what are no whole
//   replies, has the blocks that every reading agrees on written, and the others read again. So
//   does a connection that fails while blocks are held: the answers it still owed cannot come
//   over a fresh one. After kOutOfTurnRereads re-reads in a row with no block written between
//   them, the download is reported incomplete (replies out of turn, or no reply, whichever had the
//   blocks read again last); the file holds the blocks written.
// - How long the line is let run after a reply before the next request is CopyPace's: on a line
//   that copies its replies, until the reply's copy has come, so that it is not taken for the next
//   block's answer; after a reply that may be a copy, for the answer it may have pushed back, and
//   at the first doubt, for copies that show the line repeats. On such a line a block in doubt is
//   settled by a quiet line before the next request, unless it goes on a run of equal blocks: the
//   next block's reply could be read as its answer and the next block's copy as the next block's,
//   which no later quiet line tells apart. A block equal to an earlier one then costs a quiet wait,
//   a run of equal blocks one or two.
// - A reply that passes every test but the transaction id's is no answer to the request: it is
//   taken as come out of turn, like a copy, and the reader goes on receiving for the answer. The
//   readings let a reply answer only a request whose test its id passes, so that an answer cannot
//   slip past a fault log's data block answered with another id.
//
// The requests are the kind's usual ones, byte for byte; a block is asked for again only on the
// rules above or when no reply came for it (then over a fresh connection).
class RecordBlockReader {
 public:
  using Clock = BlockLink::Clock;

  // Requests of one block before its download gives up: one try and three repeats.
  static constexpr int kBlockAttempts = 4;
  // Re-reads of held blocks in a row, with no block written between them, before a download
  // gives up.
  static constexpr int kOutOfTurnRereads = 8;
  // The line is quiet when this long passes without a byte: the wait of a receive for its
  // first byte, so that an answer still on its way has come by then.
  static constexpr std::chrono::milliseconds kQuiet{1000};
  // How long the line may keep sending before it counts as never going quiet.
  static constexpr std::chrono::milliseconds kQuietBound{5000};
  // The most the line may send out of turn in one wait (or before one request's answer) before
  // it counts as never going quiet: a line that floods cannot fill the reader's memory.
  static constexpr std::size_t kMostOutOfTurn = 64 * 1024;

  enum class Result { EndMarker, RangeDone, NoReply, OutOfTurn, WriteFailed, Stopped };

  // Takes the text of confirmed blocks, in block order; false when it could not be written.
  using Write = std::function<bool(std::string_view text)>;

  // `english`: the English record names, else the Chinese ones. `stopping` ends the reads.
  RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
                    std::function<bool()> stopping);
  RecordBlockReader(BlockLink& link, RecordKind kind, bool english, std::function<bool()> stopping);

  // The file's first line (alarm and operation files), or empty.
  std::string_view HeaderLine() const { return m_parser.HeaderLine(); }

  // Reads from the kind's first block to its last or to the end marker. The analog reader's
  // closing request is the caller's. Whatever ends it, the held blocks that every reading of the
  // line answers alike are written.
  Result Run(const Write& write);

 private:
  // A whole reply as it came: its bytes, when, and when equal bytes had come before, if they had.
  struct Sighting {
    ReplyBytes bytes;
    Clock::time_point at;
    std::optional<Clock::time_point> before;
  };
  // What one request for a block brought: the first reply that passes the block's check, and the
  // replies before it that pass every test but the transaction id's.
  struct Exchange {
    Clock::time_point asked;
    std::vector<Sighting> setAside;
    std::optional<Sighting> taken;
  };
  // What came while the line was let go quiet, and whether it went quiet.
  struct Quiet {
    Arrivals came;
    bool quiet = false;
  };

  // One step: takes what came since the last reply, and settles the doubt or asks for `index`.
  bool Step(std::uint16_t& index);
  // Asks for block `index` until a reply is taken for it, at most kBlockAttempts times; each
  // repeat goes over a fresh connection.
  bool Ask(std::uint16_t& index);
  Exchange Request(std::uint16_t index);
  // Writes the block of the reply taken, or holds it.
  bool Take(std::uint16_t& index, const Exchange& exchange);
  void HoldInDoubt(std::uint16_t index, const Exchange& exchange, bool alone);
  // Takes what came since the reply taken last, having waited for its copy as long as the pace
  // says, and judges the doubt with it.
  bool TakeWhatCame(std::uint16_t& index);
  Arrivals AwaitCopy();
  Quiet AwaitQuiet();
  // Notes bytes that came besides the replies taken; when they are whole replies, they teach the
  // pace and join the doubt. False when they are not.
  bool TakeIn(const Arrivals& came);
  Sighting NoteReply(const std::uint8_t* reply, Clock::time_point at);
  void LearnFrom(const Sighting& outOfTurn);
  bool IdOk(const std::uint8_t* reply) const;
  bool SettleBeforeAsking() const;
  // Lets the line go quiet and concludes the doubt.
  bool Settle(std::uint16_t& index);
  // Writes the held blocks that every reading answers alike; the rest are read again, and
  // `rereadFor` ends the download once re-reads keep writing nothing: replies out of turn, or no
  // reply at all.
  bool Conclude(bool quiet, std::uint16_t& index, Result rereadFor = Result::OutOfTurn);
  bool WriteSettled(const Doubt::Settled& settled, std::size_t& written);
  bool Reread(std::uint16_t& index, std::uint16_t from, Result rereadFor);
  bool WriteBlock(std::uint16_t index, const ReplyBytes& reply);
  bool Reconnect();
  bool Stopped();

  std::unique_ptr<BlockLink> m_ownLink;
  BlockLink& m_link;
  const RecordKind m_kind;
  const RecordKindInfo& m_info;
  std::function<bool()> m_stopping;
  const Write* m_write = nullptr;

  RecordBlockParser m_parser;
  SeenReplies m_seen;
  CopyPace m_pace;
  std::optional<Doubt> m_doubt;
  std::size_t m_writtenReply = 0;  // the hash of the reply of the block written last
  int m_rereads = 0;               // in a row, with no block written between them
  bool m_rereadBegins = false;     // the next block taken is the first of a re-read
  bool m_endLookedFor = false;     // the line was let go quiet for an end marker out of place
  bool m_ended = false;            // the end marker was written
  Result m_failure = Result::NoReply;
};

}  // namespace records
