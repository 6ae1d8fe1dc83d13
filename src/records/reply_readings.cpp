#include "records/reply_readings.h"

#include <algorithm>

namespace records {

namespace {

// Two ranges that meet or overlap, as one.
template <typename Range>
Range Joined(Range a, Range b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.low, b.low), std::max(a.high, b.high)};
}

}  // namespace

void ReplyReadings::Request() {
  ++m_requests;
}

void ReplyReadings::Reply(std::size_t hash, bool seenBefore, bool mayAnswer) {
  const bool copy = seenBefore || m_hashes.contains(hash);
  m_replies.push_back({hash, m_requests, copy, mayAnswer, m_answered});
  m_answered = After(m_replies.back(), m_answered);
  m_hashes.insert(hash);
}

ReplyReadings::Answered ReplyReadings::After(const Arrival& reply, Answered before) {
  const Answered copied = reply.copy ? before : Answered{};
  // Only a request sent before the reply came can be answered by it.
  const Answered answered =
      reply.answer ? Answered{before.low + 1, std::min(before.high, reply.requestsBefore - 1) + 1}
                   : Answered{};
  return Joined(copied, answered);
}

ReplyReadings::Answered ReplyReadings::Before(const Arrival& reply, Answered after) {
  const Answered copied = reply.copy ? after : Answered{};
  const Answered answered =
      reply.answer ? Answered{std::max(after.low - 1, 0L),
                              std::min(after.high - 1, reply.requestsBefore - 1)}
                   : Answered{};
  return Joined(copied, answered);
}

ReplyReadings::Judgement ReplyReadings::Judge(bool quiet) const {
  Judgement judgement;
  // How a reading may end: with every request answered on a quiet line, else with any number.
  Answered end = m_answered;
  if (quiet) end = end.Has(m_requests) ? Answered{m_requests, m_requests} : Answered{};
  if (end.Empty()) return judgement;
  judgement.verdict = Verdict::Open;

  // From the end backwards: the numbers answered after each reply from which a reading ends.
  const std::size_t m = m_replies.size();
  std::vector<Answered> onward(m + 1);
  onward[m] = end;
  for (std::size_t j = m; j-- > 0;) onward[j] = Before(m_replies[j], onward[j + 1]);

  // Each reply that answers some request in some reading, with the requests it may answer (by
  // their number, from 0). Both ends grow from one reply to the next.
  struct Candidate {
    std::size_t reply;
    long first;
    long last;
  };
  std::vector<Candidate> candidates;
  std::vector<std::size_t> sameFrom;  // the first candidate of the run of equal bytes it ends
  for (std::size_t j = 0; j < m; ++j) {
    const Arrival& reply = m_replies[j];
    if (!reply.answer) continue;
    const long first = std::max(reply.before.low, onward[j + 1].low - 1);
    const long last =
        std::min({reply.before.high, reply.requestsBefore - 1, onward[j + 1].high - 1});
    if (first > last) continue;
    const bool same =
        !candidates.empty() && m_replies[candidates.back().reply].hash == reply.hash;
    sameFrom.push_back(same ? sameFrom.back() : candidates.size());
    candidates.push_back({j, first, last});
  }

  // Every reading answers the requests below the end's lowest number; each is settled when the
  // replies that may answer it are all equal.
  std::size_t from = 0;  // the first candidate that may answer the request or a later one
  std::size_t to = 0;    // past the last candidate that may answer the request or an earlier one
  for (long request = 0; request < end.low; ++request) {
    while (from < candidates.size() && candidates[from].last < request) ++from;
    while (to < candidates.size() && candidates[to].first <= request) ++to;
    if (from >= to || sameFrom[to - 1] > from) break;
    judgement.answers.push_back(candidates[from].reply);
  }
  if (judgement.answers.size() == static_cast<std::size_t>(m_requests)) {
    judgement.verdict = Verdict::Settled;
  }
  return judgement;
}

}  // namespace records
