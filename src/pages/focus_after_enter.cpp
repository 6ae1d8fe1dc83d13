#include "pages/focus_after_enter.h"

#include <utility>

#include "platform/ui/window.h"

int FocusAfterEnter::FocusedControl(const ui::Window& page) {
  const ui::FocusInfo focus = page.GetBackend().Focus();
  return focus.valid && focus.window == &page ? focus.id : ui::kNoId;
}

void FocusAfterEnter::Entered(ui::Window& page, int focusId, int pauseMs) {
  if (pauseMs <= 0) {
    page.SetFocus(m_labelId);
    return;
  }
  m_from = focusId;
  page.SetTimer(m_timerId, pauseMs);
}

bool FocusAfterEnter::OnTimer(ui::Window& page, int timerId) {
  if (timerId != m_timerId) return false;
  page.KillTimer(m_timerId);
  const int from = std::exchange(m_from, ui::kNoId);
  // Where the engineer has gone on to another control meanwhile, the focus stays there: the
  // move would only take it away from what they are doing now.
  if (from != ui::kNoId && FocusedControl(page) == from) page.SetFocus(m_labelId);
  return true;
}
