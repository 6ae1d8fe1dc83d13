/*
 * Tracks how many requests each possible reading of the line has answered, holding these counts as
 * bitsets of 64-bit words that the helpers below combine. Request() and Reply() must be called in
 * the order things happened, because each Reply() builds the forward set m_answered from the set
 * before it. Judge() then walks the replies backwards from the counts a reading may end at,
 * keeping only readings that reach one, and gathers which reply answers each request.
 */
#include "records/reply_readings.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace records {

namespace {

using Numbers = std::vector<std::uint64_t>;

constexpr std::size_t kBits = 64;

bool Has(const Numbers& set, std::size_t n) {
  return n / kBits < set.size() && ((set[n / kBits] >> (n % kBits)) & 1) != 0;
}

void Add(Numbers& set, std::size_t n) {
  if (n / kBits >= set.size()) set.resize(n / kBits + 1, 0);
  set[n / kBits] |= std::uint64_t{1} << (n % kBits);
}

// The numbers below `limit` only.
Numbers Below(Numbers set, std::size_t limit) {
  // Keeps only the words that hold numbers below limit, then clears the bits at or above limit in
  // the last word; e.g. limit 70 keeps two words and the low 6 bits of the second.
  set.resize(std::min(set.size(), (limit + kBits - 1) / kBits));
  if (limit % kBits != 0 && set.size() == (limit + kBits - 1) / kBits) {
    set.back() &= (std::uint64_t{1} << (limit % kBits)) - 1;
  }
  return set;
}

Numbers And(const Numbers& a, const Numbers& b) {
  Numbers out(std::min(a.size(), b.size()));
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = a[k] & b[k];
  return out;
}

Numbers Or(const Numbers& a, const Numbers& b) {
  Numbers out(std::max(a.size(), b.size()), 0);
  for (std::size_t k = 0; k < a.size(); ++k) out[k] |= a[k];
  for (std::size_t k = 0; k < b.size(); ++k) out[k] |= b[k];
  return out;
}

// Each number one higher, or one lower.
Numbers Up(const Numbers& set) {
  // One word more, so that number 63 moves into the new word as 64 and is not lost.
  Numbers out(set.size() + 1, 0);
  for (std::size_t k = 0; k < set.size(); ++k) {
    out[k] |= set[k] << 1;
    out[k + 1] |= set[k] >> (kBits - 1);
  }
  return out;
}

// Number 0 has no number below it and is dropped; the low bit of the next word fills each word's
// top bit.
Numbers Down(const Numbers& set) {
  Numbers out(set.size(), 0);
  for (std::size_t k = 0; k < set.size(); ++k) {
    out[k] = set[k] >> 1;
    if (k + 1 < set.size()) out[k] |= set[k + 1] << (kBits - 1);
  }
  return out;
}

std::optional<std::size_t> Lowest(const Numbers& set) {
  for (std::size_t k = 0; k < set.size(); ++k) {
    if (set[k] != 0) return k * kBits + static_cast<std::size_t>(std::countr_zero(set[k]));
  }
  return std::nullopt;
}

template <typename Visit>
void ForEach(const Numbers& set, Visit visit) {
  for (std::size_t k = 0; k < set.size(); ++k) {
    for (std::uint64_t word = set[k]; word != 0; word &= word - 1) {
      visit(k * kBits + static_cast<std::size_t>(std::countr_zero(word)));
    }
  }
}

}  // namespace

void ReplyReadings::Request(bool testsId) {
  if (!testsId) Add(m_idFree, m_testsId.size());
  m_testsId.push_back(testsId);
}

void ReplyReadings::Reply(std::size_t hash, bool seenBefore, bool idOk) {
  Arrival reply{hash, m_testsId.size(), seenBefore || m_hashes.contains(hash), idOk, m_answered};
  // Readings that stood at n answered requests and may take this reply as the answer to request n
  // now stand at n+1; e.g. before {1} with two requests sent gives {2}.
  const Numbers answered = Up(And(reply.before, Answerable(reply)));
  // A possible copy leaves a reading where it was, so those counts stay as well; an empty result
  // means no reading survives.
  m_answered = reply.copy ? Or(reply.before, answered) : answered;
  m_replies.push_back(std::move(reply));
  m_hashes.insert(hash);
}

ReplyReadings::Numbers ReplyReadings::Answerable(const Arrival& reply) const {
  Numbers sent;
  // One full word per 64 requests sent, which Below cuts to exactly the numbers below
  // requestsBefore.
  for (std::size_t n = 0; n < reply.requestsBefore; n += kBits) sent.push_back(~std::uint64_t{0});
  sent = Below(std::move(sent), reply.requestsBefore);
  return reply.idOk ? sent : And(sent, m_idFree);
}

ReplyReadings::Judgement ReplyReadings::Judge(bool quiet) const {
  Judgement judgement;
  const std::size_t requests = m_testsId.size();
  // How a reading may end: with every request answered on a quiet line, else with any number.
  Numbers end = m_answered;
  // On a quiet line only a reading that answered every request may end; e.g. with 2 requests and
  // m_answered {1,2} the end is {2}.
  if (quiet) {
    end.clear();
    if (Has(m_answered, requests)) Add(end, requests);
  }
  const std::optional<std::size_t> fewest = Lowest(end);
  if (!fewest) return judgement;
  judgement.verdict = Verdict::Open;

  // From the end backwards, the numbers from which a reading goes on to its end; on the way, the
  // replies that answer each request in some reading, and whether they all have the same bytes.
  std::vector<std::optional<std::size_t>> answer(requests);
  std::vector<bool> alike(requests, true);
  Numbers onward = end;
  // Going backwards, onward holds the counts before reply j from which a reading still reaches an
  // end; Down(onward) holds each n whose answer lands in it.
  for (std::size_t j = m_replies.size(); j-- > 0;) {
    const Arrival& reply = m_replies[j];
    const Numbers answerable = Answerable(reply);
    ForEach(And(And(reply.before, answerable), Down(onward)), [&](std::size_t n) {
      // Since the walk runs backwards, the latest reply that answers n is kept, and an earlier one
      // with another hash marks n as undecided.
      if (!answer[n]) {
        answer[n] = j;
      } else if (m_replies[*answer[n]].hash != reply.hash) {
        alike[n] = false;
      }
    });
    const Numbers answered = And(Down(onward), answerable);
    onward = reply.copy ? Or(onward, answered) : answered;
  }

  // Every reading answers the requests below the end's lowest number.
  for (std::size_t n = 0; n < std::min(*fewest, requests); ++n) {
    if (!answer[n] || !alike[n]) break;
    judgement.answers.push_back(*answer[n]);
  }
  if (judgement.answers.size() == requests) judgement.verdict = Verdict::Settled;
  return judgement;
}

}  // namespace records
