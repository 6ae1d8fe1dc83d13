#include "records/line_frames.h"

#include <algorithm>
#include <chrono>

namespace records {

namespace {

constexpr std::size_t kHead = 9;  // enough of a frame to tell what it is
constexpr std::uint8_t kUnit = 1;
constexpr std::uint16_t kBarrierRegister = 17;
constexpr std::size_t kBarrierAnswerSize = 11;
constexpr std::size_t kRefusalSize = 9;

// The Modbus TCP header of every frame but a block reply, whose length the converter may get
// wrong: protocol 0 and the length of what follows it.
bool HeaderSays(const std::uint8_t* frame, std::size_t size) {
  return frame[2] == 0 && frame[3] == 0 && frame[4] == 0 && frame[5] == size - 6;
}

}  // namespace

BlockRequest BarrierRead(std::uint16_t transactionId) {
  return {static_cast<std::uint8_t>(transactionId >> 8),
          static_cast<std::uint8_t>(transactionId & 0xFF),
          0x00,
          0x00,
          0x00,
          0x06,
          kUnit,
          0x03,
          0x00,
          static_cast<std::uint8_t>(kBarrierRegister),
          0x00,
          0x01};
}

bool LineFrames::Cut(Frame& frame) {
  using Kind = Frame::Kind;
  std::size_t skipped = 0;
  for (; m_bytes.size() - skipped >= kHead; ++skipped) {
    const std::uint8_t* b = m_bytes.data() + skipped;
    Kind kind = Kind::Noise;
    std::size_t size = 0;
    if (b[6] == kUnit && b[7] == 0x07 && b[8] == 0xC8) {
      kind = Kind::Block;
      size = kBlockReplySize;
    } else if (b[6] == kUnit && b[7] == 0x03 && b[8] == 0x02 && HeaderSays(b, kBarrierAnswerSize)) {
      kind = Kind::BarrierAnswer;
      size = kBarrierAnswerSize;
    } else if (b[6] == kUnit && (b[7] & 0x80) != 0 && HeaderSays(b, kRefusalSize)) {
      kind = Kind::Refusal;
      size = kRefusalSize;
    } else {
      continue;
    }
    if (skipped > 0) break;  // the noise in front of it first
    if (m_bytes.size() < size) return false;
    frame.kind = kind;
    frame.transactionId = static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    if (kind == Kind::Block) std::copy_n(b, kBlockReplySize, frame.bytes.begin());
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(size));
    return true;
  }
  if (skipped == 0) return false;
  frame.kind = Kind::Noise;
  m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(skipped));
  return true;
}

LineFrames::Got LineFrames::Next(Frame& frame, Clock::time_point deadline) {
  for (;;) {
    if (Cut(frame)) return Got::Frame;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - m_link.Now());
    m_came.clear();
    const BlockLink::Input input = m_link.AwaitInput(
        static_cast<int>(std::max<decltype(left.count())>(left.count(), 0)), m_came);
    m_bytes.insert(m_bytes.end(), m_came.begin(), m_came.end());
    if (input == BlockLink::Input::Failed) return Got::Failed;
    if (input == BlockLink::Input::Quiet) return Cut(frame) ? Got::Frame : Got::Quiet;
  }
}

bool LineFrames::Pending() {
  m_came.clear();
  m_link.AwaitInput(0, m_came);
  m_bytes.insert(m_bytes.end(), m_came.begin(), m_came.end());
  return !m_bytes.empty();
}

}  // namespace records
