// The settings page on the Qt backend, off screen (QT_QPA_PLATFORM=offscreen): what the page
// changes from its own threads, and a repaint it asks for, reach the widgets without anything
// else happening.

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "pages/settings/setting_controls.h"
#include "pages/settings/setting_page.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "res/main_dialog_template.h"
#include "res/setting_page_template.h"

namespace {

using namespace std::chrono_literals;
namespace sc = setting_controls;
namespace sp = res::setting_page;

using qt_test::Pump;

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
  ~PaintCounter() override { m_widget->removeEventFilter(this); }
  PaintCounter(const PaintCounter&) = delete;
  PaintCounter& operator=(const PaintCounter&) = delete;

  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_widget && event->type() == QEvent::Paint) ++count;
    return false;
  }

 private:
  QWidget* m_widget;
};

class SettingPageQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top = backend.CreateTop(res::MainDialogTemplate(), host);
    page = std::make_unique<Setting>();
    page->Create(backend, *top);
    top->ShowWindow(true);
    page->Wnd().ShowWindow(true);
  }
  void TearDown() override { page.reset(); }

  QWidget* Widget(int id) { return static_cast<ui::QtWindow&>(page->Wnd()).ControlWidget(id); }

  // True when each control of `ids` is on the screen as `visible` says.
  template <typename Ids>
  bool OnScreen(const Ids& ids, bool visible) {
    for (const int id : ids) {
      if (Widget(id) == nullptr || Widget(id)->isVisible() != visible) return false;
    }
    return true;
  }

  // A full unlock has shown every group.
  void ShowEveryGroup() {
    page->ShowSettingsGroup(true);
    page->ShowCommandGroup(true);
    page->ShowCalibrationGroup(true);
    ASSERT_TRUE(Pump([&] {
      return OnScreen(sc::kSettings, true) && OnScreen(sc::kCommands, true) &&
             OnScreen(sc::kCalibration, true) && OnScreen(sc::kPasswordEntry, true);
    }));
    ASSERT_FALSE(Widget(sp::kPasswordButton)->isVisible());
  }

  ui::QtBackend backend;
  ui::Handler host;
  std::unique_ptr<ui::Window> top;
  std::unique_ptr<Setting> page;
};

TEST_F(SettingPageQtTest, TheUnlockCountersEndPaintsThePageAnewWithItsGroupsOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(ShowEveryGroup());
  // A link is up, and the counter is at its last pass.
  page->m_tcpConnected.store(1);
  page->m_unlockCounter.store(Setting::kUnlockPasses);
  PaintCounter paints(static_cast<ui::QtWindow&>(page->Wnd()).Widget());
  page->SetRefreshPeriod(20ms);
  page->StartWorkers();
  ASSERT_TRUE(Pump([&] { return page->m_unlockCounter.load() == -1; }));
  // Nothing else happens: the page is painted anew by itself, and keeps every group.
  EXPECT_TRUE(Pump([&] { return paints.count > 0; }));
  EXPECT_TRUE(OnScreen(sc::kSettings, true) && OnScreen(sc::kCommands, true) &&
              OnScreen(sc::kCalibration, true) && OnScreen(sc::kPasswordEntry, true));
  EXPECT_FALSE(Widget(sp::kPasswordButton)->isVisible());
  EXPECT_EQ(page->Wnd().Repaints(), 1u);
  page->StopWorkers();
}

TEST_F(SettingPageQtTest, TheGroupsLeaveTheScreenWhenTheLinkEnds) {
  ASSERT_NO_FATAL_FAILURE(ShowEveryGroup());
  page->LinkChanged({true, true, true, false, false});
  page->m_unlockCounter.store(0);
  page->LinkChanged({});
  // Nothing else happens; the widgets follow by themselves.
  EXPECT_TRUE(Pump([&] {
    return OnScreen(sc::kSettings, false) && OnScreen(sc::kCommands, false) &&
           OnScreen(sc::kCalibration, false) && OnScreen(sc::kPasswordEntry, false) &&
           Widget(sp::kPasswordButton)->isVisible();
  }));
  // The counter's next pass, without a link, ends it.
  page->SetRefreshPeriod(20ms);
  page->StartWorkers();
  EXPECT_TRUE(Pump([&] { return page->m_unlockCounter.load() == -1; }));
  page->StopWorkers();
}

}  // namespace
