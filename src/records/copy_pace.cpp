/*
 * Counts requests and tracks extra replies and the delays of copies and answers. From these, Took
 * and WaitUntil set how long to wait after each taken reply.
 */
#include "records/copy_pace.h"

#include <algorithm>

namespace records {

void CopyPace::Asked(Clock::time_point at) {
  ++m_requests;
  m_askedAt = at;
}

void CopyPace::ExtraCame(std::size_t hash) {
  if (!m_firstExtra) m_firstExtra.emplace(hash, m_requests);
  m_repeats = m_repeats || hash != m_firstExtra->first || m_requests != m_firstExtra->second;
}

void CopyPace::CopyCame(Clock::duration late) {
  m_outrun = WaitFor(late) > kMostPace;
  if (!m_outrun) m_longestCopy = std::max(m_longestCopy, late);
}

void CopyPace::AnswerCame(Clock::duration took) {
  m_longestAnswer = std::max(m_longestAnswer, took);
}

void CopyPace::Took(const ReplyBytes& reply, Clock::time_point at, bool mayBeCopy,
                    bool doubtBegins) {
  m_taken = reply;
  m_takenAt = at;
  m_hidden = Clock::duration{};
  if (mayBeCopy && doubtBegins && !m_firstDoubtSeen && !m_repeats) {
    m_hidden = kMostPace;
  } else if (mayBeCopy && (doubtBegins || m_repeats)) {
    // A longest answer of 40 ms gives 90 ms here; from 95 ms on, the wait is capped at 200 ms.
    m_hidden = std::min<Clock::duration>(2 * m_longestAnswer + kPaceMargin, kMostPace);
  }
  m_firstDoubtSeen = m_firstDoubtSeen || (mayBeCopy && doubtBegins);
}

CopyPace::Clock::time_point CopyPace::WaitUntil(const Arrivals& came) const {
  Clock::time_point until = m_takenAt;
  const std::size_t copies = came.Count(m_taken);
  if (m_repeats && !m_outrun && copies == 0)
    until = std::max(until, m_takenAt + WaitFor(m_longestCopy));
  // Nothing but copies of the taken reply came, so the wait for what it may hide still runs; empty
  // arrivals also pass.
  if (came.Bytes().size() == copies * kBlockReplySize) {
    until = std::max(until, m_askedAt + m_hidden);
  }
  return until;
}

CopyPace::Clock::duration CopyPace::WaitFor(Clock::duration late) {
  // Rounds up to whole milliseconds, then adds half again and 10 ms: a copy 60 ms late gives 100
  // ms.
  return std::chrono::ceil<std::chrono::milliseconds>(late) * 3 / 2 + kPaceMargin;
}

}  // namespace records
