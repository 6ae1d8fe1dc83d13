// Every message box and dialog over the real window (Qt, off screen) is modal to it and takes
// the keyboard as it comes up: Enter and Esc close it, and no key reaches the window underneath
// while it is open. Keys come as the window system sends them: to the window that has the
// focus, or (as a window manager may) to the main window itself. Against a simulated converter.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <ostream>
#include <string>

#include "main_dialog_qt_fixture.h"
#include "res/regulation_page_template.h"

namespace app_qt_test {
namespace {

namespace rp = res::regulation_page;

// A key as the window system sends it to `window`: dropped while a modal window blocks it.
void PressIn(QWindow* window, int key) {
  QTest::keyClick(window, static_cast<Qt::Key>(key));
}

// Watches, from the event loop, for the boxes and dialogs that come up over `main` (the test's
// own code may sit in the handler that shows one). For the first one it notes whether it takes
// the keyboard, then sends the keys "7" and Enter to the main window underneath, then the
// closing key where the focus is. A box that the key leaves open, and any further box, are
// closed by the watcher itself a while later, so that a fault ends the test rather than hangs
// it.
class BoxWatcher {
 public:
  BoxWatcher(QWidget* main, int closingKey) : m_main(main) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, closingKey] { Tick(closingKey); });
    m_timer.start(10);
  }

  // The first box or dialog has come and gone.
  bool Done() const { return m_closed; }
  int Seen() const { return static_cast<int>(m_seen.size()); }
  bool HeldTheKeyboard() const { return m_heldTheKeyboard; }
  bool ClosedByTheKey() const { return m_closedByTheKey; }

 private:
  using Clock = std::chrono::steady_clock;

  static bool IsOpen(const QPointer<QWidget>& w) { return !w.isNull() && w->isVisible(); }

  void Tick(int closingKey) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == m_main || !w->isVisible() || w->windowType() == Qt::Popup ||
          std::find(m_seen.begin(), m_seen.end(), w) != m_seen.end()) {
        continue;
      }
      m_seen.push_back(w);
      if (m_seen.size() == 1) {
        m_first = w;
        m_firstAt = Clock::now();
      }
    }
    if (m_seen.empty()) return;
    const auto since = Clock::now() - m_firstAt;
    // The window system hands the keyboard over a moment after the box shows.
    if (!m_underneathSent && IsOpen(m_first)) {
      m_heldTheKeyboard = QApplication::activeWindow() == m_first &&
                          m_first->isAncestorOf(QApplication::focusWidget());
    }
    if (!m_underneathSent && (m_heldTheKeyboard || since > std::chrono::seconds(2))) {
      m_underneathSent = true;
      m_underneathAt = Clock::now();
      // Keys meant for the window underneath, each from the loop (one may open a box).
      QWindow* underneath = m_main->windowHandle();
      for (const int key : {Qt::Key_7, Qt::Key_Return}) {
        QTimer::singleShot(0, [underneath, key] { PressIn(underneath, key); });
      }
    }
    if (m_underneathSent && !m_closingSent &&
        Clock::now() - m_underneathAt > std::chrono::milliseconds(300)) {
      m_closingSent = true;
      QTimer::singleShot(0, [closingKey] { PressIn(QGuiApplication::focusWindow(), closingKey); });
    }
    if (!m_closed && !IsOpen(m_first)) {
      m_closed = true;
      m_closedByTheKey = m_closingSent && !m_rescued;
    }
    if (since > std::chrono::seconds(6)) {
      for (QPointer<QWidget>& w : m_seen) {
        if (!IsOpen(w)) continue;
        m_rescued = true;
        if (auto* box = qobject_cast<QMessageBox*>(w.data())) {
          box->done(0);
        } else {
          w->close();
        }
      }
    }
  }

  QWidget* m_main;
  QTimer m_timer;
  std::vector<QPointer<QWidget>> m_seen;
  QPointer<QWidget> m_first;
  Clock::time_point m_firstAt;
  bool m_heldTheKeyboard = false;
  bool m_underneathSent = false;
  Clock::time_point m_underneathAt;
  bool m_closingSent = false;
  bool m_closed = false;
  bool m_closedByTheKey = false;
  bool m_rescued = false;
};

enum class Box { FailedToOpenCom, About, WriteTimeout };

struct BoxCase {
  const char* name;
  Box box;
  int closingKey;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
  *os << c.name;
}

class BoxKeysTest : public QtMainDialogTest, public ::testing::WithParamInterface<BoxCase> {
 protected:
  // Gives `w` the keyboard focus and waits until it has it.
  void Focus(QWidget* w) {
    w->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == w; }));
  }
};

TEST_P(BoxKeysTest, TheBoxTakesTheKeyboardClosesOnItsKeyAndNoKeyGoesUnderneath) {
  const BoxCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  QWidget* mainRoot = Root(*main);
  BoxWatcher watcher(mainRoot, c.closingKey);
  // What has the focus in the main window meanwhile: a key that reaches it shows.
  QLineEdit* underneath = nullptr;
  switch (c.box) {
    case Box::FailedToOpenCom: {
      auto* combo = Widget<QComboBox>(*main, md::kComPort);
      qt_test::Click(combo);
      qt_test::Press(Qt::Key_A, Qt::ControlModifier);
      qt_test::Type("/dev/tolvane-no-such-port");
      // Enter on the COM button presses it; the handler waits in its box.
      ASSERT_NO_FATAL_FAILURE(Focus(Widget(*main, md::kComButton)));
      PressIn(QGuiApplication::focusWindow(), Qt::Key_Return);
      break;
    }
    case Box::About:
      // In the converter's address, where Enter would connect.
      underneath = Widget(*main, md::kAddress)->findChildren<QLineEdit*>().front();
      ASSERT_NO_FATAL_FAILURE(Focus(underneath));
      // The entry of the window's context menu.
      mainRoot->actions().front()->trigger();
      break;
    case Box::WriteTimeout:
      converter.Faults().SetForRegister(650, sim::Fault::Silent());
      main->SetAddress(md::kAddress, 0x7F000001);
      qt_test::Click(Widget(*main, md::kTcpButton));
      ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
      ClickTab(2);
      ASSERT_TRUE(
          WaitFor([&] { return Widget(dlg->m_regulation.Wnd(), rp::kStart)->isEnabled(); }));
      qt_test::Click(Widget(dlg->m_regulation.Wnd(), rp::kStart));
      // The engineer goes on in the active power's edit while the write waits for its answer.
      underneath = Widget<QLineEdit>(dlg->m_regulation.Wnd(), rp::kActivePower);
      ASSERT_NO_FATAL_FAILURE(Focus(underneath));
      break;
  }
  const QString before = underneath != nullptr ? underneath->text() : QString();
  ASSERT_TRUE(WaitFor([&] { return watcher.Done(); }, 15s));
  EXPECT_EQ(watcher.Seen(), 1);
  EXPECT_TRUE(watcher.HeldTheKeyboard());
  EXPECT_TRUE(watcher.ClosedByTheKey());
  if (underneath != nullptr) {
    EXPECT_EQ(underneath->text(), before);
  }
  // The window has the keyboard back.
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == mainRoot; }));
  // Nothing was connected, opened or queued behind the box.
  EXPECT_EQ(dlg->m_tcpConnected.load(), c.box == Box::WriteTimeout ? 1 : 0);
  EXPECT_EQ(dlg->m_comOpen.load(), 0);
  EXPECT_FALSE(WaitFor(
      [&] {
        for (const auto& w : Writes()) {
          if (w.first != 650) return true;
        }
        return false;
      },
      500ms));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxKeysTest,
    ::testing::Values(BoxCase{"FailedToOpenComClosedByEnter", Box::FailedToOpenCom, Qt::Key_Return},
                      BoxCase{"FailedToOpenComClosedByEsc", Box::FailedToOpenCom, Qt::Key_Escape},
                      BoxCase{"AboutClosedByEnter", Box::About, Qt::Key_Return},
                      BoxCase{"AboutClosedByEsc", Box::About, Qt::Key_Escape},
                      BoxCase{"WriteTimeoutClosedByEnter", Box::WriteTimeout, Qt::Key_Return},
                      BoxCase{"WriteTimeoutClosedByEsc", Box::WriteTimeout, Qt::Key_Escape}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_qt_test
