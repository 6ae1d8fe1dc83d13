#include "records/record_block_reader.h"

#include <algorithm>
#include <span>
#include <utility>

namespace records {

namespace {

int Milliseconds(std::chrono::steady_clock::duration duration) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return static_cast<int>(std::max<decltype(ms)>(ms, 0));
}

}  // namespace

RecordBlockReader::RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_ownLink(std::make_unique<TcpBlockLink>(link)),
      m_link(*m_ownLink),
      m_kind(kind),
      m_info(InfoOf(kind)),
      m_stopping(std::move(stopping)),
      m_parser(kind, english),
      m_seen(kind) {}

RecordBlockReader::RecordBlockReader(BlockLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_link(link),
      m_kind(kind),
      m_info(InfoOf(kind)),
      m_stopping(std::move(stopping)),
      m_parser(kind, english),
      m_seen(kind) {}

RecordBlockReader::Result RecordBlockReader::Run(const Write& write) {
  m_write = &write;
  std::uint16_t index = m_info.firstIndex;
  while (!m_ended && index <= m_info.lastIndex) {
    if (Step(index)) continue;
    std::size_t written = 0;
    if (m_doubt && m_failure != Result::WriteFailed) WriteSettled(m_doubt->Judge(false), written);
    return m_failure;
  }
  return m_ended ? Result::EndMarker : Result::RangeDone;
}

bool RecordBlockReader::Step(std::uint16_t& index) {
  if (Stopped()) return false;
  const std::uint16_t next = index;
  if (!TakeWhatCame(index)) return false;
  // Read again from an earlier block, or ended by an answer that took a copy's place. Else the
  // block is asked for now: a line that never stops sending cannot hold the reader here.
  if (index != next || m_ended) return true;
  if (m_doubt && SettleBeforeAsking()) return Settle(index);
  return Ask(index);
}

// ---------------------------------------------------------------------------- asking

bool RecordBlockReader::Ask(std::uint16_t& index) {
  for (int attempt = 0; attempt < kBlockAttempts; ++attempt) {
    // A repeat goes over a fresh connection, where no reply to an earlier request can come.
    if (attempt > 0 && !Reconnect()) continue;
    const Exchange exchange = Request(index);
    if (Stopped()) return false;
    if (exchange.taken) return Take(index, exchange);
    if (m_doubt) {
      // What the connection still owed the held blocks can never come now.
      HoldInDoubt(index, exchange, false);
      Reconnect();
      return Conclude(false, index, Result::NoReply);
    }
  }
  m_failure = Result::NoReply;
  return false;
}

RecordBlockReader::Exchange RecordBlockReader::Request(std::uint16_t index) {
  const BlockRequest request = RecordBlockRead(m_kind, index);
  m_link.Send(request.data(), static_cast<int>(request.size()));
  Exchange exchange;
  exchange.asked = m_link.Now();
  m_pace.Asked(exchange.asked);
  // A line that keeps sending replies of another transaction cannot hold the reader either.
  while (m_link.Now() - exchange.asked < kQuietBound &&
         exchange.setAside.size() * kBlockReplySize < kMostOutOfTurn) {
    ReplyBytes reply{};
    const int got = m_link.Receive(reply.data(), static_cast<int>(reply.size()));
    const Clock::time_point at = m_link.Now();
    const std::span<const std::uint8_t> bytes(reply.data(),
                                              static_cast<std::size_t>(got > 0 ? got : 0));
    if (bytes.size() != reply.size() || !IsValidBlockReply(bytes, m_kind, false)) {
      m_seen.Note(bytes, at);  // short, missing or no reply: this request failed
      break;
    }
    Sighting sighting = NoteReply(reply.data(), at);
    if (IsValidBlockReply(bytes, m_kind, m_parser.TestsTransactionId(index))) {
      exchange.taken = std::move(sighting);
      break;
    }
    LearnFrom(sighting);
    exchange.setAside.push_back(std::move(sighting));
  }
  return exchange;
}

bool RecordBlockReader::Take(std::uint16_t& index, const Exchange& exchange) {
  const Sighting& taken = *exchange.taken;
  const bool alone = std::exchange(m_rereadBegins, false);
  if (!m_doubt && !taken.before) {
    m_pace.AnswerCame(taken.at - exchange.asked);
    m_pace.Took(taken.bytes, taken.at, false, false);
    if (!WriteBlock(index, taken.bytes)) return false;
    ++index;
    return true;
  }
  m_pace.Took(taken.bytes, taken.at, taken.before.has_value(), !m_doubt);
  HoldInDoubt(index, exchange, alone);
  const bool end = m_parser.Parse(index, taken.bytes).end;
  // The end marker taken for another block than a record's first: the answers may have fallen
  // behind their requests, and the line is let go quiet to find the end (once a download, as a
  // block of values may begin with the same bytes).
  const bool endBehind = !end && !m_endLookedFor && CarriesEndMarker(m_kind, taken.bytes);
  m_endLookedFor = m_endLookedFor || endBehind;
  ++index;
  if (end || endBehind || index > m_info.lastIndex) return Settle(index);
  return true;
}

void RecordBlockReader::HoldInDoubt(std::uint16_t index, const Exchange& exchange, bool alone) {
  if (!m_doubt) m_doubt.emplace(m_parser, m_writtenReply, alone);
  m_doubt->Ask(index, m_parser.TestsTransactionId(index));
  for (const Sighting& aside : exchange.setAside) {
    m_doubt->Came(aside.bytes, aside.before, aside.at, IdOk(aside.bytes.data()));
  }
  if (!exchange.taken) return;
  const Sighting& taken = *exchange.taken;
  m_doubt->Came(taken.bytes, taken.before, taken.at, IdOk(taken.bytes.data()));
  m_doubt->Took();
}

// ------------------------------------------------------------------ what came besides

bool RecordBlockReader::TakeWhatCame(std::uint16_t& index) {
  const Arrivals came = AwaitCopy();
  if (came.Empty()) return true;
  const bool whole = TakeIn(came);
  // Every reply taken so far was its block's own: whole replies here are copies.
  if (whole && !m_doubt) return true;
  if (whole) {
    const Doubt::Settled settled = m_doubt->Judge(false);
    if (settled.answers.size() == m_doubt->Held()) return Conclude(false, index);
    if (!settled.broken) return true;  // nothing is wrong yet: the answers owed may settle it
  }
  // No whole replies, or no reading: the line is out of step. It is let go quiet, so that
  // nothing of what is on its way is taken for a later block's answer.
  const Quiet rest = AwaitQuiet();
  m_seen.Note(rest.came.Bytes(), m_link.Now());
  if (Stopped()) return false;
  return !m_doubt || Conclude(false, index);
}

Arrivals RecordBlockReader::AwaitCopy() {
  Arrivals came;
  std::vector<std::uint8_t> bytes;
  // The first pass takes what is there already; the others wait as long as the pace says.
  for (;;) {
    bytes.clear();
    const int wait = Milliseconds(m_pace.WaitUntil(came) - m_link.Now());
    const BlockLink::Input input = m_link.AwaitInput(wait, bytes);
    came.Add(bytes, m_link.Now());
    if (input != BlockLink::Input::Came || m_link.Now() >= m_pace.WaitUntil(came) ||
        came.Bytes().size() >= kMostOutOfTurn) {
      return came;
    }
  }
}

RecordBlockReader::Quiet RecordBlockReader::AwaitQuiet() {
  Quiet quiet;
  const Clock::time_point bound = m_link.Now() + kQuietBound;
  std::vector<std::uint8_t> bytes;
  while (!m_stopping() && bound - m_link.Now() >= kQuiet &&
         quiet.came.Bytes().size() < kMostOutOfTurn) {
    bytes.clear();
    const BlockLink::Input input = m_link.AwaitInput(static_cast<int>(kQuiet.count()), bytes);
    quiet.came.Add(bytes, m_link.Now());
    if (input != BlockLink::Input::Came) {
      quiet.quiet = input == BlockLink::Input::Quiet;
      break;
    }
  }
  return quiet;
}

bool RecordBlockReader::TakeIn(const Arrivals& came) {
  const std::optional<std::vector<Arrivals::Reply>> replies = came.WholeReplies(m_kind);
  if (!replies) {
    m_seen.Note(came.Bytes(), m_link.Now());
    return false;
  }
  for (const Arrivals::Reply& reply : *replies) {
    const Sighting sighting = NoteReply(reply.bytes, reply.at);
    LearnFrom(sighting);
    if (m_doubt) {
      m_doubt->Came(sighting.bytes, sighting.before, sighting.at, IdOk(reply.bytes));
    }
  }
  return true;
}

RecordBlockReader::Sighting RecordBlockReader::NoteReply(const std::uint8_t* reply,
                                                         Clock::time_point at) {
  Sighting sighting{{}, at, m_seen.LastSeen(reply)};
  std::copy_n(reply, kBlockReplySize, sighting.bytes.begin());
  m_seen.Note(sighting.bytes, at);
  return sighting;
}

void RecordBlockReader::LearnFrom(const Sighting& outOfTurn) {
  m_pace.ExtraCame(ReplyHash(outOfTurn.bytes.data()));
  if (outOfTurn.before) m_pace.CopyCame(outOfTurn.at - *outOfTurn.before);
}

bool RecordBlockReader::IdOk(const std::uint8_t* reply) const {
  return IsValidBlockReply(std::span<const std::uint8_t>(reply, kBlockReplySize), m_kind, true);
}

// ------------------------------------------------------------------------ the doubt

bool RecordBlockReader::SettleBeforeAsking() const {
  return m_pace.Repeats() && (m_doubt->Alone() || !m_doubt->EqualRun());
}

bool RecordBlockReader::Settle(std::uint16_t& index) {
  const Quiet quiet = AwaitQuiet();
  if (Stopped()) return false;
  const bool whole = TakeIn(quiet.came);
  return Conclude(quiet.quiet && whole, index);
}

bool RecordBlockReader::Conclude(bool quiet, std::uint16_t& index, Result rereadFor) {
  std::size_t written = 0;
  if (!WriteSettled(m_doubt->Judge(quiet), written)) return false;
  if (m_ended || written == m_doubt->Held()) {
    m_doubt.reset();
    return true;
  }
  return Reread(index, static_cast<std::uint16_t>(m_doubt->FirstIndex() + written), rereadFor);
}

bool RecordBlockReader::WriteSettled(const Doubt::Settled& settled, std::size_t& written) {
  for (const Clock::duration late : settled.copiesTaken) m_pace.CopyCame(late);
  m_parser = m_doubt->ParserBefore();
  const std::uint16_t first = m_doubt->FirstIndex();
  for (const ReplyBytes* answer : settled.answers) {
    if (!WriteBlock(static_cast<std::uint16_t>(first + written), *answer)) return false;
    ++written;
    if (m_ended) break;
  }
  return true;
}

bool RecordBlockReader::Reread(std::uint16_t& index, std::uint16_t from, Result rereadFor) {
  m_doubt.reset();
  if (++m_rereads > kOutOfTurnRereads) {
    m_failure = rereadFor;
    return false;
  }
  index = from;
  m_rereadBegins = true;
  return true;
}

bool RecordBlockReader::WriteBlock(std::uint16_t index, const ReplyBytes& reply) {
  const RecordBlockParser::Output out = m_parser.Parse(index, reply);
  if (!(*m_write)(out.text)) {
    m_failure = Result::WriteFailed;
    return false;
  }
  m_ended = out.end;
  m_writtenReply = ReplyHash(reply.data());
  m_rereads = 0;
  return true;
}

bool RecordBlockReader::Reconnect() {
  m_seen.NewConnection();
  return m_link.Reconnect();
}

bool RecordBlockReader::Stopped() {
  if (!m_stopping()) return false;
  m_failure = Result::Stopped;
  return true;
}

}  // namespace records
