#include "pages/control/enter_focus_move.h"

#include <utility>

#include "platform/ui/window.h"

int EnterFocusMove::FocusedControl(const ui::Window& wnd) {
  const ui::FocusInfo focus = wnd.GetBackend().Focus();
  return focus.valid && focus.window == &wnd ? focus.id : ui::kNoId;
}

void EnterFocusMove::MoveNow(ui::Window& wnd) const {
  wnd.SetFocus(m_labelId);
}

void EnterFocusMove::MoveLater(ui::Window& wnd, int box) {
  m_from = box;
  wnd.SetTimer(m_timerId, kDelayMs);
}

bool EnterFocusMove::OnTimer(ui::Window& wnd, int timerId) {
  if (timerId != m_timerId) return false;
  wnd.KillTimer(m_timerId);
  const int from = std::exchange(m_from, ui::kNoId);
  // Where the engineer has gone on to another control meanwhile, the focus stays there: the
  // move would only take it away from what they are doing now.
  if (from != ui::kNoId && FocusedControl(wnd) == from) MoveNow(wnd);
  return true;
}
