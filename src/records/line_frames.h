#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"

namespace records {

// The read that closes a window of block replies: holding register 17 (the first of the device
// name, which the record page reads anyway) under transaction id `transactionId`. The converter
// answers in order, so its answer comes after the answer to every request sent before it.
BlockRequest BarrierRead(std::uint16_t transactionId);

// Cuts what the record link sends into frames, in order: block replies, answers to barrier reads,
// refusals (exception replies), and the bytes between them that are none of these.
class LineFrames {
 public:
  using Clock = BlockLink::Clock;

  struct Frame {
    enum class Kind { Block, BarrierAnswer, Refusal, Noise };
    Kind kind = Kind::Noise;
    std::uint16_t transactionId = 0;
    ReplyBytes bytes{};  // a block reply's
  };
  enum class Got { Frame, Quiet, Failed };

  explicit LineFrames(BlockLink& link) : m_link(link) {}

  // The next frame, waited for until `deadline` (one passed takes what has come). Quiet: none came
  // whole by then (a frame begun stays for the next call); Failed: the connection ended.
  Got Next(Frame& frame, Clock::time_point deadline);
  // Whether bytes have come that Next has not yet handed out.
  bool Pending();
  // Forgets what the connection sent: a fresh connection starts clean.
  void Clear() { m_bytes.clear(); }

 private:
  // The frame at the front of the bytes, or false when they may yet become one.
  bool Cut(Frame& frame);

  BlockLink& m_link;
  std::vector<std::uint8_t> m_bytes;  // taken from the link, not yet cut
};

}  // namespace records
