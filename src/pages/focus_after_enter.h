#pragma once

namespace ui {
class Window;
}

// Where the keyboard focus goes after Enter on a control page: off the control, on to a label
// of the page, so that no box keeps it and the page's refresh (which leaves the focused control
// alone) shows the converter's value there again. After a commit the box keeps the focus for a
// moment first; a timer of the page moves it then, so that the window goes on painting
// meanwhile. UI thread only.
class FocusAfterEnter {
 public:
  // The pause after a commit that the engineer is used to.
  static constexpr int kPauseMs = 800;

  // `timerId`: the page's timer that this uses; `labelId`: where the focus goes.
  FocusAfterEnter(int timerId, int labelId) : m_timerId(timerId), m_labelId(labelId) {}

  // The id of the page's control that has the focus; ui::kNoId when the focus is elsewhere.
  static int FocusedControl(const ui::Window& page);

  // Enter was pressed on `focusId`: the focus moves on after `pauseMs`, at once for 0. After a
  // pause it moves only if the engineer has not gone on to another control meanwhile.
  void Entered(ui::Window& page, int focusId, int pauseMs);
  // For the page's OnTimer: true when `timerId` is this one's (it has then acted).
  bool OnTimer(ui::Window& page, int timerId);

 private:
  const int m_timerId;
  const int m_labelId;
  // The control whose Enter waits for the focus to move away.
  int m_from = -1;
};
