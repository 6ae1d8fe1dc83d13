// The Qt backend's additions for the main window: the system menu as the window's context menu,
// and tab captions that fit the width a template gives the tab control.

#include <gtest/gtest.h>

#include <QAction>
#include <QTabBar>
#include <QTabWidget>
#include <atomic>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;

// Keeps only the last command given to OnSysCommand; 0 means none has arrived.
class MenuHandler : public ui_test::RecordingHandler {
 public:
  void OnSysCommand(int command) override { last.store(command); }
  std::atomic<int> last{0};
};

TEST(QtSystemMenuTest, EntriesAreTheWindowsContextMenu) {
  QtBackend backend;
  MenuHandler handler;
  auto main = backend.CreateTop(ui_test::MainTemplate(), handler);
  main->AppendSystemMenu(0x10, "关于 Tolvane(&A)...");
  QWidget* root = static_cast<QtWindow&>(*main).Widget();
  // One AppendSystemMenu call gives the root widget one QAction, shown as its context menu.
  EXPECT_EQ(root->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(root->actions().size(), 1);
  EXPECT_EQ(root->actions()[0]->text(), QString::fromUtf8("关于 Tolvane(&A)..."));
  // Triggering the action, as choosing it in the menu does, passes 0x10 to OnSysCommand.
  root->actions()[0]->trigger();
  EXPECT_EQ(handler.last.load(), 0x10);
}

TEST(QtSystemMenuTest, TheMainWindowsEightCaptionsFitItsTabControl) {
  QtBackend backend;
  MenuHandler handler;
  auto main = backend.CreateTop(ui_test::MainTemplate(), handler);
  for (const char* caption :
       {"PCS_Information ", "Status Alarm ", "PCS_Control_Regulation ", "PCS_Set ",
        "Record_Download ", "PCS_Update ", "Monitor_Set ", "Debug "}) {
    // Index -1 appends, so the eight captions keep this order, trailing spaces included.
    main->TabInsert(1000, -1, caption);
  }
  auto* tabs = qobject_cast<QTabWidget*>(static_cast<QtWindow&>(*main).ControlWidget(1000));
  ASSERT_NE(tabs, nullptr);
  // Sync runs before the tab rects are read; the widths of all eight tabs summed must not exceed
  // the tab widget's width.
  static_cast<QtWindow&>(*main).Sync();
  ASSERT_EQ(tabs->count(), 8);
  int captions = 0;
  for (int i = 0; i < tabs->count(); ++i) captions += tabs->tabBar()->tabRect(i).width();
  EXPECT_LE(captions, tabs->width());
}

}  // namespace
