#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace ui {

// Stops the text cursor's blinking after a while without input from the engineer, and starts it
// again with the next key or click, as the desktops do: a tool left connected to a converter for
// hours would otherwise repaint the focused field twice a second, about half of what its
// user-interface thread does while it shows the converter's data.
class QtCursorBlinkLimit : public QObject {
 public:
  // Installs itself as an event filter of the application, which must exist.
  QtCursorBlinkLimit(std::chrono::milliseconds idle, QObject* parent);
  ~QtCursorBlinkLimit() override;

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_flashTime;  // the desktop's own
  QTimer m_idle;
};

}  // namespace ui
