/*
 * Hashes 209-byte replies and records the last time each valid reply appeared anywhere in the
 * connection's byte stream. Note() slides a window across a tail buffer so that a reply split
 * across reads is still found.
 */
#include "records/seen_replies.h"

#include <string_view>

namespace records {

std::size_t ReplyHash(const std::uint8_t* reply) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char*>(reply), kBlockReplySize});
}

std::optional<SeenReplies::Clock::time_point> SeenReplies::LastSeen(
    const std::uint8_t* reply) const {
  const auto seen = m_lastSeen.find(ReplyHash(reply));
  if (seen == m_lastSeen.end()) return std::nullopt;
  return seen->second;
}

void SeenReplies::Note(std::span<const std::uint8_t> bytes, Clock::time_point at) {
  m_tail.insert(m_tail.end(), bytes.begin(), bytes.end());
  const std::size_t end = m_tail.size();
  // Only the runs that end in the new bytes: the others were seen with the bytes before.
  const std::size_t older = end - bytes.size();
  // Only windows that end in the new bytes are checked; e.g. a 208-byte tail plus 10 new bytes
  // gives windows starting at 0 to 9.
  std::size_t from = older >= kBlockReplySize - 1 ? older - (kBlockReplySize - 1) : 0;
  for (; from + kBlockReplySize <= end; ++from) {
    const std::span<const std::uint8_t> run(m_tail.data() + from, kBlockReplySize);
    if (IsValidBlockReply(run, m_kind, false))
      m_lastSeen.insert_or_assign(ReplyHash(run.data()), at);
  }
  if (end >= kBlockReplySize) {
    // Keeps the last 208 bytes, the most a reply can hold before its final byte arrives.
    m_tail.erase(m_tail.begin(), m_tail.end() - static_cast<long>(kBlockReplySize - 1));
  }
}

}  // namespace records
