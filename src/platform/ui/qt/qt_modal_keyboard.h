#pragma once

#include <QObject>

class QWindow;

namespace ui {

// A modal window (a message box, a dialog) keeps the keyboard while it is up. Some window
// managers hand the keyboard to the window underneath when the engineer clicks on it, although
// that window takes no input while the modal one blocks it: Enter and Esc would then be lost, and
// only a click on the box would close it. The modal window takes the keyboard straight back, as
// it does on the desktops where a click on the blocked window brings the box forward.
class QtModalKeyboard : public QObject {
 public:
  // Installs itself as an event filter of the application, which must exist.
  explicit QtModalKeyboard(QObject* parent);
  ~QtModalKeyboard() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnFocusWindowChanged(QWindow* now);
};

}  // namespace ui
