#include "records/record_block_reader.h"

#include <algorithm>
#include <span>
#include <utility>

namespace records {

RecordBlockReader::RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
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
    // What came since the last reply was taken: a repeat, or the reply that a copy pushed back.
    std::vector<std::uint8_t> extra;
    if (m_link.DrainInput(&extra) > 0) {
      const std::uint16_t asked = index;
      if (!OnExtraBytes(std::move(extra), index)) return m_failure;
      // Read again from an earlier block, or ended by the reply that took a copy's place. Else
      // the block is asked for now: a line that never stops sending cannot hold the reader here.
      if (index != asked || m_ended) continue;
    }
    Reply reply{};
    bool reconnected = false;
    if (!ReadBlock(index, reply, &reconnected)) {
      return m_stopping() ? Result::Stopped : Result::NoReply;
    }
    if (reconnected && m_doubt) {
      // What the old connection still owed cannot come over the new one: the doubt stays open.
      if (!Reread(index, false)) return m_failure;
      continue;
    }
    const bool doubtful = SeenBefore(reply.data());
    NoteRead(reply.data());
    if (doubtful && !m_doubt) m_doubt = Doubt{m_parser, {}};
    RecordBlockParser::Output out = m_parser.Parse(index, reply);
    if (!m_doubt) {
      if (!WriteBlock(out)) return m_failure;
      ++index;
      continue;
    }
    const bool last = out.end || index == m_info.lastIndex;
    m_doubt->held.push_back({index, reply, std::move(out)});
    ++index;
    if ((last || m_doubt->held.size() >= m_heldLimit) && !Settle(index)) return m_failure;
  }
  return m_ended ? Result::EndMarker : Result::RangeDone;
}

bool RecordBlockReader::ReadBlock(std::uint16_t index, Reply& reply, bool* reconnected) {
  const BlockRequest request = RecordBlockRead(m_kind, index);
  for (int attempt = 0; attempt < kBlockAttempts && !m_stopping(); ++attempt) {
    // A repeat goes over a fresh connection, where no reply to an earlier attempt can arrive.
    if (attempt > 0) {
      *reconnected = true;
      if (m_link.Connect(false, m_link.m_ipv4.load(), {}) < 0) continue;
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

RecordBlockReader::Verdict RecordBlockReader::Judge(const std::vector<std::uint8_t>& extra,
                                                    bool quiet, std::optional<Reply>& fresh) {
  // Anything but whole replies: the stream is out of step, nothing in it can be trusted.
  if (extra.size() % kBlockReplySize != 0) return Verdict::Reread;
  const Held& first = m_doubt->held.front();
  std::vector<const std::uint8_t*> unseen;
  bool allLikeTheHeld = true;
  for (std::size_t at = 0; at < extra.size(); at += kBlockReplySize) {
    const std::uint8_t* reply = extra.data() + at;
    if (!SeenBefore(reply)) unseen.push_back(reply);
    NoteRead(reply);
    allLikeTheHeld = allLikeTheHeld && std::equal(first.reply.begin(), first.reply.end(), reply);
  }
  if (m_doubt->held.size() == 1) {
    // A copy is never new: a new reply can only be the answer that the held copy pushed back.
    if (unseen.size() == 1 && Valid(first.index, unseen.front(), kBlockReplySize)) {
      fresh.emplace();
      std::copy_n(unseen.front(), kBlockReplySize, fresh->begin());
      return Verdict::Replace;
    }
    // Whichever of them answered the held block, it said the same. But while the line is not
    // quiet an answer may still be on its way.
    if (unseen.empty() && allLikeTheHeld) return quiet ? Verdict::Confirm : Verdict::NeedQuiet;
    return Verdict::Reread;
  }
  return extra.empty() && quiet ? Verdict::Confirm : Verdict::Reread;
}

bool RecordBlockReader::OnExtraBytes(std::vector<std::uint8_t> extra, std::uint16_t& index) {
  if (!m_doubt) {
    // Every reply taken so far was its block's own: whole replies here are repeats, noted so
    // that a later copy of them is known for one.
    if (extra.size() % kBlockReplySize == 0) {
      for (std::size_t at = 0; at < extra.size(); at += kBlockReplySize) {
        NoteRead(extra.data() + at);
      }
      return true;
    }
    // Part of a reply: its rest would be taken for the next block's. Let it all come first.
    std::vector<std::uint8_t> rest;
    if (m_link.AwaitQuiet(static_cast<int>(kQuiet.count()), static_cast<int>(kQuietBound.count()),
                          rest)) {
      QuietPoint();
    }
    if (m_stopping()) {
      m_failure = Result::Stopped;
      return false;
    }
    return true;
  }
  std::optional<Reply> fresh;
  const Verdict verdict = Judge(extra, false, fresh);
  if (verdict == Verdict::NeedQuiet) return Settle(index);
  return Apply(verdict, fresh, index);
}

bool RecordBlockReader::Settle(std::uint16_t& index) {
  std::vector<std::uint8_t> extra;
  const bool quiet = m_link.AwaitQuiet(static_cast<int>(kQuiet.count()),
                                       static_cast<int>(kQuietBound.count()), extra);
  if (m_stopping()) {
    m_failure = Result::Stopped;
    return false;
  }
  std::optional<Reply> fresh;
  const Verdict verdict = quiet ? Judge(extra, true, fresh) : Verdict::Reread;
  if (verdict == Verdict::Reread) return Reread(index, quiet);
  QuietPoint();
  // The line settled without a doubt: the next one may be held for longer before it is settled.
  m_heldLimit = std::min(2 * m_heldLimit, kMostHeldBlocks);
  return Apply(verdict, fresh, index);
}

bool RecordBlockReader::Apply(Verdict verdict, const std::optional<Reply>& fresh,
                              std::uint16_t& index) {
  switch (verdict) {
    case Verdict::Confirm:
      return Confirm(nullptr);
    case Verdict::Replace:
      return Confirm(&*fresh);
    default:
      return Reread(index, false);
  }
}

bool RecordBlockReader::Confirm(const Reply* replacement) {
  Doubt doubt = std::move(*m_doubt);
  m_doubt.reset();
  if (replacement != nullptr) {
    // The held block's own answer, which its copy had pushed back, takes the copy's place.
    Held& held = doubt.held.front();
    m_parser = doubt.parserBefore;
    held.reply = *replacement;
    held.out = m_parser.Parse(held.index, held.reply);
  }
  for (const Held& held : doubt.held) {
    if (!WriteBlock(held.out)) return false;
  }
  return true;
}

bool RecordBlockReader::Reread(std::uint16_t& index, bool quiet) {
  Doubt doubt = std::move(*m_doubt);
  m_doubt.reset();
  if (++m_rereads > kOutOfTurnRereads) {
    m_failure = Result::OutOfTurn;
    return false;
  }
  if (!quiet) {
    std::vector<std::uint8_t> ignored;
    quiet = m_link.AwaitQuiet(static_cast<int>(kQuiet.count()),
                              static_cast<int>(kQuietBound.count()), ignored);
  }
  if (m_stopping()) {
    m_failure = Result::Stopped;
    return false;
  }
  m_parser = doubt.parserBefore;
  index = doubt.held.front().index;
  m_heldLimit = kHeldBlocks;
  if (quiet) QuietPoint();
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

void RecordBlockReader::QuietPoint() {
  // A repeat comes within a quiet time of its original: nothing read before the line went quiet
  // can come again as a copy.
  m_recentCount = 0;
}

namespace {

std::size_t HashOf(const std::uint8_t* reply) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char*>(reply), kBlockReplySize});
}

}  // namespace

bool RecordBlockReader::SeenBefore(const std::uint8_t* reply) const {
  const std::size_t hash = HashOf(reply);
  const std::size_t kept = std::min(m_recentCount, kRecentReplies);
  return std::find(m_recent.begin(), m_recent.begin() + static_cast<long>(kept), hash) !=
         m_recent.begin() + static_cast<long>(kept);
}

void RecordBlockReader::NoteRead(const std::uint8_t* reply) {
  m_recent[m_recentCount % kRecentReplies] = HashOf(reply);
  ++m_recentCount;
}

}  // namespace records
