#include "records/line_frames.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace records {

namespace {

constexpr std::size_t kHead = 9;  // enough of a frame to tell what it is
constexpr std::uint8_t kUnit = 1;
constexpr std::size_t kBarrierAnswerSize = 11;
constexpr std::size_t kRefusalSize = 9;

// The Modbus TCP header of every frame but a block reply, whose length the converter may get
// wrong: protocol 0 and the length of what follows it.
bool HeaderSays(const std::uint8_t* frame, std::size_t size) {
  return frame[2] == 0 && frame[3] == 0 && frame[4] == 0 && frame[5] == size - 6;
}

// What frame begins at `frame` (kHead bytes of it at least), and its size; 0 when none does.
std::pair<LineFrames::Frame::Kind, std::size_t> FrameAt(const std::uint8_t* frame) {
  using Kind = LineFrames::Frame::Kind;
  if (frame[6] != kUnit) return {Kind::Noise, 0};
  if (frame[7] == 0x07 && frame[8] == 0xC8) return {Kind::Block, kBlockReplySize};
  if (frame[7] == 0x03 && frame[8] == 0x02 && HeaderSays(frame, kBarrierAnswerSize)) {
    return {Kind::BarrierAnswer, kBarrierAnswerSize};
  }
  if ((frame[7] & 0x80) != 0 && HeaderSays(frame, kRefusalSize))
    return {Kind::Refusal, kRefusalSize};
  return {Kind::Noise, 0};
}

}  // namespace

BlockRequest BarrierRead(std::uint16_t transactionId) {
  BlockRequest read = RecordBlockRead(RecordKind::Analog, 17);
  read[0] = static_cast<std::uint8_t>(transactionId >> 8);
  read[1] = static_cast<std::uint8_t>(transactionId & 0xFF);
  read[7] = 0x03;  // read holding registers: one, from the barrier register
  read[11] = 0x01;
  return read;
}

bool LineFrames::Cut(Frame& frame) {
  std::size_t skipped = 0;
  for (; m_bytes.size() - skipped >= kHead; ++skipped) {
    const std::uint8_t* b = m_bytes.data() + skipped;
    const auto [kind, size] = FrameAt(b);
    if (size == 0) continue;
    if (skipped > 0) break;  // the noise in front of it first
    if (m_bytes.size() < size) return false;
    frame.kind = kind;
    frame.transactionId = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    if (kind == Frame::Kind::Block) std::copy_n(b, kBlockReplySize, frame.bytes.begin());
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return true;
  }
  if (skipped == 0) return false;
  frame.kind = Frame::Kind::Noise;
  m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(skipped));
  return true;
}

LineFrames::Got LineFrames::Next(Frame& frame, Clock::time_point deadline) {
  for (;;) {
    if (Cut(frame)) return Got::Frame;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_link.Now());
    const BlockLink::Input input = m_link.AwaitInput(
        static_cast<int>(std::max<decltype(left.count())>(left.count(), 0)), m_bytes);
    if (input == BlockLink::Input::Failed) return Got::Failed;
    if (input == BlockLink::Input::Quiet) return Cut(frame) ? Got::Frame : Got::Quiet;
  }
}

bool LineFrames::Pending() {
  m_link.AwaitInput(0, m_bytes);
  return !m_bytes.empty();
}

}  // namespace records
