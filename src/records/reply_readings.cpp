#include "records/reply_readings.h"

#include <algorithm>
#include <optional>

namespace records {

void ReplyReadings::Request() {
  ++m_requests;
}

void ReplyReadings::Reply(std::size_t hash, bool seenBefore) {
  const bool copy = seenBefore || m_hashes.contains(hash);
  m_replies.push_back({hash, m_requests, copy});
  m_hashes.insert(hash);
}

ReplyReadings::Judgement ReplyReadings::Judge(bool quiet) const {
  // The states (j, a): the first j replies read, a of them answers. A reading is a path from
  // (0, 0) to an end state: (M, N) on a quiet line, else (M, a) for any a (the answers to the
  // later requests may still be on their way).
  const std::size_t m = m_replies.size();
  const std::size_t n = m_requests;
  const std::size_t width = n + 1;
  const auto answers = [&](std::size_t j, std::size_t a) {
    return a < m_replies[j].requestsBefore;
  };
  std::vector<char> from((m + 1) * width, 0);  // reached from (0, 0)
  std::vector<char> to((m + 1) * width, 0);    // leads to an end state
  from[0] = 1;
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t a = 0; a <= std::min(j, n); ++a) {
      if (!from[j * width + a]) continue;
      if (m_replies[j].copy) from[(j + 1) * width + a] = 1;
      if (answers(j, a)) from[(j + 1) * width + a + 1] = 1;
    }
  }
  for (std::size_t a = 0; a <= n; ++a) to[m * width + a] = quiet ? a == n : 1;
  for (std::size_t j = m; j-- > 0;) {
    for (std::size_t a = 0; a <= std::min(j, n); ++a) {
      to[j * width + a] = (m_replies[j].copy && to[(j + 1) * width + a]) ||
                          (answers(j, a) && to[(j + 1) * width + a + 1]);
    }
  }

  Judgement judgement;
  if (!to[0]) return judgement;
  judgement.verdict = Verdict::Open;
  // A reading that leaves a block unanswered.
  for (std::size_t a = 0; a < n; ++a) {
    if (from[m * width + a] && to[m * width + a]) return judgement;
  }
  // The replies that answer block a in some reading.
  std::vector<std::optional<std::size_t>> answer(n);
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t a = 0; a <= std::min(j, n); ++a) {
      if (!from[j * width + a] || !answers(j, a) || !to[(j + 1) * width + a + 1]) continue;
      if (!answer[a]) {
        answer[a] = j;
      } else if (m_replies[*answer[a]].hash != m_replies[j].hash) {
        return judgement;
      }
    }
  }
  judgement.verdict = Verdict::Settled;
  for (const std::optional<std::size_t>& j : answer) judgement.answers.push_back(*j);
  return judgement;
}

}  // namespace records
