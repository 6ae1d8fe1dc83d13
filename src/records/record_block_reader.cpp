#include "records/record_block_reader.h"

#include <algorithm>
#include <utility>

namespace records {

namespace {

std::size_t Hash(const LineFrames::Frame& frame) {
  const auto* bytes = reinterpret_cast<const char*>(frame.bytes.data());
  return std::hash<std::string_view>{}({bytes, frame.bytes.size()});
}

}  // namespace

RecordBlockReader::RecordBlockReader(BlockLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_link(link),
      m_frames(link),
      m_kind(kind),
      m_info(InfoOf(kind)),
      m_stopping(std::move(stopping)),
      m_parser(kind, english) {}

RecordBlockReader::Result RecordBlockReader::Run(const Write& write) {
  m_write = &write;
  m_index = m_info.firstIndex;
  while (!m_ended && m_index <= m_info.lastIndex) {
    if (Stopped()) return m_failure;
    const bool goesOn = m_pace == Pace::Batches   ? ReadBatch()
                        : m_pace == Pace::Windows ? ReadWindows()
                                                  : ReadPlain();
    if (!goesOn) return m_failure;
  }
  return m_ended ? Result::EndMarker : Result::RangeDone;
}

bool RecordBlockReader::ReadBatch() {
  // What came between exchanges is more than one reply a request.
  if (m_frames.Pending()) m_pace = Pace::Windows;
  if (m_pace != Pace::Batches) return true;
  const Exchanged x = Exchange(std::min<std::size_t>(m_batch, m_info.lastIndex - m_index + 1u));
  for (const Frame& frame : x.came) Note(frame);
  if (x.close != Close::Answered) return Missed(x.close);
  // No more replies than requests, each answering its block: they are the answers, in order. A
  // request without one went unanswered.
  bool proven = x.came.size() <= x.asked;
  for (std::size_t k = 0; proven && k < x.came.size(); ++k) proven = Answers(x.came[k], k);
  if (!proven) {
    m_pace = Pace::Windows;
    return true;
  }
  for (const Frame& frame : x.came) {
    if (!WriteBlock(frame.bytes)) return false;
  }
  m_batch = std::min(2 * m_batch, kBatch);
  return x.came.size() == x.asked || Missed(Close::NoReply);
}

bool RecordBlockReader::ReadWindows() {
  BlockWindows windows;
  for (int k = 0; k < kMostWindows; ++k) {
    if (Stopped()) return false;
    // Copies that keep filling every window are let pass, so that the next one is clear of them.
    const auto quiet = std::clamp<Clock::duration>(2 * m_exchangeTime, kLeastQuiet, kReplyWait);
    Drain(windows.Crowded() ? quiet : Clock::duration{});
    const Exchanged x = Exchange(1);
    std::vector<BlockWindows::Reply> replies;
    for (const Frame& frame : x.came) {
      const bool before = m_seen.size() >= kMostSeen || m_seen.count(Hash(frame)) != 0;
      if (Answers(frame, 0)) replies.push_back({frame.bytes, before});
    }
    for (const Frame& frame : x.came) Note(frame);
    if (x.close != Close::Answered || replies.empty()) {
      if (!Missed(x.close == Close::Answered ? Close::NoReply : x.close)) return false;
      if (m_pace != Pace::Windows) return true;
      continue;
    }
    windows.Add(replies);
    if (const ReplyBytes* answer = windows.Answer()) return WriteBlock(*answer);
  }
  m_failure = Result::OutOfTurn;
  return false;
}

bool RecordBlockReader::ReadPlain() {
  Send(RecordBlockRead(m_kind, m_index));
  Frame reply;
  if (m_frames.Next(reply, m_link.Now() + kReplyWait) == Got::Frame && Answers(reply, 0)) {
    return WriteBlock(reply.bytes);
  }
  return Missed(Close::Lost);  // asked again over a fresh connection
}

RecordBlockReader::Exchanged RecordBlockReader::Exchange(std::size_t count) {
  const Clock::time_point opened = m_link.Now();
  Exchanged x;
  bool unanswered = false;
  while (x.asked < count) {
    const auto index = static_cast<std::uint16_t>(m_index + x.asked++);
    Send(RecordBlockRead(m_kind, index));
    Frame frame;
    const Got got = m_frames.Next(frame, m_link.Now() + kReplyWait);
    if (got == Got::Failed) return x;
    // The barrier tells a request that was lost from one answered late.
    unanswered = got == Got::Quiet;
    if (unanswered) break;
    x.came.push_back(frame);
    // Nothing more is asked for behind what is no answer, nor behind the end marker.
    if (!Answers(frame, x.asked - 1) || EndsRecords(m_kind, index, frame.bytes)) break;
  }
  if (m_stopping()) return x;
  x.close = AwaitBarrier(x.came);
  m_exchangeTime = m_link.Now() - opened;
  // A silent line after an unanswered request may be a dead one.
  if (unanswered && x.close == Close::NoBarrier) x.close = Close::NoReply;
  return x;
}

RecordBlockReader::Close RecordBlockReader::AwaitBarrier(std::vector<Frame>& came) {
  for (int tries = 0; tries < kBarrierTries; ++tries) {
    m_barrierId = m_barrierId == 0xFFFF ? 0x0100 : static_cast<std::uint16_t>(m_barrierId + 1);
    Send(BarrierRead(m_barrierId));
    Clock::time_point until = m_link.Now() + kReplyWait;
    bool refused = false;
    Frame frame;
    for (;;) {
      const Got got = m_frames.Next(frame, until);
      if (got == Got::Failed) return Close::Lost;
      if (got == Got::Quiet && refused) break;  // paused after a refusal (others count as frames)
      // Silence says the converter does not serve the read; a frame under way says nothing.
      if (got == Got::Quiet) return m_frames.Pending() ? Close::NoReply : Close::NoBarrier;
      const bool ours = frame.transactionId == m_barrierId;
      if (ours && frame.kind == Frame::Kind::BarrierAnswer) {
        m_barrierAnswered = true;
        return Close::Answered;
      }
      if (ours && frame.kind == Frame::Kind::Refusal && !refused) {
        refused = true;
        until = m_link.Now() + kRefusedPause;
        continue;
      }
      came.push_back(frame);
      if (came.size() > kMostInExchange) return Close::NoReply;
    }
  }
  return Close::NoBarrier;
}

void RecordBlockReader::Drain(Clock::duration quiet) {
  const Clock::time_point bound = m_link.Now() + kMostLetPass;
  Frame frame;
  while (!m_stopping() && m_link.Now() < bound &&
         m_frames.Next(frame, std::min(m_link.Now() + quiet, bound)) == Got::Frame) {
    Note(frame);
  }
}

void RecordBlockReader::Send(const BlockRequest& request) {
  m_link.Send(request.data(), static_cast<int>(request.size()));
}

bool RecordBlockReader::Answers(const Frame& frame, std::size_t block) const {
  const auto index = static_cast<std::uint16_t>(m_index + block);
  return frame.kind == Frame::Kind::Block &&
         IsValidBlockReply(frame.bytes, m_kind, m_parser.TestsTransactionId(index));
}

void RecordBlockReader::Note(const Frame& frame) {
  if (frame.kind == Frame::Kind::Block && m_seen.size() < kMostSeen) m_seen.insert(Hash(frame));
}

bool RecordBlockReader::Missed(Close close) {
  if (Stopped()) return false;
  m_frames.Clear();
  if (close == Close::NoBarrier && !m_barrierAnswered &&
      ++m_unansweredBarriers >= kUnansweredBarriers) {
    // A converter that does not serve the barrier read: its blocks are asked for plainly.
    m_pace = Pace::Plain;
    m_misses = 0;
  } else if (++m_misses >= kBlockAttempts) {
    m_failure = Result::NoReply;
    return false;
  }
  // What was on its way over the old connection is gone with it.
  m_link.Reconnect();
  return true;
}

bool RecordBlockReader::WriteBlock(const ReplyBytes& reply) {
  const RecordBlockParser::Output out = m_parser.Parse(m_index, reply);
  if (!(*m_write)(out.text)) {
    m_failure = Result::WriteFailed;
    return false;
  }
  m_ended = out.end;
  ++m_index;
  m_misses = 0;
  return true;
}

bool RecordBlockReader::Stopped() {
  const bool stopping = m_stopping();
  if (stopping) m_failure = Result::Stopped;
  return stopping;
}

}  // namespace records
