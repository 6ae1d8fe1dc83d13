#include "records/record_block_reader.h"

#include <algorithm>
#include <span>
#include <utility>

namespace records {

namespace {

using namespace std::chrono_literals;

std::uint64_t BytesHash(const ReplyBytes& bytes) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

}  // namespace

RecordBlockReader::RecordBlockReader(comm::TcpLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_ownLink(std::make_unique<TcpBlockLink>(link)),
      m_link(*m_ownLink),
      m_frames(m_link),
      m_kind(kind),
      m_info(InfoOf(kind)),
      m_stopping(std::move(stopping)),
      m_parser(kind, english) {}

RecordBlockReader::RecordBlockReader(BlockLink& link, RecordKind kind, bool english,
                                     std::function<bool()> stopping)
    : m_link(link),
      m_frames(m_link),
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

// ------------------------------------------------------------------------- the three paces

bool RecordBlockReader::ReadBatch() {
  // What came between exchanges is more than one reply a request.
  if (m_frames.Pending()) return ReadInWindows();
  std::vector<ReplyBytes> answers;
  std::uint16_t index = m_index;
  bool unanswered = false;
  for (; answers.size() < m_batch && index <= m_info.lastIndex; ++index) {
    if (Stopped()) return false;
    Frame reply;
    const Got got = Ask(RecordBlockRead(m_kind, index), reply);
    if (got == Got::Failed) return Missed(Close::Lost);
    // The barrier tells a request that was lost from one answered late.
    unanswered = got == Got::Quiet;
    if (unanswered) break;
    Note(reply);
    if (!Answers(reply, index)) return ReadInWindows();
    answers.push_back(reply.bytes);
    if (EndsRecords(m_kind, index, reply.bytes)) break;
  }
  if (Stopped()) return false;
  std::vector<Frame> late;
  const Close close = AwaitBarrier(unanswered ? &late : nullptr);
  if (close == Close::Other) return ReadInWindows();
  // After a request that went unanswered, a silent barrier is no sign of a converter that does
  // not serve it: the line may be dead.
  if (close != Close::Answered) {
    return Missed(unanswered && close == Close::NoBarrier ? Close::NoReply : close);
  }
  for (const Frame& frame : late) Note(frame);
  if (!late.empty()) {
    if (late.size() > 1 || !Answers(late.front(), index)) return ReadInWindows();
    answers.push_back(late.front().bytes);
    unanswered = false;
  }
  for (const ReplyBytes& answer : answers) {
    if (!WriteBlock(answer)) return false;
  }
  m_batch = std::min(2 * m_batch, kBatch);
  return !unanswered || Missed(Close::NoReply);
}

bool RecordBlockReader::ReadInWindows() {
  m_pace = Pace::Windows;
  return true;
}

bool RecordBlockReader::ReadWindows() {
  BlockWindows windows;
  for (int k = 0; k < kMostWindows; ++k) {
    if (Stopped()) return false;
    // Copies keep filling every window: they are let pass, and the next window is clear of them.
    if (windows.Crowded()) Drain(std::clamp<Clock::duration>(2 * m_windowTime, 20ms, kReplyWait));
    std::vector<Frame> window;
    const Close close = OpenWindow(window);
    const std::vector<BlockWindows::Reply> replies = Replies(window);
    if (close != Close::Answered || replies.empty()) {
      if (!Missed(close == Close::Answered ? Close::NoReply : close)) return false;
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
  const BlockRequest request = RecordBlockRead(m_kind, m_index);
  m_link.Send(request.data(), static_cast<int>(request.size()));
  ReplyBytes reply{};
  const int got = m_link.Receive(reply.data(), static_cast<int>(reply.size()));
  if (got == static_cast<int>(reply.size()) &&
      IsValidBlockReply(reply, m_kind, m_parser.TestsTransactionId(m_index))) {
    return WriteBlock(reply);
  }
  return Missed(Close::Lost);  // asked again over a fresh connection
}

// ------------------------------------------------------------------------------ windows

RecordBlockReader::Close RecordBlockReader::OpenWindow(std::vector<Frame>& window) {
  Drain();  // what came before the request is no part of its window
  const Clock::time_point opened = m_link.Now();
  Frame reply;
  const Got got = Ask(RecordBlockRead(m_kind, m_index), reply);
  if (got != Got::Frame) return got == Got::Quiet ? Close::NoReply : Close::Lost;
  // The barrier goes once something has come, so that the converter has one request at a time.
  window.push_back(reply);
  if (m_stopping()) return Close::Lost;
  const Close close = AwaitBarrier(&window);
  m_windowTime = m_link.Now() - opened;
  return close;
}

RecordBlockReader::Close RecordBlockReader::AwaitBarrier(std::vector<Frame>* window) {
  for (int tries = 0; tries < kBarrierTries; ++tries) {
    m_barrierId = m_barrierId == 0xFFFF ? 0x0100 : static_cast<std::uint16_t>(m_barrierId + 1);
    const BlockRequest barrier = BarrierRead(m_barrierId);
    m_link.Send(barrier.data(), static_cast<int>(barrier.size()));
    Clock::time_point until = m_link.Now() + kReplyWait;
    bool refused = false;
    Frame frame;
    for (;;) {
      const Got got = m_frames.Next(frame, until);
      if (got == Got::Failed) return Close::Lost;
      if (got == Got::Quiet && refused) break;  // paused after a refusal: asks again
      // Silence says the converter does not serve the read; a frame under way says nothing.
      if (got == Got::Quiet) return m_frames.Pending() ? Close::NoReply : Close::NoBarrier;
      const bool ours = frame.transactionId == m_barrierId;
      if (ours && frame.kind == Frame::Kind::BarrierAnswer) {
        m_barrierAnswered = true;
        return Close::Answered;
      }
      if (ours && frame.kind == Frame::Kind::Refusal) {
        refused = true;
        until = m_link.Now() + kRefusedPause;
        continue;
      }
      if (window == nullptr) {
        Note(frame);
        return Close::Other;
      }
      window->push_back(frame);
      if (window->size() > kMostInWindow) return Close::NoBarrier;
    }
  }
  return Close::NoBarrier;
}

RecordBlockReader::Got RecordBlockReader::Ask(const BlockRequest& request, Frame& reply) {
  m_link.Send(request.data(), static_cast<int>(request.size()));
  return m_frames.Next(reply, m_link.Now() + kReplyWait);
}

std::vector<BlockWindows::Reply> RecordBlockReader::Replies(const std::vector<Frame>& window) {
  std::vector<BlockWindows::Reply> replies;
  for (const Frame& frame : window) {
    if (Answers(frame, m_index)) {
      replies.push_back({frame.bytes, m_seen.count(BytesHash(frame.bytes)) != 0});
    }
  }
  for (const Frame& frame : window) Note(frame);
  return replies;
}

void RecordBlockReader::Drain(Clock::duration quiet) {
  const Clock::time_point bound = m_link.Now() + kMostLetPass;
  Frame frame;
  while (!m_stopping() && m_link.Now() < bound &&
         m_frames.Next(frame, std::min(m_link.Now() + quiet, bound)) == Got::Frame) {
    Note(frame);
  }
}

bool RecordBlockReader::Answers(const Frame& frame, std::uint16_t index) const {
  return frame.kind == Frame::Kind::Block &&
         IsValidBlockReply(frame.bytes, m_kind, m_parser.TestsTransactionId(index));
}

void RecordBlockReader::Note(const Frame& frame) {
  if (frame.kind == Frame::Kind::Block) m_seen.insert(BytesHash(frame.bytes));
}

// ------------------------------------------------------------------------------ outcomes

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
  if (!m_stopping()) return false;
  m_failure = Result::Stopped;
  return true;
}

}  // namespace records
