#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"

namespace records {

// Bytes that came from the line besides the replies taken for the blocks asked, in the order they
// came, each part with the time it came. They begin where a reply would.
class Arrivals {
 public:
  using Clock = BlockLink::Clock;

  struct Reply {
    const std::uint8_t* bytes;  // 209 of them, within the arrivals
    Clock::time_point at;       // when its last byte came
  };

  void Add(std::span<const std::uint8_t> bytes, Clock::time_point at);
  bool Empty() const { return m_bytes.empty(); }
  std::span<const std::uint8_t> Bytes() const { return m_bytes; }

  // The replies they are, when they are nothing but whole replies that pass the reply check (any
  // transaction id); nothing when any part is not: the line is out of step.
  std::optional<std::vector<Reply>> WholeReplies(RecordKind kind) const;
  // How many whole replies with the bytes of `reply` are among them, in a reply's place.
  std::size_t Count(const ReplyBytes& reply) const;

 private:
  std::vector<std::uint8_t> m_bytes;
  std::vector<std::pair<std::size_t, Clock::time_point>> m_parts;  // where each part ends, when
};

}  // namespace records
