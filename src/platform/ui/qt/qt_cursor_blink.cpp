/*
 * Restores the desktop's flash time and restarts the single-shot idle timer on each key press,
 * mouse press, wheel or input-method event the application sees; when the timer runs out without
 * one, the flash time is set to 0, and the destructor puts the desktop's value back.
 */
#include "platform/ui/qt/qt_cursor_blink.h"

#include <QApplication>
#include <QEvent>

namespace ui {

QtCursorBlinkLimit::QtCursorBlinkLimit(std::chrono::milliseconds idle, QObject* parent)
    : QObject(parent), m_flashTime(QApplication::cursorFlashTime()) {
  m_idle.setSingleShot(true);
  m_idle.setInterval(idle);
  // A flash time of 0 shows the cursor without blinking.
  connect(&m_idle, &QTimer::timeout, this, [] { QApplication::setCursorFlashTime(0); });
  m_idle.start();
  qApp->installEventFilter(this);
}

QtCursorBlinkLimit::~QtCursorBlinkLimit() {
  if (qApp != nullptr) {
    qApp->removeEventFilter(this);
    QApplication::setCursorFlashTime(m_flashTime);
  }
}

bool QtCursorBlinkLimit::eventFilter(QObject* /*watched*/, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
      if (QApplication::cursorFlashTime() != m_flashTime) {
        QApplication::setCursorFlashTime(m_flashTime);
      }
      m_idle.start();
      break;
    default:
      break;
  }
  // Returns false, so every event still reaches its target.
  return false;
}

}  // namespace ui
