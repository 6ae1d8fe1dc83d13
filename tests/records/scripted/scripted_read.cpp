/*
 * Runs one fuzz input as a record read over a scripted gateway and reports the first way the
 * reader's output breaks the rules. Byte 0's bits configure the run, and one ByteSource then hands
 * out the remaining bytes in the order they are asked for: RecordsFrom first, then the copy delay,
 * then ByteScript as the reader makes requests and connects. Because of that order, changing when
 * any step draws a byte changes what every later byte means. The reader writes into a string,
 * which is then checked against the converter's text.
 */
#include "records/scripted/scripted_read.h"

#include <algorithm>

#include "records/copy_pace.h"
#include "records/record_block_reader.h"
#include "records/scripted/scripted_gateway.h"

namespace records_test {

namespace {

using records::RecordKind;

class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  // Past the end this returns 0, which scripts a gateway that never loses a request, answers at
  // once, adds no extras and never fails a connection.
  std::uint8_t Next() { return m_at < m_bytes.size() ? m_bytes[m_at++] : 0; }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::size_t m_at = 0;
};

PatternRecords RecordsFrom(RecordKind kind, ByteSource& source) {
  // This byte is drawn for every kind, even when it is unused. Analog holds 4 × (held % 5) blocks
  // and Fault holds 2 × (held % 6), so held = 7 gives 8 Analog blocks. Other kinds take every
  // index from firstIndex to lastIndex inclusive.
  const std::uint8_t held = source.Next();
  std::size_t used = 0;
  switch (kind) {
    case RecordKind::Analog:
      used = 4u * (held % 5);
      break;
    case RecordKind::Fault:
      used = 2u * (held % 6);
      break;
    default: {
      const records::RecordKindInfo& info = records::InfoOf(kind);
      used = info.lastIndex - info.firstIndex + 1u;
      break;
    }
  }
  std::vector<std::uint16_t> patterns;
  // Patterns run only from 0 to 3, so equal blocks come often.
  for (std::size_t k = 0; k < used; ++k) patterns.push_back(source.Next() % 4);
  return PatternRecords(kind, std::move(patterns));
}

// Each request's lot read from the bytes: lost one time in sixteen; else answered after up to a
// second, with up to three extras at up to two seconds: noise, or a copy of an answer sent by
// then. A connection fails one time in thirty-two.
class ByteScript final : public GatewayScript {
 public:
  ByteScript(ByteSource& source, const PatternRecords& records, bool copying)
      : m_source(source), m_records(records), m_copying(copying) {}

  RequestPlan Plan(std::uint16_t index, Clock::time_point now, const SentAnswers& sent) override {
    // The copying gateway never loses a request and adds no extras here. It answers after 0 to 195
    // ms in 5 ms steps.
    if (m_copying) return {false, milliseconds(m_source.Next() % 40 * 5), {}};
    if (m_source.Next() % 16 == 15) return {true, {}, {}};
    // The answer comes after 0 to 995 ms in 5 ms steps.
    RequestPlan plan{false, milliseconds(m_source.Next() % 200 * 5), {}};
    SentAnswers answers = sent;
    const Clock::time_point last = sent.empty() ? now : sent.back().first;
    // The answer time is held no earlier than the last answer sent, which keeps `answers` in time
    // order. It goes into a local copy, so a later extra can copy this very answer once it is out.
    answers.emplace_back(std::max(now + plan.answerAfter, last), m_records.Reply(index));
    // Up to three extras. An even `what` makes noise, an odd one makes a copy, each `after` 0 to
    // 2040 ms (byte × 8).
    for (int extra = m_source.Next() % 4; extra > 0; --extra) {
      const std::uint8_t what = m_source.Next();
      const milliseconds after(m_source.Next() * 8);
      if (what % 2 == 0) {
        // Noise is 1 to 24 bytes long. For example, what = 50 gives 25 % 24 + 1 = 2 bytes.
        Bytes noise(1u + what / 2u % 24u);
        for (std::uint8_t& byte : noise) byte = m_source.Next();
        std::replace(noise.begin(), noise.end(), kByteCount, std::uint8_t{0});
        plan.extras.push_back({after, std::move(noise)});
        continue;
      }
      std::vector<const Bytes*> copiable;
      for (const auto& [at, reply] : answers) {
        // Only answers sent by the extra's time can be copied. With none, the extra is dropped,
        // though its bytes were still drawn.
        if (at <= now + after) copiable.push_back(&reply);
      }
      if (!copiable.empty()) {
        plan.extras.push_back({after, *copiable[m_source.Next() % copiable.size()]});
      }
    }
    return plan;
  }

  bool ConnectFails() override { return m_source.Next() % 32 == 31; }

 private:
  ByteSource& m_source;
  const PatternRecords& m_records;
  bool m_copying;
};

std::string ResultName(records::RecordBlockReader::Result result) {
  using Result = records::RecordBlockReader::Result;
  switch (result) {
    case Result::EndMarker:
      return "end marker";
    case Result::RangeDone:
      return "range done";
    case Result::NoReply:
      return "no reply";
    case Result::OutOfTurn:
      return "out of turn";
    case Result::WriteFailed:
      return "write failed";
    case Result::Stopped:
      return "stopped";
  }
  return "?";
}

}  // namespace

std::optional<std::string> ScriptedReadFault(std::span<const std::uint8_t> input) {
  if (input.empty()) return std::nullopt;
  // Bits 0–1 plus one give kinds 1 to 4.
  const auto kind = static_cast<RecordKind>((input[0] & 3) + 1);
  const bool english = (input[0] & 4) != 0;
  ByteSource source(input.subspan(1));
  PatternRecords converter = RecordsFrom(kind, source);
  if ((input[0] & 32) != 0) converter.AnswerFaultDataWith(0x0063);
  const std::string expected = converter.Text(english);
  std::optional<Copying> copying;
  if ((input[0] & 8) != 0) {
    // Copies no later than the reader's longest wait after a reply catches.
    constexpr auto kLatest =
        (records::CopyPace::kMostPace - records::CopyPace::kPaceMargin).count() * 2 / 3;
    // The delay runs from 0 to kLatest ms, and bit 4 rides along to the gateway.
    copying = Copying{milliseconds(source.Next() % (kLatest + 1)), (input[0] & 16) != 0};
  }
  ByteScript script(source, converter, copying.has_value());
  ScriptedGateway gateway(converter, script, copying);
  // The stop check always answers false, so only the gateway's behaviour ends the read.
  records::RecordBlockReader reader(gateway, kind, english, [] { return false; });
  std::string written;
  const records::RecordBlockReader::Result result = reader.Run([&](std::string_view text) {
    written += text;
    return true;
  });
  // What was written must be a prefix of the expected text. If the output runs longer but agrees,
  // mismatch reports expected.size(): expected "abc" against written "abcd" gives byte 3.
  if (written.size() > expected.size() || expected.compare(0, written.size(), written) != 0) {
    const auto at = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end());
    return "wrote other bytes than the records' from byte " +
           std::to_string(at.first - written.begin()) + " (" + ResultName(result) + ")";
  }
  using Result = records::RecordBlockReader::Result;
  const bool done = result == Result::EndMarker || result == Result::RangeDone;
  if (done && written != expected) {
    return "reported " + ResultName(result) + " with " + std::to_string(written.size()) + " of " +
           std::to_string(expected.size()) + " bytes";
  }
  // A clean line reads every block, equal blocks and all; so does one that copies every reply
  // within the reader's pace.
  if ((!gateway.Misbehaved() || copying) && !done) {
    return std::string(copying ? "a gateway that copies every reply in time" : "a clean line") +
           " ended the read with " + ResultName(result);
  }
  // Every check passed, so there is no fault.
  return std::nullopt;
}

}  // namespace records_test
