/*
 * Narrows a block's candidate replies window by window. Each window keeps only the candidates it
 * contains, and a window that keeps none restarts from its own distinct replies.
 */
#include "records/block_windows.h"

#include <algorithm>

namespace records {

void BlockWindows::Add(const std::vector<Reply>& window) {
  if (window.empty()) return;  // proves nothing: its request went unanswered
  const auto in = [](const auto& replies, const ReplyBytes& bytes) {
    return std::any_of(replies.begin(), replies.end(), [&](const auto& r) { return r == bytes; });
  };
  std::vector<ReplyBytes> distinct;
  for (const Reply& reply : window) {
    if (!in(distinct, reply.bytes)) distinct.push_back(reply.bytes);
  }
  std::erase_if(m_candidates, [&](const ReplyBytes& c) { return !in(distinct, c); });
  // Candidates survived, so this window extends the run; when none are left, or on the first
  // window, the count restarts.
  if (m_windows > 0 && !m_candidates.empty()) {
    ++m_windows;
    return;
  }
  m_candidates = std::move(distinct);
  m_windows = 1;
  // One window alone is trusted only when it holds one distinct reply and none of it came before.
  m_new = m_candidates.size() == 1 &&
          std::none_of(window.begin(), window.end(), [](const Reply& r) { return r.cameBefore; });
}

const ReplyBytes* BlockWindows::Answer() const {
  if (m_candidates.size() != 1 || (m_windows < 2 && !m_new)) return nullptr;
  return &m_candidates.front();
}

}  // namespace records
