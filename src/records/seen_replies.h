#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"

namespace records {

// The bytes of a reply, as the reader compares replies.
std::size_t ReplyHash(const std::uint8_t* reply);

// Every reply that has come during one download, by its bytes, and when it came last. A copy is a
// byte-for-byte copy of a reply that came before it, so that a reply seen nowhere here is no copy.
//
// It is told every byte read from the connection, in order, and takes as seen every run of 209 of
// them that passes the reply check (any transaction id), not only the replies where the reader
// expects them: a reply that came behind noise, or was taken in two parts, is known as well when
// its copy comes.
class SeenReplies {
 public:
  using Clock = BlockLink::Clock;

  explicit SeenReplies(RecordKind kind) : m_kind(kind) {}

  // When bytes equal to `reply` (209 bytes) came last, if they came at all.
  std::optional<Clock::time_point> LastSeen(const std::uint8_t* reply) const;
  // Bytes read from the connection, which came at `at`.
  void Note(std::span<const std::uint8_t> bytes, Clock::time_point at);
  // A new connection: nothing of the old one's stream runs on into it.
  void NewConnection() { m_tail.clear(); }

 private:
  RecordKind m_kind;
  std::unordered_map<std::size_t, Clock::time_point> m_lastSeen;
  // The end of the connection's stream, for a reply that runs on into the next bytes.
  std::vector<std::uint8_t> m_tail;
};

}  // namespace records
