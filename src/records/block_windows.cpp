#include "records/block_windows.h"

#include <algorithm>

namespace records {

void BlockWindows::Add(const std::vector<Reply>& window) {
  if (window.empty()) return;  // proves nothing: its request went unanswered
  std::vector<ReplyBytes> distinct;
  for (const Reply& reply : window) {
    if (std::find(distinct.begin(), distinct.end(), reply.bytes) == distinct.end()) {
      distinct.push_back(reply.bytes);
    }
  }
  std::vector<ReplyBytes> shared;
  for (const ReplyBytes& candidate : m_candidates) {
    if (std::find(distinct.begin(), distinct.end(), candidate) != distinct.end()) {
      shared.push_back(candidate);
    }
  }
  if (m_windows > 0 && !shared.empty()) {
    m_candidates = std::move(shared);
    ++m_windows;
    return;
  }
  m_candidates = std::move(distinct);
  m_windows = 1;
  m_new = m_candidates.size() == 1 &&
          std::none_of(window.begin(), window.end(), [](const Reply& r) { return r.cameBefore; });
}

const ReplyBytes* BlockWindows::Answer() const {
  if (m_candidates.size() != 1 || (m_windows < 2 && !m_new)) return nullptr;
  return &m_candidates.front();
}

}  // namespace records
