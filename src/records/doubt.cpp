/*
 * Records the held blocks and every reply that came after the first request, and passes each one
 * to ReplyReadings. Judge maps the readings' answer positions back to the stored replies and
 * reports how late each taken copy came.
 */
#include "records/doubt.h"

#include "records/seen_replies.h"

namespace records {

void Doubt::Ask(std::uint16_t index, bool testsId) {
  m_held.push_back({index, std::nullopt});
  m_readings.Request(testsId);
}

void Doubt::Came(const ReplyBytes& reply, std::optional<Clock::time_point> before,
                 Clock::time_point at, bool idOk) {
  std::optional<Clock::duration> late;
  // How long after its earlier equal bytes this reply came; a reply seen for the first time has no
  // value.
  if (before) late = at - *before;
  m_replies.push_back({reply, late});
  m_readings.Reply(ReplyHash(reply.data()), before.has_value(), idOk);
}

void Doubt::Took() {
  m_held.back().taken = m_replies.size() - 1;
  const std::size_t hash = ReplyHash(m_replies.back().bytes.data());
  // One differing hash ends the equal run for good; the first taken reply is compared with the
  // block before the doubt.
  m_equalRun = m_equalRun && hash == m_replyBefore;
  m_replyBefore = hash;
}

Doubt::Settled Doubt::Judge(bool quiet) const {
  const ReplyReadings::Judgement judgement = m_readings.Judge(quiet);
  Settled settled;
  settled.broken = judgement.verdict == ReplyReadings::Verdict::Broken;
  for (std::size_t k = 0; k < judgement.answers.size(); ++k) {
    const ReplyBytes& answer = m_replies[judgement.answers[k]].bytes;
    settled.answers.push_back(&answer);
    const std::optional<std::size_t> taken = m_held[k].taken;
    if (!taken || m_replies[*taken].bytes == answer) continue;
    // Taken, but no answer: a copy, so equal bytes had come before it.
    const Reply& copy = m_replies[*taken];
    if (copy.late) settled.copiesTaken.push_back(*copy.late);
  }
  return settled;
}

}  // namespace records
