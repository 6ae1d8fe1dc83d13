/*
 * Simulates a converter's record store and a gateway in front of it on a clock of their own, so
 * the record block reader can be run through seconds of waits at no real cost. PatternRecords
 * derives each block reply from a per-block pattern. It also runs the real parser over those
 * replies to get the text and block count that a correct read must give. ScriptedGateway schedules
 * the bytes each request brings, either by the script's plan or by copying every reply, and its
 * reads move the clock only as far as the next scheduled bytes or the wait allows. Reconnect drops
 * whatever is still in flight.
 */
#include "records/scripted/scripted_gateway.h"

#include <algorithm>

namespace records_test {

namespace {

using records::RecordKind;

// The first block of a record, which carries its time (or the end marker).
bool HeadOfRecord(RecordKind kind, std::size_t offset) {
  // Analog records are four blocks and fault records two, counted from the kind's first block;
  // other kinds have no end marker and so no head.
  switch (kind) {
    case RecordKind::Analog:
      return offset % 4 == 0;
    case RecordKind::Fault:
      return offset % 2 == 0;
    default:
      return false;
  }
}

}  // namespace

PatternRecords::PatternRecords(RecordKind kind, std::vector<std::uint16_t> patterns)
    : m_info(records::InfoOf(kind)),
      m_patterns(std::move(patterns)),
      m_endMarker(kind == RecordKind::Analog || kind == RecordKind::Fault) {}

Bytes PatternRecords::Reply(std::uint16_t index) const {
  Bytes reply = {0, static_cast<std::uint8_t>(m_info.kind), 0, 0, 0, 0xCB, 1, 7, kByteCount};
  reply.resize(records::kBlockReplySize, 0);
  const std::size_t offset = index - m_info.firstIndex;
  // Fault data blocks sit at odd offsets; their first two bytes, the transaction id, are replaced.
  if (m_faultDataId && m_info.kind == RecordKind::Fault && offset % 2 == 1) {
    reply[0] = static_cast<std::uint8_t>(*m_faultDataId >> 8);
    reply[1] = static_cast<std::uint8_t>(*m_faultDataId);
  }
  std::uint8_t* data = reply.data() + 9;
  // Past the patterns a block stays zeros, but the head of the next record gets six 0xFF bytes as
  // the end marker: with 8 analog patterns, offset 8 gets it and offset 9 does not.
  if (offset >= m_patterns.size()) {
    if (m_endMarker && HeadOfRecord(m_info.kind, offset)) std::fill(data, data + 6, 0xFF);
    return reply;
  }
  const std::uint16_t pattern = m_patterns[offset];
  for (std::size_t k = 0; k < 200; ++k) data[k] = static_cast<std::uint8_t>(pattern * 37 + k * 11);
  // 37 is odd, so byte 1 already differs for patterns unequal mod 256, and the XOR parts the rest:
  // patterns 1 and 257 share byte 1 but differ in byte 3, which nothing below overwrites.
  data[3] ^= static_cast<std::uint8_t>(pattern >> 8);
  switch (m_info.kind) {
    case RecordKind::Analog:
    case RecordKind::Fault:
      data[0] = 24;  // a time (or a fault code), never the end marker
      break;
    default:
      for (std::size_t slot = 0; slot < 10; ++slot) data[20 * slot] = pattern == 0 ? 0 : 0x5A;
      break;
  }
  return reply;
}

std::string PatternRecords::Text(bool english) const {
  records::RecordBlockParser parser(m_info.kind, english);
  std::string text;
  for (std::uint16_t index = m_info.firstIndex; index <= m_info.lastIndex; ++index) {
    const Bytes reply = Reply(index);
    const records::RecordBlockParser::Output out =
        parser.Parse(index, records::BlockReply(reply.data(), records::kBlockReplySize));
    text += out.text;
    if (out.end) break;
  }
  return text;
}

std::size_t PatternRecords::Blocks() const {
  const std::size_t range = m_info.lastIndex - m_info.firstIndex + 1u;
  // The patterns plus the marker block, capped by the range: 8 patterns in a 100-block range give
  // 9.
  return m_endMarker ? std::min(m_patterns.size() + 1, range) : range;
}

ScriptedGateway::ScriptedGateway(const PatternRecords& records, GatewayScript& script,
                                 std::optional<Copying> copying)
    : m_records(records), m_script(script), m_copying(copying) {}

int ScriptedGateway::Send(const std::uint8_t* buffer, int length) {
  Arrive();
  if (m_dead || length != static_cast<int>(records::kBlockRequestSize)) return length;
  const auto index = static_cast<std::uint16_t>((buffer[8] << 8) | buffer[9]);
  m_requests.push_back(index);
  m_takenSinceRequest = 0;
  const RequestPlan plan = m_script.Plan(index, m_now, m_answers);
  const Bytes answer = m_records.Reply(index);
  // Answers keep their order, and with holdsBack they also wait behind the previous copy. With
  // late 5 ms and requests at t and t+1 ms, this gives answer t, copy t+5, answer t+5, copy t+10;
  // the plan's lost flag and extras are ignored here.
  if (m_copying) {
    Clock::time_point due = std::max(m_now + plan.answerAfter, m_lastAnswer);
    if (m_copying->holdsBack) due = std::max(due, m_lastCopy);
    m_lastAnswer = due;
    m_lastCopy = due + m_copying->late;
    Schedule(due, answer);
    Schedule(m_lastCopy, answer);
    m_misbehaved = true;
    return length;
  }
  if (plan.lost) {
    m_misbehaved = true;
    // Scheduled bytes are dropped, and later requests go unanswered until Reconnect.
    m_dead = true;
    m_coming.clear();
    return length;
  }
  const Clock::time_point due = std::max(m_now + plan.answerAfter, m_lastAnswer);
  m_lastAnswer = due;
  Schedule(due, answer);
  m_answers.emplace_back(due, answer);
  m_misbehaved = m_misbehaved || plan.answerAfter.count() > 0 || !plan.extras.empty();
  for (const Extra& extra : plan.extras) Schedule(m_now + extra.after, extra.bytes);
  return length;
}

int ScriptedGateway::Receive(std::uint8_t* buffer, int length) {
  Arrive();
  if (m_input.empty() && !WaitFor(milliseconds(1000))) return 0;
  int taken = Take(buffer, length);
  while (taken < length && WaitFor(milliseconds(999)))
    taken += Take(buffer + taken, length - taken);
  NoteTaken(static_cast<std::size_t>(taken));
  return taken;
}

void ScriptedGateway::NoteTaken(std::size_t bytes) {
  m_takenSinceRequest += bytes;
  m_mostTakenBetweenRequests = std::max(m_mostTakenBetweenRequests, m_takenSinceRequest);
}

records::BlockLink::Input ScriptedGateway::AwaitInput(int wait, Bytes& into) {
  Arrive();
  if (m_input.empty() && !WaitFor(milliseconds(wait))) return Input::Quiet;
  // At most what comm::TcpLink takes in one pass.
  const std::size_t taken = std::min<std::size_t>(m_input.size(), kMostTaken);
  into.insert(into.end(), m_input.begin(), m_input.begin() + static_cast<long>(taken));
  m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(taken));
  NoteTaken(taken);
  return Input::Came;
}

bool ScriptedGateway::Reconnect() {
  // Nothing of the old connection reaches the new one; the count grows even when the connection
  // fails.
  m_now += milliseconds(1);
  m_coming.clear();
  m_input.clear();
  m_answers.clear();
  m_lastAnswer = m_now;
  m_lastCopy = m_now;
  m_dead = m_script.ConnectFails();
  m_misbehaved = m_misbehaved || m_dead;
  ++m_reconnects;
  return !m_dead;
}

void ScriptedGateway::Schedule(Clock::time_point at, Bytes bytes) {
  // The sequence keeps bytes due at one moment in scheduling order and distinct in the map.
  m_coming.emplace(std::make_pair(at, m_sequence++), std::move(bytes));
}

void ScriptedGateway::Arrive() {
  while (!m_coming.empty() && m_coming.begin()->first.first <= m_now) {
    const Bytes& bytes = m_coming.begin()->second;
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    m_coming.erase(m_coming.begin());
  }
}

bool ScriptedGateway::WaitFor(Clock::duration wait) {
  // The clock jumps forward to the first scheduled bytes if they are due within the wait, and
  // otherwise runs the full wait: with now t, due t+300 ms and a wait of 1000 ms, it ends at t+300
  // ms.
  if (m_coming.empty() || m_coming.begin()->first.first > m_now + wait) {
    m_now += wait;
    return false;
  }
  m_now = std::max(m_now, m_coming.begin()->first.first);
  Arrive();
  return true;
}

int ScriptedGateway::Take(std::uint8_t* buffer, int length) {
  const std::size_t n = std::min(m_input.size(), static_cast<std::size_t>(length));
  std::copy_n(m_input.begin(), n, buffer);
  m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(n));
  return static_cast<int>(n);
}

}  // namespace records_test
