#pragma once

#include <vector>

#include "records/record_block.h"

namespace records {

// Which reply answers one block, from its windows: the block replies that came between a request
// for the block and the answer to a barrier read sent after it. The converter answers in order,
// so an answered request has its answer in its window; what else comes there (copies of earlier
// replies, odd frames) differs from window to window. The answer is the one reply found in every
// window; one window is enough when it holds one reply whose bytes had not come before it (a lost
// request's window holds only what came besides, and copies are of bytes that came before). A
// window that shares nothing with those before starts the count again (the block was written anew).
class BlockWindows {
 public:
  // One window's replies that pass the block's check, each with whether its bytes had come in
  // the download before the window opened.
  struct Reply {
    ReplyBytes bytes;
    bool cameBefore = false;
  };
  void Add(const std::vector<Reply>& window);

  // The block's answer, once the windows prove it.
  const ReplyBytes* Answer() const;
  // More than one reply in each of two windows: what keeps coming should pass before the next.
  bool Crowded() const { return m_windows >= 2 && m_candidates.size() > 1; }

 private:
  std::vector<ReplyBytes> m_candidates;  // in every window since the count began
  int m_windows = 0;
  bool m_new = false;  // the first window's one reply had not come before it
};

}  // namespace records
