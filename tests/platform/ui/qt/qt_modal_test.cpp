// A top window modal to the main window on the Qt backend: over its owner, which takes no input
// while it is shown.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QWindow>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using qt_test::Pump;

// The box has one static and an OK button with id 1 marked as the default button, so an Enter in
// the box reaches its handler as command 1.
DialogTemplate BoxTemplate() {
  DialogTemplate t;
  t.id = 100;
  t.width = 190;
  t.height = 62;
  t.caption = "About";
  t.controls = {Control(kNoId, ControlKind::Static, {14, 12, 166, 8}, "Version 0.1"),
                Control(1, ControlKind::Button, {130, 41, 50, 14}, "OK", style::DefaultButton)};
  return t;
}

// DialogPair supplies the backend, the main window and the page in it; boxHandler keeps the box's
// events apart from the page's.
class QtModalTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  static QWidget* Root(Window& window) { return static_cast<QtWindow&>(window).Widget(); }
  // Counts commands from id 1001, the page's Start button, so any click that got through to it
  // shows up here.
  std::size_t StartClicks() {
    std::size_t n = 0;
    for (const auto& e : pageHandler.Events()) n += e.what == "command" && e.id == 1001;
    return n;
  }

  ui_test::RecordingHandler boxHandler;
};

TEST_F(QtModalTest, TheMainWindowTakesNoInputWhileTheBoxIsShown) {
  ASSERT_TRUE(qt_test::ShowActive(Root(*main)));
  // The owner passed is the page, a child window; ModalOwner reports the page, while the Qt parent
  // checked below is the main window's top widget.
  auto box = backend.CreateModal(BoxTemplate(), boxHandler, *page);
  EXPECT_EQ(box->ModalOwner(), page.get());
  QWidget* boxRoot = Root(*box);
  EXPECT_FALSE(boxRoot->isVisible());  // until shown
  EXPECT_TRUE(boxRoot->isWindow());
  EXPECT_EQ(boxRoot->parentWidget(), Root(*main));  // the owner's top window
  EXPECT_EQ(boxRoot->windowModality(), Qt::WindowModal);

  box->ShowWindow(true);
  ASSERT_TRUE(Pump([&] { return boxRoot->isVisible(); }));
  EXPECT_EQ(QGuiApplication::modalWindow(), boxRoot->windowHandle());
  auto* start = static_cast<QPushButton*>(static_cast<QtWindow&>(*page).ControlWidget(1001));
  // The click goes to the main window's handle rather than to the button, so the toolkit's
  // blocking of a window under a modal one applies.
  qt_test::ClickThroughWindow(start);
  // The condition never holds, so this only runs the event loop for 50 ms, giving a stray click
  // time to arrive before the count.
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(StartClicks(), 0u);

  box->ShowWindow(false);
  ASSERT_TRUE(Pump([&] { return !boxRoot->isVisible(); }));
  EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
  // The main window is made active again before the second click, which must now reach Start.
  ASSERT_TRUE(qt_test::ShowActive(Root(*main)));
  qt_test::ClickThroughWindow(start);
  EXPECT_EQ(StartClicks(), 1u);
}

TEST_F(QtModalTest, TheWindowTakesTheKeyboardBackWhenItsOwnerIsHandedIt) {
  ASSERT_TRUE(qt_test::ShowActive(Root(*main)));
  auto box = backend.CreateModal(BoxTemplate(), boxHandler, *page);
  box->ShowWindow(true);
  ASSERT_TRUE(Pump([&] { return Root(*box)->isVisible(); }));
  QWindow* boxWindow = Root(*box)->windowHandle();
  // The box must hold the keyboard before the owner is activated, or the hand-back checked below
  // would show nothing.
  ASSERT_TRUE(Pump([&] { return QGuiApplication::focusWindow() == boxWindow; }));

  // As a window manager may after a click on the owner.
  QWindow* owner = Root(*main)->windowHandle();
  bool handedOver = false;
  // The connection lives as long as context, which is declared after handedOver and owner and so
  // is destroyed before them.
  QObject context;
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &context,
                   [&](QWindow* now) { handedOver = handedOver || now == owner; });
  owner->requestActivate();
  ASSERT_TRUE(Pump([&] { return handedOver; }));

  EXPECT_TRUE(
      Pump([&] { return QGuiApplication::focusWindow() == boxWindow; }, std::chrono::seconds(3)));
  // The key goes to whichever window has the focus now, which the check above expects to be the
  // box.
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
  // Enter presses the window's default button.
  EXPECT_TRUE(Pump(
      [&] {
        for (const auto& e : boxHandler.Events()) {
          if (e.what == "command" && e.id == 1) return true;
        }
        return false;
      },
      std::chrono::seconds(3)));
}

}  // namespace
