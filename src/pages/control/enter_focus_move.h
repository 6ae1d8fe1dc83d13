#pragma once

namespace ui {
class Window;
}

// Where the keyboard focus goes after Enter on a control page: off the box, to a label of the
// page, so that no box keeps it and the page's refresh shows the converter's value there again.
// After a commit the box keeps the focus for a moment; a timer of the page then moves it, so
// that the window goes on painting meanwhile. UI thread only.
class EnterFocusMove {
 public:
  static constexpr int kDelayMs = 800;

  // `timerId`: the page's timer that this uses; `labelId`: where the focus goes.
  EnterFocusMove(int timerId, int labelId) : m_timerId(timerId), m_labelId(labelId) {}

  // The control of `wnd` that has the keyboard focus; ui::kNoId when the focus is elsewhere.
  static int FocusedControl(const ui::Window& wnd);

  void MoveNow(ui::Window& wnd) const;
  // After a commit in `box`: moves the focus on after the delay, unless the engineer has gone
  // on to another control meanwhile.
  void MoveLater(ui::Window& wnd, int box);
  // For the page's OnTimer: true when `timerId` is this one's (it has then acted).
  bool OnTimer(ui::Window& wnd, int timerId);

 private:
  const int m_timerId;
  const int m_labelId;
  int m_from = -1;  // the box whose commit waits for the move
};
