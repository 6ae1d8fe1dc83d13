// The settings page on the Qt backend, off screen (QT_QPA_PLATFORM=offscreen): what the page
// changes from its own threads reaches the widgets without anything else happening.

#include <gtest/gtest.h>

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

  ui::QtBackend backend;
  ui::Handler host;
  std::unique_ptr<ui::Window> top;
  std::unique_ptr<Setting> page;
};

TEST_F(SettingPageQtTest, TheGroupsLeaveTheScreenWhenTheUnlockCounterEnds) {
  // A full unlock has shown every group.
  page->ShowSettingsGroup(true);
  page->ShowCommandGroup(true);
  page->ShowCalibrationGroup(true);
  page->m_unlockCounter.store(0);
  ASSERT_TRUE(Pump([&] {
    return OnScreen(sc::kSettings, true) && OnScreen(sc::kCommands, true) &&
           OnScreen(sc::kCalibration, true) && OnScreen(sc::kPasswordEntry, true);
  }));
  ASSERT_FALSE(Widget(sp::kPasswordButton)->isVisible());

  // The link is down: the refresh's next pass ends the counter.
  page->SetRefreshPeriod(20ms);
  page->StartWorkers();
  ASSERT_TRUE(Pump([&] { return page->m_unlockCounter.load() == -1; }));
  // Nothing else happens; the widgets follow by themselves.
  EXPECT_TRUE(Pump([&] {
    return OnScreen(sc::kSettings, false) && OnScreen(sc::kCommands, false) &&
           OnScreen(sc::kCalibration, false) && OnScreen(sc::kPasswordEntry, false) &&
           Widget(sp::kPasswordButton)->isVisible();
  }));
  page->StopWorkers();
}

}  // namespace
