// A message box on the Qt backend, off screen: it keeps the keyboard while it is up, also when a
// window manager answers a click on the window that the box blocks by handing that window the
// keyboard, and it is wide enough for a title bar to show its caption whole.

#include "platform/ui/qt/qt_message_box.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using qt_test::Pump;

class QtMessageBoxTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  void TearDown() override { Dismiss(); }

  QWidget* MainRoot() { return static_cast<QtWindow&>(*main).Widget(); }

  // A box from a worker, as the pages show theirs, over the active main window; null when none
  // came up.
  QMessageBox* Show(const std::string& text, const std::string& caption, Buttons buttons) {
    if (!qt_test::ShowActive(MainRoot())) return nullptr;
    m_answered = false;
    m_worker = std::thread([this, text, caption, buttons] {
      m_answer = page->MessageBox(text, caption, buttons);
      m_answered = true;
    });
    if (!Pump([] { return qt_test::VisibleBox() != nullptr; })) return nullptr;
    return qt_test::VisibleBox();
  }

  // Closes the box if it is still up, and lets its worker end.
  void Dismiss() {
    if (QMessageBox* box = qt_test::VisibleBox()) box->done(0);
    if (m_worker.joinable()) m_worker.join();
  }

  bool Answered() const { return m_answered.load(); }
  Answer TheAnswer() const { return m_answer.load(); }

 private:
  std::thread m_worker;
  std::atomic<Answer> m_answer{Answer::Ok};
  std::atomic<bool> m_answered{false};
};

struct KeyCase {
  const char* name;
  Buttons buttons;
  Qt::Key key;
  Answer answer;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class QtBoxKeyTest : public QtMessageBoxTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(QtBoxKeyTest, AClickOnTheBlockedWindowLeavesTheKeyWithTheBox) {
  const KeyCase& c = GetParam();
  QMessageBox* box = Show("Failed to connect to the target host!", "Error", c.buttons);
  ASSERT_NE(box, nullptr);
  QWindow* boxWindow = box->windowHandle();
  ASSERT_TRUE(Pump([&] { return QGuiApplication::focusWindow() == boxWindow; }));

  // The engineer clicks on the window underneath, and the window manager hands that window the
  // keyboard, as some do although the box blocks it.
  QWindow* underneath = MainRoot()->windowHandle();
  bool handedOver = false;
  QObject context;
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &context,
                   [&](QWindow* now) { handedOver = handedOver || now == underneath; });
  qt_test::ClickThroughWindow(static_cast<QtWindow&>(*page).ControlWidget(1001));
  underneath->requestActivate();
  ASSERT_TRUE(Pump([&] { return handedOver; }));

  // The key goes where the window system has the keyboard.
  EXPECT_TRUE(Pump([&] { return QGuiApplication::focusWindow() == boxWindow; }, 3s));
  QTest::keyClick(QGuiApplication::focusWindow(), c.key);
  ASSERT_TRUE(Pump([&] { return Answered(); }, 3s)) << "the box is still up";
  EXPECT_EQ(TheAnswer(), c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtBoxKeyTest,
    ::testing::Values(KeyCase{"EnterOnOk", Buttons::Ok, Qt::Key_Return, Answer::Ok},
                      KeyCase{"EscOnOk", Buttons::Ok, Qt::Key_Escape, Answer::Ok},
                      KeyCase{"EnterOnOkCancel", Buttons::OkCancel, Qt::Key_Return, Answer::Ok},
                      KeyCase{"EscOnOkCancel", Buttons::OkCancel, Qt::Key_Escape, Answer::Cancel}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(QtMessageBoxTest, TheBoxIsWideEnoughForATitleBarToShowItsCaptionWhole) {
  struct Case {
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"Tolvane", "参数下设成功"},
      {"Error", "error"},
      {"Tolvane PCS Service Tool V0.1", "OK"},
      {"Tolvane", "Communication busy, try again later！"},
  };
  const QFontMetrics title(QtMessageBox::TitleFont());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    QMessageBox* box = Show(c.text, c.caption, Buttons::Ok);
    ASSERT_NE(box, nullptr);
    // Beside the caption, an icon and three buttons, each a square about as high as a title bar.
    const int bar = title.height() + 4;
    EXPECT_GE(QtMessageBox::TitleBarWidth(c.caption), title.horizontalAdvance(c.caption) + 4 * bar);
    // The toolkit's own sizing of the box, after its text, leaves it so.
    EXPECT_GE(box->width(), QtMessageBox::TitleBarWidth(c.caption)) << box->width();
    Dismiss();
  }
}

}  // namespace
