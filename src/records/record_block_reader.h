#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "comm/tcp_link.h"
#include "records/block_link.h"
#include "records/record_block.h"
#include "records/reply_readings.h"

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
// - A copy is a byte-for-byte copy of a reply that came before it. So a reply that equals none
//   read before in this download is the answer to its own request, and its block is written at
//   once. On a clean line with changing data that is every block, and nothing more is asked or
//   waited for than before. Every reply read is kept (by its hash) until the download ends,
//   wherever it was read: taken, found when draining, or while the line was let go quiet; and so
//   is any run of 209 bytes of the stream that looks like a reply, so that none is missed where
//   noise or part of a reply put it out of step.
// - A reply equal to one read before may be a copy taken out of turn. From that block on the
//   blocks are held, not written, and each request sent and each whole reply that comes, taken
//   or not, is noted in the order they happened (ReplyReadings). A reply is either an answer, to
//   the earliest request not yet answered and sent before it came, or a copy of a reply that came
//   before it; a reading of the line makes each reply one of the two. When bytes come besides
//   the replies taken (found when draining before a request, or while the pace runs), the
//   readings are judged: when every reading answers every held block, each with the same bytes,
//   the doubt is settled and the held blocks are written with those answers, in the places of
//   the replies taken where they differ. When there is no reading, or the bytes are no valid
//   whole replies, the held blocks are thrown away and read again once the line is quiet.
//   Otherwise nothing is wrong yet, and the reader holds on. A fresh connection while blocks are
//   held has them read again too: what the old one still owed cannot come over it.
// - At the end of the range, at the end marker, or once enough blocks are held, the reader lets
//   the line go quiet (kQuiet without a byte): every answer has come by then, and the readings
//   are judged once more; a line that still leaves it open which reply answered which block has
//   the held blocks read again. Enough is kHeldBlocks at first and twice as many after each
//   settling, up to kMostHeldBlocks, so that a log of equal blocks costs few waits; and once a
//   doubt has settled clean, while the line shows no reply out of turn, no fewer than take
//   kQuiet to read, so that equal blocks far apart cost a clean line about as much waiting as
//   reading.
// - A line that copies its replies can leave held blocks that differ open however long it is
//   let go quiet: any reply equal to an earlier one may be an answer that came behind a later
//   request, the next block's bytes in its place. So once a doubt left open on a quiet line holds
//   more than one copy, and no copy of a reply just taken has come later than kMostPace allows
//   for, the reader holds one block at a time for the rest of the download, each settled by a
//   quiet line: through such a gateway a block equal to an earlier one costs a second, and the
//   log is read whole.
// - After more than kOutOfTurnRereads such re-reads in one download the reader gives up, and the
//   download is reported incomplete. The file then holds the blocks written so far: those before
//   the first one in doubt.
// - Once copies of two different replies have come (a line that repeats, not one stray copy),
//   the reader paces its requests: after each reply it lets the line run for half as long again
//   as the latest copy it has seen came after its original, and kPaceMargin more, so that the
//   reply's copy has come before the next request leaves. What comes meanwhile is judged as what
//   is found when draining. The pace stays for the rest of the download and grows when a copy
//   comes later, up to kMostPace; a line whose copies come later than that is not paced at all.
//   On a clean line nothing is paced.
//
// The requests are the kind's usual ones, byte for byte; a block is asked for again only on the
// rules above or when its reply was not valid (then over a fresh connection, as before).
class RecordBlockReader {
 public:
  using Clock = BlockLink::Clock;

  // Requests of one block before its download gives up: one try and three repeats.
  static constexpr int kBlockAttempts = 4;
  // Re-reads of held blocks in one download before it gives up.
  static constexpr int kOutOfTurnRereads = 8;
  // The line is quiet when this long passes without a byte: the wait of a receive for its
  // first byte, so that an answer still on its way has come by then.
  static constexpr std::chrono::milliseconds kQuiet{1000};
  // How long the line may keep sending before it counts as never going quiet.
  static constexpr std::chrono::milliseconds kQuietBound{5000};
  // Blocks held at most before the line is let go quiet to settle a doubt: at first, and at most.
  static constexpr std::size_t kHeldBlocks = 16;
  static constexpr std::size_t kMostHeldBlocks = 1024;
  // Added to the pace for the jitter of a gateway's timer and of the machine.
  static constexpr std::chrono::milliseconds kPaceMargin{10};
  // The longest pause after a reply. A block then takes a fifth of a second, and the largest log
  // (5,760 blocks of the analog history) twenty minutes; a gateway whose copies come later than
  // this is not waited for.
  static constexpr std::chrono::milliseconds kMostPace{200};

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
  // closing request is the caller's.
  Result Run(const Write& write);

 private:
  using Reply = std::array<std::uint8_t, kBlockReplySize>;
  using Bytes = std::vector<std::uint8_t>;
  struct Held {
    std::uint16_t index;
    std::size_t taken;  // the place of the reply taken for it among the doubt's replies
    RecordBlockParser::Output out;
  };
  // Blocks held from the first one whose reply is in doubt, and the parser as it was before it;
  // every whole reply that has come since its request, taken or not, in order, and what they
  // say of the held blocks.
  struct Doubt {
    RecordBlockParser parserBefore;
    std::vector<Held> held;
    std::vector<Reply> replies;
    ReplyReadings readings;
    Clock::time_point since;
  };
  // The whole replies among bytes that came besides the replies taken.
  struct Extra {
    bool whole = true;                         // nothing but whole replies
    std::vector<const std::uint8_t*> replies;  // all of them, in order
    std::vector<bool> seen;                    // each: equal to one read before these bytes
  };

  // Asks for block `index` until a valid reply comes, at most kBlockAttempts times; every
  // attempt after the first goes over a fresh connection (*reconnected is then set).
  bool ReadBlock(std::uint16_t index, Reply& reply, bool* reconnected);
  bool Valid(std::uint16_t index, const std::uint8_t* reply, std::size_t size) const;
  // Takes what came since the last reply was taken: drained, or gathered while the pace runs.
  // Returns when the last of it came, or later.
  Clock::time_point ComeSinceReply(Bytes& extra);
  // Lets the line go quiet (true when it did); the bytes that came meanwhile are taken in.
  bool AwaitQuiet(Bytes& bytes, Extra& extra);
  // Notes bytes that came besides the replies taken, found at `at` (`timely`: soon after they
  // came, else they may have come later), and sorts out the whole replies among them.
  Extra TakeExtra(const Bytes& extra, Clock::time_point at, bool timely);
  // What the replies since the doubt began, the extra ones added, say of the held blocks; extra
  // bytes that are no valid whole replies break every reading. `quiet`: the line has gone quiet
  // after them.
  ReplyReadings::Judgement Judge(const Extra& extra, bool quiet);
  void AddToDoubt(const std::uint8_t* reply, bool seenBefore);
  // Bytes that came before a request.
  bool OnExtraBytes(const Bytes& extra, Clock::time_point at, std::uint16_t& index);
  bool HoldingEnough() const;
  // Lets the line go quiet and settles the doubt with what came meanwhile.
  bool Settle(std::uint16_t& index);
  // Writes the held blocks, each with the reply at its place in `answers` as its own.
  bool Confirm(const std::vector<std::size_t>& answers, std::uint16_t& index);
  // Throws the held blocks away and lets the line go quiet (unless it is already); `index` goes
  // back to the first of them.
  bool Reread(std::uint16_t& index, bool quiet);
  bool WriteBlock(const RecordBlockParser::Output& out);
  bool Stopped();

  // Every run of 209 bytes of the connection's stream that looks like a reply, read at `at`.
  void NoteStream(const std::uint8_t* bytes, std::size_t size, Clock::time_point at);
  // Copies came, the last at `at`, of replies the latest of which was taken at `original`;
  // `another`: of another reply than the first copy.
  void CopiesCame(Clock::time_point original, Clock::time_point at, bool another, bool timely);
  // A reply equal to the one taken last came, at `at`: most likely its copy, which the pace
  // waits for when it came soon enough.
  void OwnCopyCame(Clock::time_point at, bool timely);
  // The pause after a reply that waits for copies that come `late`.
  static std::chrono::milliseconds PaceFor(Clock::duration late);

  std::unique_ptr<BlockLink> m_ownLink;
  BlockLink& m_link;
  const RecordKind m_kind;
  const RecordKindInfo& m_info;
  std::function<bool()> m_stopping;
  RecordBlockParser m_parser;
  const Write* m_write = nullptr;
  std::optional<Doubt> m_doubt;
  // Every reply read in this download, by its hash, and when it was last read.
  std::unordered_map<std::size_t, Clock::time_point> m_seen;
  // The end of the stream read so far on this connection, for a reply that runs across reads.
  Bytes m_streamTail;
  Clock::time_point m_replyTaken;
  std::size_t m_takenHash = 0;
  bool m_ownCopyCame = false;  // a reply equal to the one taken last has come since
  std::size_t m_heldLimit = kHeldBlocks;
  std::size_t m_mostHeld = kMostHeldBlocks;  // 1 once the line has left a run of blocks open
  int m_rereads = 0;
  bool m_outOfTurn = false;                  // the line has sent a reply beyond its answers
  bool m_settledClean = false;               // and it has not, when a doubt was last settled
  std::optional<std::size_t> m_firstCopied;  // the hash of the first reply a copy came of
  bool m_repeats = false;                    // copies came of two different replies
  std::chrono::milliseconds m_pace{0};
  bool m_paceTimely = false;             // the pace comes from a copy found in time
  std::chrono::milliseconds m_pause{0};  // after the reply taken last
  // The latest copy of the reply taken last came later than the longest pause waits for.
  bool m_copiesOutrunPace = false;
  bool m_ended = false;  // the end marker was written
  Result m_failure = Result::NoReply;
};

}  // namespace records
