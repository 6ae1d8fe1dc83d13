#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <utility>

#include "records/arrivals.h"
#include "records/block_link.h"
#include "records/record_block.h"

namespace records {

// How long the reader lets the line run after a reply before it asks for the next block, learnt
// from what has come. A copy that comes after the next request can be taken for that request's
// answer, and the answer it pushes back for the request after it: the blocks are in doubt.
//
// - The copy of the reply: not waited for until replies beyond the answers have come after two
//   different requests, or of two different replies (a line that repeats, not one stray copy). Then
//   the reader waits until the copy of each reply has come, and no longer than half as long again
//   as the latest copy so far came after its original, and kPaceMargin more. A line whose latest
//   copy came later than kMostPace allows is not waited for: the wait would cost a fifth of a
//   second a block and catch nothing.
// - What a reply taken may hide, when its bytes came before: the answer it pushed back, if it is a
//   copy, or copies that show a line that repeats. When a doubt begins with it, or on a line that
//   repeats, the reader waits up to twice the longest an answer has taken after its request, and
//   kPaceMargin more; for the first doubt of a download on a line not known to repeat, up to
//   kMostPace (a line that copies its replies later than a fast converter answers shows it then,
//   before many blocks are held). Either wait ends as soon as anything but the reply's own copy
//   comes: an answer then settles the doubt at once.
class CopyPace {
 public:
  using Clock = BlockLink::Clock;

  // Added to a wait for the jitter of a gateway's timer and of the machine.
  static constexpr std::chrono::milliseconds kPaceMargin{10};
  // The longest wait after a reply. A block then takes a fifth of a second, and the largest log
  // (5,760 blocks of the analog history) twenty minutes.
  static constexpr std::chrono::milliseconds kMostPace{200};

  // A request was sent at `at`.
  void Asked(Clock::time_point at);
  // A reply came beyond one for each request (by its hash): a copy, or an answer that a copy
  // taken before it pushed back.
  void ExtraCame(std::size_t hash);
  // A copy came of a reply whose bytes had come `late` before it.
  void CopyCame(Clock::duration late);
  // A reply that no copy can have been came `took` after its request.
  void AnswerCame(Clock::duration took);
  // A reply was taken at `at` for the block asked last. `mayBeCopy`: its bytes came before;
  // `doubtBegins`: no block was in doubt before it.
  void Took(const ReplyBytes& reply, Clock::time_point at, bool mayBeCopy, bool doubtBegins);

  // Replies beyond the answers have come after two different requests, or of two replies.
  bool Repeats() const { return m_repeats; }
  // Until when the reader waits after the reply taken last, given what `came` since.
  Clock::time_point WaitUntil(const Arrivals& came) const;

 private:
  static Clock::duration WaitFor(Clock::duration late);

  std::size_t m_requests = 0;
  // The first reply beyond the answers: its hash, and the request it followed.
  std::optional<std::pair<std::size_t, std::size_t>> m_firstExtra;
  bool m_repeats = false;
  Clock::duration m_longestCopy{};  // the latest that a copy came that a wait catches
  bool m_outrun = false;            // the latest copy came later than any wait catches
  Clock::duration m_longestAnswer{};
  ReplyBytes m_taken{};
  Clock::time_point m_takenAt{};
  Clock::time_point m_askedAt{};
  Clock::duration m_hidden{};  // how long after the request what the reply may hide is waited for
  bool m_firstDoubtSeen = false;
};

}  // namespace records
