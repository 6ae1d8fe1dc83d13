/*
 * Keeps the line's bytes in one buffer, with the end offset and time of each added part. It splits
 * them into fixed-size replies, and each reply gets the time of the part that completed it.
 */
#include "records/arrivals.h"

#include <algorithm>

namespace records {

void Arrivals::Add(std::span<const std::uint8_t> bytes, Clock::time_point at) {
  if (bytes.empty()) return;
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  m_parts.emplace_back(m_bytes.size(), at);
}

std::optional<std::vector<Arrivals::Reply>> Arrivals::WholeReplies(RecordKind kind) const {
  if (m_bytes.size() % kBlockReplySize != 0) return std::nullopt;
  std::vector<Reply> replies;
  auto part = m_parts.begin();
  for (std::size_t offset = 0; offset < m_bytes.size(); offset += kBlockReplySize) {
    const std::span<const std::uint8_t> reply(m_bytes.data() + offset, kBlockReplySize);
    if (!IsValidBlockReply(reply, kind, false)) return std::nullopt;
    const std::size_t end = offset + kBlockReplySize;
    while (part->first < end) ++part;
    replies.push_back({reply.data(), part->second});
  }
  return replies;
}

std::size_t Arrivals::Count(const ReplyBytes& reply) const {
  std::size_t count = 0;
  for (std::size_t offset = 0; offset + kBlockReplySize <= m_bytes.size();
       offset += kBlockReplySize) {
    count += std::equal(reply.begin(), reply.end(), m_bytes.begin() + static_cast<long>(offset));
  }
  return count;
}

}  // namespace records
