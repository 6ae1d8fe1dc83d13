#pragma once

namespace ui {
class Window;
}

// Where the keyboard focus goes after Enter on a control page: on to a label of the page, so
// that the edit the engineer committed is released to the page's refresh (which leaves the
// focused control alone). After a commit the edit keeps the focus for a moment first; a timer of
// the page moves it then, so that the window goes on painting meanwhile. UI thread only.
class FocusAfterEnter {
 public:
  FocusAfterEnter(int timerId, int labelId) : m_timerId(timerId), m_labelId(labelId) {}

  // The id of the page's control that has the focus; ui::kNoId when the focus is elsewhere.
  static int FocusedControl(const ui::Window& page);

  // Enter was pressed on `focusId`: the focus moves on after `pauseMs`, at once for 0.
  void Entered(ui::Window& page, int focusId, int pauseMs);
  // The page's timer `timerId` ticked; false when it is not this one's.
  bool OnTimer(ui::Window& page, int timerId);

 private:
  const int m_timerId;
  const int m_labelId;
  // The control whose Enter waits for the focus to move away.
  int m_from = -1;
};
