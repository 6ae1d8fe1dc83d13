// The text cursor stops blinking when the engineer leaves the program alone, and blinks again
// with the next key: off screen (QT_QPA_PLATFORM=offscreen), counting the blink's own timer.

#include "platform/ui/qt/qt_cursor_blink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

int g_argc = 1;
char g_name[] = "qt_cursor_blink_test";
char* g_argv[] = {g_name, nullptr};

void Pump(std::chrono::milliseconds time) {
  QEventLoop loop;
  QTimer::singleShot(time, &loop, &QEventLoop::quit);
  loop.exec();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(5ms);
  }
  return true;
}

// Counts the timer events of an edit's own helpers: its cursor's blink.
class BlinkCounter : public QObject {
 public:
  explicit BlinkCounter(QWidget* edit) : m_edit(edit) { qApp->installEventFilter(this); }
  ~BlinkCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && watched->parent() == m_edit) ++ticks;
    return false;
  }
  int ticks = 0;

 private:
  QWidget* m_edit;
};

class QtCursorBlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QApplication::instance() == nullptr) {
      m_app = std::make_unique<QApplication>(g_argc, g_argv);
    }
    QApplication::setCursorFlashTime(kDesktopFlashMs);
    m_edit = std::make_unique<QLineEdit>();
    m_edit->show();
    m_edit->activateWindow();
    m_edit->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return m_edit->hasFocus(); }, 2s));
  }
  void TearDown() override { m_edit.reset(); }

  static constexpr int kDesktopFlashMs = 400;  // a toggle every 200 ms
  std::unique_ptr<QApplication> m_app;
  std::unique_ptr<QLineEdit> m_edit;
};

TEST_F(QtCursorBlinkTest, BlinkingStopsAfterTheIdleTimeAndStartsAgainWithAKey) {
  BlinkCounter blink(m_edit.get());
  {
    ui::QtCursorBlinkLimit limit(1000ms, nullptr);
    Pump(500ms);
    EXPECT_GT(blink.ticks, 0);
    EXPECT_EQ(QApplication::cursorFlashTime(), kDesktopFlashMs);

    ASSERT_TRUE(PumpUntil([] { return QApplication::cursorFlashTime() == 0; }, 2s));
    blink.ticks = 0;
    Pump(600ms);
    EXPECT_EQ(blink.ticks, 0);

    QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QApplication::sendEvent(m_edit.get(), &press);
    EXPECT_EQ(QApplication::cursorFlashTime(), kDesktopFlashMs);
    Pump(500ms);
    EXPECT_GT(blink.ticks, 0);
    // The key counts as input: the idle time starts again from it.
    EXPECT_EQ(QApplication::cursorFlashTime(), kDesktopFlashMs);
    ASSERT_TRUE(PumpUntil([] { return QApplication::cursorFlashTime() == 0; }, 2s));
  }
  // Gone, it leaves the desktop's blinking as it found it.
  EXPECT_EQ(QApplication::cursorFlashTime(), kDesktopFlashMs);
}

}  // namespace
