#include "platform/ui/qt/qt_modal_keyboard.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace ui {

namespace {

// Set on a window while a modal window blocks it: the toolkit tells it so, and keeps the state
// to itself.
constexpr char kBlocked[] = "tolvane.blockedByModal";

bool IsBlocked(const QWindow* window) {
  return window != nullptr && window->property(kBlocked).toBool();
}

}  // namespace

QtModalKeyboard::QtModalKeyboard(QObject* parent) : QObject(parent) {
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
          [this](QWindow* now) { OnFocusWindowChanged(now); });
  qGuiApp->installEventFilter(this);
}

QtModalKeyboard::~QtModalKeyboard() {
  if (qGuiApp != nullptr) qGuiApp->removeEventFilter(this);
}

bool QtModalKeyboard::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::WindowBlocked || type == QEvent::WindowUnblocked) {
    if (auto* window = qobject_cast<QWindow*>(watched)) {
      window->setProperty(kBlocked, type == QEvent::WindowBlocked);
    }
  }
  return false;
}

void QtModalKeyboard::OnFocusWindowChanged(QWindow* now) {
  if (!IsBlocked(now)) return;
  // Taken back once the window system has finished handing the keyboard over, and only if it is
  // still with a blocked window: the engineer may have gone on to another program meanwhile.
  QMetaObject::invokeMethod(
      this,
      [] {
        QWindow* modal = QGuiApplication::modalWindow();
        if (modal == nullptr || !IsBlocked(QGuiApplication::focusWindow())) return;
        modal->raise();
        modal->requestActivate();
      },
      Qt::QueuedConnection);
}

}  // namespace ui
