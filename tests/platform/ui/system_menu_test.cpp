// A top window's system menu on the headless backend: entries reach the handler's
// OnSysCommand on the UI thread; unknown commands reach nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ui/headless/headless_backend.h"
#include "ui_test_dialog.h"

namespace {

using namespace ui;

class MenuHandler : public ui_test::RecordingHandler {
 public:
  void OnSysCommand(int command) override {
    last.store(command);
    onUiThread.store(backend != nullptr && backend->IsUiThread());
  }
  std::atomic<int> last{0};
  std::atomic<bool> onUiThread{false};
  const Backend* backend = nullptr;
};

TEST(SystemMenuTest, AnEntryReachesTheHandlerOnTheUiThread) {
  HeadlessBackend backend;
  MenuHandler handler;
  handler.backend = &backend;
  auto main = backend.CreateTop(ui_test::MainTemplate(), handler);
  EXPECT_TRUE(main->SystemMenu().empty());
  main->AppendSystemMenu(0x10, "关于 Tolvane(&A)...");
  ASSERT_EQ(main->SystemMenu().size(), 1u);
  EXPECT_EQ(main->SystemMenu()[0].command, 0x10);

  EXPECT_FALSE(backend.SysCommand(*main, 0x20));
  EXPECT_EQ(handler.last.load(), 0);
  ASSERT_TRUE(backend.SysCommand(*main, 0x10));
  EXPECT_EQ(handler.last.load(), 0x10);
  EXPECT_TRUE(handler.onUiThread.load());
}

}  // namespace
