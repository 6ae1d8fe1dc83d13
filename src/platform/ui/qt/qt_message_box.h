#pragma once

#include <QMessageBox>

class QFont;
class QString;

namespace ui {

// A message box as wide as its title bar needs to show the caption whole beside the frame's
// buttons. The toolkit sizes a box for its text and leaves the title little more than the
// caption's own width, so that a window manager that draws an icon and three buttons beside it
// shows a short box's caption as "...".
class QtMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

  // The font that title bars are drawn in, as far as the toolkit knows it.
  static QFont TitleFont();
  // The width that a title bar needs for `caption` and the frame's buttons beside it.
  static int TitleBarWidth(const QString& caption);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The toolkit fixes the box's size each time it lays the box out; this widens it after that.
  void MakeRoomForTitle();
};

}  // namespace ui
