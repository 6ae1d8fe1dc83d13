#pragma once

#include <atomic>
#include <mutex>

#include "platform/ui/window.h"

// What a control page shows of the converter lasts no longer than the link that brought it.
// The page's refresh notes the generation before each read and shows what it read only through
// Show, which does nothing once the link has ended since; the end (UI thread) empties the
// controls through End. Both run under one lock, so a value read before the end is never written
// over the emptied controls, whichever thread comes second.
class LinkReadGuard {
 public:
  // Taken before a read.
  unsigned Generation() const { return m_generation.load(); }

  // Runs `show` unless the link has ended since `generation` was taken; false when it has.
  template <typename ShowFn>
  bool Show(unsigned generation, ShowFn&& show) {
    std::lock_guard lock(m_mutex);
    if (generation != m_generation.load()) return false;
    show();
    return true;
  }

  // The link has ended: a read taken before is not shown, and `empty` lets go of what the page
  // shows.
  template <typename EmptyFn>
  void End(EmptyFn&& empty) {
    std::lock_guard lock(m_mutex);
    m_generation.fetch_add(1);
    empty();
  }

 private:
  std::mutex m_mutex;
  std::atomic<unsigned> m_generation{0};
};

// Shows nothing of the converter in control `id`: an edit is emptied, a combo box left without a
// selection (never a 0 or an item that the converter did not report).
inline void EmptyReadControl(ui::Window& wnd, int id, bool isCombo) {
  if (isCombo) {
    wnd.ComboSetSel(id, -1);
  } else {
    wnd.SetText(id, "");
  }
}
