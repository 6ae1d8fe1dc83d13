#include "records/record_block_reader.h"

#include <algorithm>
#include <span>
#include <utility>

namespace records {

namespace {

std::size_t HashOf(const std::uint8_t* reply) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char*>(reply), kBlockReplySize});
}

}  // namespace

RecordBlockReader::RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_ownLink(std::make_unique<TcpBlockLink>(link)),
      m_link(*m_ownLink),
      m_kind(kind),
      m_info(InfoOf(kind)),
      m_stopping(std::move(stopping)),
      m_parser(kind, english) {}

RecordBlockReader::RecordBlockReader(BlockLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_link(link),
      m_kind(kind),
      m_info(InfoOf(kind)),
      m_stopping(std::move(stopping)),
      m_parser(kind, english) {}

RecordBlockReader::Result RecordBlockReader::Run(const Write& write) {
  m_write = &write;
  std::uint16_t index = m_info.firstIndex;
  while (!m_ended && index <= m_info.lastIndex) {
    if (m_stopping()) return Result::Stopped;
    // What came since the last reply was taken: a copy, or the reply that a copy pushed back.
    Bytes extra;
    const Clock::time_point cameAt = ComeSinceReply(extra);
    if (!extra.empty()) {
      const std::uint16_t asked = index;
      if (!OnExtraBytes(extra, cameAt, index)) return m_failure;
      // Read again from an earlier block, or ended by the reply that took a copy's place. Else
      // the block is asked for now: a line that never stops sending cannot hold the reader here.
      if (index != asked || m_ended) continue;
    }
    // Enough held: what came meanwhile has been judged, and the line is let go quiet only if it
    // left the doubt open.
    if (m_doubt && HoldingEnough()) {
      if (!Settle(index)) return m_failure;
      continue;
    }
    Reply reply{};
    bool reconnected = false;
    if (!ReadBlock(index, reply, &reconnected)) {
      return m_stopping() ? Result::Stopped : Result::NoReply;
    }
    const Clock::time_point taken = m_link.Now();
    const std::size_t hash = HashOf(reply.data());
    // Equal to the reply before, whose copy had not come in the longest pause: most likely that
    // copy, too late for any pace.
    if (hash == m_takenHash && !m_ownCopyCame && m_pause >= kMostPace) m_copiesOutrunPace = true;
    m_replyTaken = taken;
    m_takenHash = hash;
    m_ownCopyCame = false;
    const bool doubtful = m_seen.contains(hash);
    NoteStream(reply.data(), reply.size(), m_replyTaken);
    m_seen[hash] = m_replyTaken;
    if (reconnected && m_doubt) {
      // What the old connection still owed cannot come over the new one: the doubt stays open.
      // The new one owes nothing, its first reply being its answer.
      if (!Reread(index, true)) return m_failure;
      continue;
    }
    if (doubtful && !m_doubt) m_doubt = Doubt{m_parser, {}, {}, {}, m_replyTaken};
    RecordBlockParser::Output out = m_parser.Parse(index, reply);
    if (!m_doubt) {
      if (!WriteBlock(out)) return m_failure;
      ++index;
      continue;
    }
    const bool last = out.end || index == m_info.lastIndex;
    m_doubt->readings.Request();
    m_doubt->held.push_back({index, m_doubt->replies.size(), std::move(out)});
    AddToDoubt(reply.data(), doubtful);
    ++index;
    if (last && !Settle(index)) return m_failure;
  }
  return m_ended ? Result::EndMarker : Result::RangeDone;
}

bool RecordBlockReader::ReadBlock(std::uint16_t index, Reply& reply, bool* reconnected) {
  const BlockRequest request = RecordBlockRead(m_kind, index);
  for (int attempt = 0; attempt < kBlockAttempts && !m_stopping(); ++attempt) {
    // A repeat goes over a fresh connection, where no reply to an earlier attempt can arrive.
    if (attempt > 0) {
      *reconnected = true;
      m_streamTail.clear();
      if (!m_link.Reconnect()) continue;
    }
    m_link.Send(request.data(), static_cast<int>(request.size()));
    const int got = m_link.Receive(reply.data(), static_cast<int>(reply.size()));
    if (got > 0 && Valid(index, reply.data(), static_cast<std::size_t>(got))) return true;
  }
  return false;
}

bool RecordBlockReader::Valid(std::uint16_t index, const std::uint8_t* reply,
                              std::size_t size) const {
  return IsValidBlockReply(std::span<const std::uint8_t>(reply, size), m_kind,
                           m_parser.TestsTransactionId(index));
}

RecordBlockReader::Clock::time_point RecordBlockReader::ComeSinceReply(Bytes& extra) {
  Clock::time_point cameAt = m_link.Now();
  m_pause = m_pace;
  if (m_pace.count() > 0) {
    // Each wait ends as bytes come, so that the time a copy came is known to the wait's end.
    // What is there already came before it: a wait would take it in at once and yet run to its
    // end, and the copy would seem as late as the pace, which would grow with each reply.
    const Clock::time_point until = m_replyTaken + m_pace;
    for (Clock::time_point now = cameAt; now < until; now = m_link.Now()) {
      if (m_link.DrainInput(extra) > 0) {
        cameAt = now;
        continue;
      }
      const auto left =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(until - now).count());
      const std::size_t before = extra.size();
      const bool quiet = m_link.AwaitQuiet(left, left, extra);
      if (extra.size() > before) {
        cameAt = m_link.Now();
      } else if (!quiet) {
        break;  // the connection failed: the next request finds it out
      }
    }
  }
  if (m_link.DrainInput(extra) > 0) cameAt = m_link.Now();
  return cameAt;
}

bool RecordBlockReader::AwaitQuiet(Bytes& bytes, Extra& extra) {
  const Clock::time_point began = m_link.Now();
  const bool quiet = m_link.AwaitQuiet(static_cast<int>(kQuiet.count()),
                                       static_cast<int>(kQuietBound.count()), bytes);
  // When in the wait each copy came is not known: taken as its beginning, the pace they set may
  // be short, and grows with the first copy that comes after it.
  extra = TakeExtra(bytes, began, false);
  return quiet;
}

RecordBlockReader::Extra RecordBlockReader::TakeExtra(const Bytes& extra, Clock::time_point at,
                                                      bool timely) {
  Extra whole;
  whole.whole = extra.size() % kBlockReplySize == 0;
  if (whole.whole && !extra.empty()) {
    m_outOfTurn = true;
    std::optional<Clock::time_point> latestOriginal;
    bool another = false;
    for (std::size_t offset = 0; offset < extra.size(); offset += kBlockReplySize) {
      const std::uint8_t* reply = extra.data() + offset;
      const std::size_t hash = HashOf(reply);
      const auto seen = m_seen.find(hash);
      if (seen != m_seen.end()) {
        latestOriginal = std::max(latestOriginal.value_or(seen->second), seen->second);
        if (!m_firstCopied) m_firstCopied = hash;
        another = another || hash != *m_firstCopied;
      }
      if (hash == m_takenHash) OwnCopyCame(at, timely);
      whole.replies.push_back(reply);
      whole.seen.push_back(seen != m_seen.end());
    }
    if (latestOriginal) CopiesCame(*latestOriginal, at, another, timely);
  }
  NoteStream(extra.data(), extra.size(), at);
  // A later copy is taken for a copy of the latest of equal replies.
  for (const std::uint8_t* reply : whole.replies) m_seen[HashOf(reply)] = at;
  return whole;
}

void RecordBlockReader::OwnCopyCame(Clock::time_point at, bool timely) {
  m_ownCopyCame = true;
  if (timely && PaceFor(at - m_replyTaken) <= kMostPace) m_copiesOutrunPace = false;
}

std::chrono::milliseconds RecordBlockReader::PaceFor(Clock::duration late) {
  return std::chrono::ceil<std::chrono::milliseconds>(late) * 3 / 2 + kPaceMargin;
}

void RecordBlockReader::CopiesCame(Clock::time_point original, Clock::time_point at, bool another,
                                   bool timely) {
  m_repeats = m_repeats || another;
  if (!m_repeats) return;
  const auto pace = PaceFor(at - original);
  if (m_pace.count() == 0) {
    if (pace <= kMostPace) m_pace = pace;
    m_paceTimely = timely;
  } else if (timely) {
    // Copies found only after a long wait may have come well before it ended: the first copy
    // found in time sets the pace that grows from then on.
    m_pace = std::min(m_paceTimely ? std::max(m_pace, pace) : pace, kMostPace);
    m_paceTimely = true;
  }
}

ReplyReadings::Judgement RecordBlockReader::Judge(const Extra& extra, bool quiet) {
  // Anything but whole replies: the stream is out of step, nothing in it can be trusted.
  if (!extra.whole) return {};
  for (const std::uint8_t* reply : extra.replies) {
    if (!IsValidBlockReply(std::span<const std::uint8_t>(reply, kBlockReplySize), m_kind, false)) {
      return {};
    }
  }
  for (std::size_t k = 0; k < extra.replies.size(); ++k) {
    AddToDoubt(extra.replies[k], extra.seen[k]);
  }
  return m_doubt->readings.Judge(quiet);
}

void RecordBlockReader::AddToDoubt(const std::uint8_t* reply, bool seenBefore) {
  m_doubt->readings.Reply(HashOf(reply), seenBefore);
  std::copy_n(reply, kBlockReplySize, m_doubt->replies.emplace_back().begin());
}

bool RecordBlockReader::OnExtraBytes(const Bytes& bytes, Clock::time_point at,
                                     std::uint16_t& index) {
  const Extra extra = TakeExtra(bytes, at, true);
  if (!m_doubt) {
    // Every reply taken so far was its block's own: whole replies here are copies.
    if (extra.whole) return true;
    // Part of a reply: its rest would be taken for the next block's. Let it all come first.
    Bytes rest;
    Extra ignored;
    AwaitQuiet(rest, ignored);
    return !Stopped();
  }
  const ReplyReadings::Judgement judgement = Judge(extra, false);
  switch (judgement.verdict) {
    case ReplyReadings::Verdict::Settled:
      return Confirm(judgement.answers, index);
    case ReplyReadings::Verdict::Open:
      return true;  // nothing is wrong yet: the answers still owed may settle it
    default:
      return Reread(index, false);
  }
}

bool RecordBlockReader::HoldingEnough() const {
  if (m_doubt->held.size() < m_heldLimit) return false;
  // A line that has settled clean holds on while reading costs less than the wait that settles
  // the doubt.
  return m_outOfTurn || !m_settledClean || m_link.Now() - m_doubt->since >= kQuiet;
}

bool RecordBlockReader::Settle(std::uint16_t& index) {
  Bytes bytes;
  Extra extra;
  const bool quiet = AwaitQuiet(bytes, extra);
  if (Stopped()) return false;
  if (!quiet) return Reread(index, false);
  const ReplyReadings::Judgement judgement = Judge(extra, true);
  if (judgement.verdict == ReplyReadings::Verdict::Open && !m_copiesOutrunPace &&
      m_doubt->replies.size() >= m_doubt->held.size() + 2) {
    // A line that copies its replies (more than one copy came, the answers all in by now): any
    // reply may be an answer that came behind a later request, the next block's bytes in its
    // place, so that only blocks that all say the same settle together. A quiet line after each
    // block settles it.
    m_mostHeld = 1;
  }
  if (judgement.verdict != ReplyReadings::Verdict::Settled) return Reread(index, true);
  // The line settled without a doubt: the next one may be held for longer before it is settled.
  m_heldLimit = std::min(2 * m_heldLimit, m_mostHeld);
  m_settledClean = !m_outOfTurn;
  return Confirm(judgement.answers, index);
}

bool RecordBlockReader::Confirm(const std::vector<std::size_t>& answers, std::uint16_t& index) {
  Doubt doubt = std::move(*m_doubt);
  m_doubt.reset();
  bool taken = true;  // every reply taken is its block's answer
  for (std::size_t k = 0; k < doubt.held.size(); ++k) {
    const Held& held = doubt.held[k];
    const Reply& answer = doubt.replies[answers[k]];
    if (!Valid(held.index, answer.data(), kBlockReplySize)) {
      m_doubt = std::move(doubt);
      return Reread(index, false);
    }
    taken = taken && answer == doubt.replies[held.taken];
  }
  if (!taken) {
    // The answers that copies had pushed back take the places of the replies taken.
    m_parser = doubt.parserBefore;
    for (std::size_t k = 0; k < doubt.held.size(); ++k) {
      Held& held = doubt.held[k];
      held.out = m_parser.Parse(held.index, doubt.replies[answers[k]]);
    }
  }
  for (const Held& held : doubt.held) {
    if (!WriteBlock(held.out)) return false;
    if (m_ended) break;  // an answer put in place may be the end marker
  }
  return true;
}

bool RecordBlockReader::Reread(std::uint16_t& index, bool quiet) {
  Doubt doubt = std::move(*m_doubt);
  m_doubt.reset();
  m_outOfTurn = true;
  if (++m_rereads > kOutOfTurnRereads) {
    m_failure = Result::OutOfTurn;
    return false;
  }
  if (!quiet) {
    // What comes meanwhile is noted too: a copy of it may come later still.
    Bytes bytes;
    Extra ignored;
    AwaitQuiet(bytes, ignored);
  }
  if (Stopped()) return false;
  m_parser = doubt.parserBefore;
  index = doubt.held.front().index;
  m_heldLimit = std::min(kHeldBlocks, m_mostHeld);
  return true;
}

bool RecordBlockReader::WriteBlock(const RecordBlockParser::Output& out) {
  if (!(*m_write)(out.text)) {
    m_failure = Result::WriteFailed;
    return false;
  }
  m_ended = out.end;
  return true;
}

bool RecordBlockReader::Stopped() {
  if (!m_stopping()) return false;
  m_failure = Result::Stopped;
  return true;
}

void RecordBlockReader::NoteStream(const std::uint8_t* bytes, std::size_t size,
                                   Clock::time_point at) {
  m_streamTail.insert(m_streamTail.end(), bytes, bytes + size);
  const std::size_t end = m_streamTail.size();
  // Only the runs that end in the new bytes: the others were noted with the bytes before.
  const std::size_t older = end - size;
  std::size_t from = older >= kBlockReplySize - 1 ? older - (kBlockReplySize - 1) : 0;
  for (; from + kBlockReplySize <= end; ++from) {
    const std::uint8_t* run = m_streamTail.data() + from;
    if (IsValidBlockReply(std::span<const std::uint8_t>(run, kBlockReplySize), m_kind, false)) {
      m_seen.try_emplace(HashOf(run), at);
    }
  }
  if (end >= kBlockReplySize) {
    m_streamTail.erase(m_streamTail.begin(),
                       m_streamTail.end() - static_cast<long>(kBlockReplySize - 1));
  }
}

}  // namespace records
