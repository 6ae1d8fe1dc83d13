/*
 * Simulates a converter's record log and the line in front of it on a virtual clock, and fuzzes
 * the record block reader against them. PatternLog builds each 200-byte block from a small pattern
 * number and answers 12-byte request frames as the converter would. ScriptedLine's Send asks the
 * script for a Step per frame and schedules the answer, and any extra frames, in a time-ordered
 * multimap. AwaitInput moves the clock straight to the next arrival or drop, so waits cost
 * nothing. Reconnect wipes all per-connection state. ScriptedReadFault turns fuzz bytes into a log
 * and a script, runs the reader, and checks its text against the log's own Text().
 */
#include "records/lines/scripted_line.h"

#include <algorithm>

#include "records/record_block_reader.h"

namespace records_test {

namespace {

using records::RecordKind;
using Clock = records::BlockLink::Clock;

// Caps what one AwaitInput hands over, so a large backlog reaches the reader over several calls.
constexpr std::size_t kMostTaken = 64 * 1024;  // what one AwaitInput takes at most, as the link's
constexpr std::uint16_t kOtherId = 0x0063;

// Alarm and operation logs fill every block, using empty slots where analog and fault logs use an
// end marker.
bool Events(RecordKind kind) {
  return kind == RecordKind::Alarm || kind == RecordKind::Operate;
}

}  // namespace

PatternLog::PatternLog(RecordKind kind, std::vector<std::uint16_t> patterns)
    : m_info(records::InfoOf(kind)), m_patterns(std::move(patterns)) {}

Bytes PatternLog::Block(std::uint16_t index) const {
  // k counts blocks from the kind's first block and picks the pattern.
  const std::size_t k = index - m_info.firstIndex;
  Bytes data(200, 0);
  if (k >= m_patterns.size()) {
    // Past the records: the end marker, or empty slots.
    if (!Events(m_info.kind)) std::fill_n(data.begin(), 7, 0xFF);
    return data;
  }
  const std::uint16_t p = m_patterns[k];
  if (Events(m_info.kind) && p == 0) return data;
  // For example, pattern 2 gives data[j] = 14 + j, so data[0] is 14 and data[199] is 213.
  for (std::size_t j = 0; j < data.size(); ++j) data[j] = static_cast<std::uint8_t>(p * 7 + j);
  if (Events(m_info.kind)) {
    // Sets the first byte of each of the ten 20-byte slots to 0x5A; pattern 0 leaves the block all
    // zero instead.
    for (std::size_t slot = 0; slot < 10; ++slot) data[20 * slot] = 0x5A;
  } else {
    // p % 100 is at most 99, so this first byte can never be 0xFF and the block is never taken for
    // the end marker.
    data[0] = static_cast<std::uint8_t>(p % 100);  // no end marker
  }
  return data;
}

Bytes PatternLog::Answer(std::span<const std::uint8_t> request) const {
  // The transaction id in bytes 0-1 is echoed in the reply; byte 7, the function, tells the
  // barrier read (0x03) from a block read.
  const std::uint16_t id = static_cast<std::uint16_t>(request[0] << 8 | request[1]);
  if (request[7] == 0x03) {
    if (refusesBarrier) return {request[0], request[1], 0, 0, 0, 3, 1, 0x83, 2};
    return {request[0], request[1], 0, 0, 0, 5, 1, 0x03, 2, 0x51, 0x44};
  }
  const std::uint16_t index = static_cast<std::uint16_t>(request[8] << 8 | request[9]);
  // With the flag set, fault blocks at even indexes come back under id 0x0063 instead of the
  // request's id.
  const bool other = faultDataOtherId && m_info.kind == RecordKind::Fault && index % 2 == 0;
  const std::uint16_t replyId = other ? kOtherId : id;
  // The length field 203 covers the unit id, the function, the byte count 200 and the 200 data
  // bytes.
  Bytes reply = {static_cast<std::uint8_t>(replyId >> 8),
                 static_cast<std::uint8_t>(replyId),
                 0,
                 0,
                 0,
                 203,
                 1,
                 0x07,
                 200};
  const Bytes data = Block(index);
  reply.insert(reply.end(), data.begin(), data.end());
  return reply;
}

std::string PatternLog::Text() const {
  // Feeds the log's own answers to a fresh parser block by block and stops after the end marker,
  // giving the text a correct read must produce.
  records::RecordBlockParser parser(m_info.kind, true);
  std::string text(parser.HeaderLine());
  for (std::uint32_t index = m_info.firstIndex; index <= m_info.lastIndex; ++index) {
    const records::BlockRequest request =
        records::RecordBlockRead(m_info.kind, static_cast<std::uint16_t>(index));
    const Bytes reply = Answer(request);
    const auto out = parser.Parse(static_cast<std::uint16_t>(index),
                                  records::BlockReply(reply.data(), records::kBlockReplySize));
    text += out.text;
    if (out.end) break;
  }
  return text;
}

std::size_t PatternLog::Blocks() const {
  const std::size_t range = m_info.lastIndex - m_info.firstIndex + 1u;
  // Analog and fault logs count their pattern blocks plus the end-marker block, never more than
  // the kind's range.
  return Events(m_info.kind) ? range : std::min(m_patterns.size() + 1, range);
}

// ----------------------------------------------------------------------------------- the line

ScriptedLine::ScriptedLine(const PatternLog& log, Script script)
    : m_log(log), m_script(std::move(script)) {}

void ScriptedLine::Schedule(Clock::time_point at, Bytes bytes) {
  // Every scheduled frame is kept, including answers, copies and noise, so a Copy extra can replay
  // any of them; equal times arrive in scheduling order.
  m_sent.push_back(bytes);
  m_coming.emplace(at, std::move(bytes));
}

int ScriptedLine::Send(const std::uint8_t* buffer, int length) {
  // Once the drop time is reached, every send fails.
  if (m_now >= m_dropAt) return -1;
  // Bytes are split into 12-byte frames, and a trailing partial frame is ignored, yet the whole
  // length is reported as sent.
  for (int at = 0; at + 12 <= length; at += 12) {
    const std::span<const std::uint8_t> frame(buffer + at, 12);
    if (frame[7] == 0x07) {
      m_blocks.push_back(static_cast<std::uint16_t>(frame[8] << 8 | frame[9]));
    } else {
      ++m_barriers;
    }
    const Step step = m_script(m_requests++, frame);
    const Bytes answer = m_log.Answer(frame);
    // Keeps answers in request order: after one answered at 50 ms, a later request asking for 10
    // ms is also answered at 50 ms.
    const Clock::time_point answerAt = std::max(m_now + step.answerAfter, m_lastAnswer);
    for (const Step::Extra& extra : step.extras) {
      Clock::time_point when = m_now + extra.after;
      Bytes bytes = extra.noise;
      if (extra.what == Step::Extra::What::Odd) {
        // An odd frame needs a full block reply to alter, so lost answers and the shorter barrier
        // replies get none. It flips the low bit of one data byte and, scheduled first at the
        // answer's time, arrives just before the answer.
        if (step.lost || answer.size() != records::kBlockReplySize) continue;
        bytes = answer;
        bytes[9 + static_cast<std::size_t>(extra.back) % 200] ^= 0x01;
        when = answerAt;
      } else if (extra.what == Step::Extra::What::Copy) {
        // A copy is skipped when this connection has sent fewer than `back` frames.
        if (m_sent.size() < static_cast<std::size_t>(extra.back)) continue;
        bytes = m_sent[m_sent.size() - static_cast<std::size_t>(extra.back)];
      }
      Schedule(when, std::move(bytes));
    }
    if (!step.lost) {
      m_lastAnswer = answerAt;
      Schedule(answerAt, answer);
    }
    // A drop waits for the answer so that it still arrives; a lost answer drops the connection at
    // once.
    if (step.drop) m_dropAt = step.lost ? m_now : answerAt;
  }
  return length;
}

bool ScriptedLine::Arrive() {
  // Frames scheduled after the drop are never delivered; Reconnect discards them.
  while (!m_coming.empty() && m_coming.begin()->first <= m_now &&
         m_coming.begin()->first <= m_dropAt) {
    const Bytes& bytes = m_coming.begin()->second;
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    m_coming.erase(m_coming.begin());
  }
  // Input buffered before the drop is still handed over before Failed is reported.
  return m_now < m_dropAt || !m_input.empty();
}

ScriptedLine::Input ScriptedLine::AwaitInput(int milliseconds, Bytes& into) {
  // A negative wait counts as zero.
  const Clock::time_point until = m_now + std::chrono::milliseconds(std::max(milliseconds, 0));
  for (;;) {
    const bool alive = Arrive();
    if (!m_input.empty()) {
      const std::size_t taken = std::min(m_input.size(), kMostTaken);
      into.insert(into.end(), m_input.begin(), m_input.begin() + static_cast<long>(taken));
      m_taken += taken;
      m_input.erase(m_input.begin(), m_input.begin() + static_cast<long>(taken));
      return Input::Came;
    }
    if (!alive) return Input::Failed;
    // The clock runs on to what comes next: bytes, or the drop.
    Clock::time_point next = m_dropAt;
    if (!m_coming.empty()) next = std::min(next, m_coming.begin()->first);
    // Nothing arrives before the deadline: the clock jumps to it and Quiet is returned; otherwise
    // the loop jumps to the next event.
    if (next > until) {
      m_now = std::max(m_now, until);
      return Input::Quiet;
    }
    m_now = std::max(m_now, next);
  }
}

bool ScriptedLine::Reconnect() {
  ++m_reconnects;
  // Frames still pending from the old connection are thrown away, and copies can only come from
  // frames of the new one.
  m_coming.clear();
  m_input.clear();
  m_sent.clear();
  m_dropAt = Clock::time_point::max();
  m_lastAnswer = m_now;
  return true;
}

// ------------------------------------------------------------------------- the fuzz target's read

std::optional<std::string> ScriptedReadFault(std::span<const std::uint8_t> input) {
  std::size_t at = 0;
  // Past the input's end every byte reads as 0, so even empty input yields a log of one record.
  const auto next = [&]() -> std::uint8_t { return at < input.size() ? input[at++] : 0; };
  const std::uint8_t head = next();
  const auto kind = static_cast<RecordKind>(1 + (head & 3));
  const int records = 1 + next() % 12;
  // Analog records take 4 blocks and fault records 2; any other kind takes the ten blocks.
  const std::size_t blocks = kind == RecordKind::Analog  ? 4u * records
                             : kind == RecordKind::Fault ? 2u * records
                                                         : 10u;
  std::vector<std::uint16_t> patterns;
  // Patterns run 0-3 for event kinds and 1-4 otherwise; so few values make equal blocks common.
  for (std::size_t k = 0; k < blocks; ++k) patterns.push_back(next() % 4 + (Events(kind) ? 0 : 1));
  PatternLog log(kind, patterns);
  log.faultDataOtherId = (head & 4) != 0;

  const std::span<const std::uint8_t> script = input.subspan(std::min(at, input.size()));
  ScriptedLine line(log, [&](int request, std::span<const std::uint8_t>) {
    Step step;
    const std::size_t from = 4 * static_cast<std::size_t>(request);
    // Past the script's end the default Step applies: answered at once, nothing else.
    if (from + 4 > script.size()) return step;
    const std::uint8_t* s = script.data() + from;
    // For example, s[0] = 0xC5 gives a 5 ms delay, and its top two bits set make the answer lost
    // and the connection dropped.
    step.answerAfter = milliseconds(s[0] % 64);
    step.lost = (s[0] & 0xC0) == 0xC0;
    step.drop = step.lost;  // a lost answer takes the connection with it
    Step::Extra extra;
    extra.after = milliseconds(4 * s[2]);
    extra.back = 1 + s[3] % 8;
    // s[1] % 4 selects the extra: 0 none, 1 a copy, 2 an odd frame, 3 noise.
    switch (s[1] % 4) {
      case 1:
        step.extras.push_back(extra);
        break;
      case 2:
        extra.what = Step::Extra::What::Odd;
        step.extras.push_back(extra);
        break;
      case 3:
        extra.what = Step::Extra::What::Noise;
        for (int n = 0; n <= s[3] % 16; ++n) {
          const auto b = static_cast<std::uint8_t>(s[3] * 31 + n * 17);
          // 0xC8 is 200, the byte count a block reply carries, so noise never contains it.
          extra.noise.push_back(b == 0xC8 ? 0xC9 : b);
        }
        step.extras.push_back(extra);
        break;
      default:
        break;
    }
    return step;
  });
  records::RecordBlockReader reader(line, kind, true, [] { return false; });
  std::string text(reader.HeaderLine());
  using Result = records::RecordBlockReader::Result;
  const Result result = reader.Run([&](std::string_view t) {
    text += t;
    return true;
  });
  const std::string expected = log.Text();
  // The text must equal the start of the expected text; a text longer than that is also a fault.
  if (expected.compare(0, text.size(), text) != 0 || text.size() > expected.size()) {
    return "wrote what is no beginning of the log (" + std::to_string(text.size()) + " of " +
           std::to_string(expected.size()) + " bytes)";
  }
  // A result reporting the log read must come with the whole text.
  if ((result == Result::EndMarker || result == Result::RangeDone) && text != expected) {
    return "reported the log read with " + std::to_string(text.size()) + " of " +
           std::to_string(expected.size()) + " bytes";
  }
  return std::nullopt;
}

}  // namespace records_test
