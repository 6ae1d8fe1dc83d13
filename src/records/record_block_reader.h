#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/tcp_link.h"
#include "records/record_block.h"

namespace records {

// Reads the blocks of one record kind in order over the record page's own link, and hands the
// text of each block on once it is sure that the reply it took was that block's.
//
// A block reply carries no block index, and every reply of a kind has the same transaction id:
// a reply that a gateway (or a noisy line) sends twice can be taken for the answer to the next
// request, and every block after it would be shifted by one. The reader holds to these rules,
// for a converter that answers each request once, in order, within a receive's wait, behind a
// gateway or line that may repeat a reply a little later (within kQuiet):
//
// - A repeat is a byte-for-byte copy of a reply that came shortly before it. So a reply that
//   differs from the last kRecentReplies replies read (since the line was last quiet) is the
//   answer to its own request, and its block is written at once. On a clean line with changing
//   data that is every block, and nothing more is asked or waited for than before.
// - A reply equal to one of them may be a copy taken out of turn. From that block on the
//   blocks are held, not written, until the doubt is settled: a copy taken out of turn leaves
//   the block's own answer owed, and the line gives it up later. Bytes found when draining
//   before the next request are such proof; so are bytes that come while the reader lets the
//   line go quiet (kQuiet without a byte) at the end of the range, at the end marker, or once
//   kHeldBlocks blocks are held. A quiet line with nothing more settles the doubt: the held
//   blocks are written. (After each such settling twice as many blocks may be held before the
//   next, up to kMostHeldBlocks, so that a log of equal blocks costs few waits.)
// - When the doubt is one block, a reply among the extra bytes that is new (equal to none of the
//   recent ones) can only be that block's own answer, and it takes the copy's place; extra replies
//   that all equal the held one cannot make it wrong once the line is quiet. Any other extra
//   bytes throw the held blocks away: the reader lets the line go quiet and reads them again.
// - After more than kOutOfTurnRereads such re-reads in one download the reader gives up, and the
//   download is reported incomplete. The file then holds the blocks written so far: those before
//   the first one in doubt.
//
// The requests are the kind's usual ones, byte for byte; a block is asked for again only on the
// rules above or when its reply was not valid (then over a fresh connection, as before).
class RecordBlockReader {
 public:
  // Requests of one block before its download gives up: one try and three repeats.
  static constexpr int kBlockAttempts = 4;
  // Re-reads of held blocks in one download before it gives up.
  static constexpr int kOutOfTurnRereads = 8;
  // The line is quiet when this long passes without a byte: the wait of a receive for its
  // first byte, so that an answer still on its way has come by then.
  static constexpr std::chrono::milliseconds kQuiet{1000};
  // How long the line may keep sending before it counts as never going quiet.
  static constexpr std::chrono::milliseconds kQuietBound{5000};
  // A repeat comes within the quiet time of its original, and a serial line carries fewer block
  // replies than this in that time (209 bytes take 18 ms at 115200 baud): a copy taken out of
  // turn equals one of the last kRecentReplies replies read.
  static constexpr std::size_t kRecentReplies = 64;
  // Blocks held at most before the line is let go quiet to settle a doubt: at first, and at most.
  static constexpr std::size_t kHeldBlocks = 16;
  static constexpr std::size_t kMostHeldBlocks = 1024;

  enum class Result { EndMarker, RangeDone, NoReply, OutOfTurn, WriteFailed, Stopped };

  // Takes the text of confirmed blocks, in block order; false when it could not be written.
  using Write = std::function<bool(std::string_view text)>;

  // `english`: the English record names, else the Chinese ones. `stopping` ends the reads.
  RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
                    std::function<bool()> stopping);

  // The file's first line (alarm and operation files), or empty.
  std::string_view HeaderLine() const { return m_parser.HeaderLine(); }

  // Reads from the kind's first block to its last or to the end marker. The analog reader's
  // closing request is the caller's.
  Result Run(const Write& write);

 private:
  using Reply = std::array<std::uint8_t, kBlockReplySize>;
  struct Held {
    std::uint16_t index;
    Reply reply;
    RecordBlockParser::Output out;
  };
  // Blocks held from the first one whose reply is in doubt, and the parser as it was before it.
  struct Doubt {
    RecordBlockParser parserBefore;
    std::vector<Held> held;
  };
  enum class Verdict { Confirm, Replace, NeedQuiet, Reread };

  // Asks for block `index` until a valid reply comes, at most kBlockAttempts times; every
  // attempt after the first goes over a fresh connection (*reconnected is then set).
  bool ReadBlock(std::uint16_t index, Reply& reply, bool* reconnected);
  bool Valid(std::uint16_t index, const std::uint8_t* reply, std::size_t size) const;
  // What the bytes that came besides the replies taken say of the held blocks. `quiet`: the
  // line has gone quiet after them. Each reply among them is noted as read.
  // `fresh` gets the reply that takes the held block's place (Verdict::Replace).
  Verdict Judge(const std::vector<std::uint8_t>& extra, bool quiet, std::optional<Reply>& fresh);
  // Bytes found when draining before a request.
  bool OnExtraBytes(std::vector<std::uint8_t> extra, std::uint16_t& index);
  // Lets the line go quiet and settles the doubt with what came meanwhile.
  bool Settle(std::uint16_t& index);
  bool Apply(Verdict verdict, const std::optional<Reply>& fresh, std::uint16_t& index);
  // Writes the held blocks (the first with `replacement` as its reply, when given).
  bool Confirm(const Reply* replacement);
  // Throws the held blocks away and lets the line go quiet (unless it is already); `index` goes
  // back to the first of them.
  bool Reread(std::uint16_t& index, bool quiet);
  bool WriteBlock(const RecordBlockParser::Output& out);
  // The line has been quiet: replies read before it are forgotten.
  void QuietPoint();
  bool SeenBefore(const std::uint8_t* reply) const;
  void NoteRead(const std::uint8_t* reply);

  comm::TcpLink& m_link;
  const RecordKind m_kind;
  const RecordKindInfo& m_info;
  std::function<bool()> m_stopping;
  RecordBlockParser m_parser;
  const Write* m_write = nullptr;
  std::optional<Doubt> m_doubt;
  // The last replies read since the line was last quiet, by their hashes, in a ring.
  std::array<std::size_t, kRecentReplies> m_recent{};
  std::size_t m_recentCount = 0;  // noted since then; the ring holds the last of them
  std::size_t m_heldLimit = kHeldBlocks;
  int m_rereads = 0;
  bool m_ended = false;  // the end marker was written
  Result m_failure = Result::NoReply;
};

}  // namespace records
