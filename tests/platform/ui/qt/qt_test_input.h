#pragma once

// The engineer at the keyboard and the mouse of a Qt window off screen: keys go to whichever
// widget has the keyboard focus at that moment, as on a screen, so a control that moves the focus
// on is followed by the next key.

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QMessageBox>
#include <QScrollArea>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>
#include <ostream>

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace qt_test {

using namespace std::chrono_literals;

// Runs the UI thread's event loop until `done()` holds or `timeout` passes.
inline bool Pump(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Shows a top window and waits until it is the active window (it then takes keys).
inline bool ShowActive(QWidget* window) {
  window->show();
  window->activateWindow();
  return Pump([&] { return window->isActiveWindow(); });
}

// Types `text` one key after the other into the focused widget.
inline void Type(const QString& text) {
  for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

inline void Press(QKeySequence::StandardKey standard) {
  QTest::keySequence(QApplication::focusWidget(), QKeySequence(standard));
}

// A left click in the middle of `widget`.
inline void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A left click at `at` (in `widget`'s coordinates) that comes from the window system to its
// window: the toolkit gives it to the widget it finds there, and on to that widget's parents while
// none takes it; a window blocked by a modal one is not reached (a click sent to the widget itself
// is not stopped by it).
inline void ClickThroughWindow(QWidget* widget, QPoint at) {
  QWidget* window = widget->window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    widget->mapTo(window, at));
}

// The same in the middle of `widget`.
inline void ClickThroughWindow(QWidget* widget) {
  ClickThroughWindow(widget, widget->rect().center());
}

// Notches of the mouse wheel over the middle of `widget` (negative ones turn it towards the
// engineer: down the page, on to the next item), as the window system sends them: to the
// widget's window, which gives the wheel to the widget under the pointer, and the toolkit offers
// it on to each parent while none takes it.
inline void Wheel(QWidget* widget, int notches) {
  QWidget* window = widget->window();
  const QPointF at = widget->mapTo(window, QPointF(widget->rect().center()));
  QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(),
                    QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // What comes from the window system, as the toolkit's own test events for widgets do.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(window->windowHandle(), &wheel);
}

// Scrolls `area` as little as it takes for all of `widget` in it to be seen (the area's own
// look at a widget sees no more of an editable combo box than its text cursor).
inline void ScrollIntoView(QScrollArea* area, QWidget* widget) {
  const QRect place(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
  area->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 1,
                      place.height() / 2 + 1);
}

// The message box shown now, if any.
inline QMessageBox* VisibleBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

// Answers, from the event loop, every box that comes up until it is destroyed: for a box that a
// handler shows on the UI thread, where the test's own code waits for the handler to return.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
      if (QMessageBox* box = VisibleBox(); box != nullptr && box->button(button) != nullptr) {
        m_texts << box->text();
        box->button(button)->click();
      }
    });
    m_timer.start(10);
  }
  QStringList Texts() const { return m_texts; }

 private:
  QTimer m_timer;
  QStringList m_texts;
};

}  // namespace qt_test
