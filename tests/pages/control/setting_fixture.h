#pragma once

// The main dialog against a simulated converter, on the settings page's tab, with a quick
// refresh and helpers that act as the engineer would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dialog_fixture.h"
#include "converter_requests.h"
#include "pages/control/setting_page.h"
#include "res/setting_page_template.h"

namespace setting_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace sp = res::setting_page;

inline constexpr int kSettingTab = 3;
// The refresh's pause in these tests: a whole cycle of ten steps takes a fraction of a second.
inline constexpr auto kQuickRefresh = 20ms;

inline constexpr char kCommandsCode[] = "DWNXB62";
inline constexpr char kFullCode[] = "58314790";
inline constexpr char kSuccessText[] = "参数下设成功";
inline constexpr char kLimitText[] = "0x03:参数超限幅";

class SettingTest : public app_test::MainDialogTest {
 protected:
  // Connected over TCP with the settings tab shown.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    Page().SetRefreshPeriod(kQuickRefresh);
    ASSERT_TRUE(ClickConnect());
    ShowTheTab();
  }

  // Connected on the tab with the settings and command groups open (no write made).
  void ConnectWithCommands() {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    ASSERT_TRUE(EnterCode(kCommandsCode));
    ASSERT_TRUE(page->IsVisible(sp::kBatteryValue));
  }

  // The engineer clicks the page's tab, which takes the keyboard focus.
  void ShowTheTab() {
    ASSERT_TRUE(backend.Select(*main, md::kTab, kSettingTab));
    ASSERT_TRUE(backend.SetFocusTo(*main, md::kTab));
    page = &dlg->m_setting.Wnd();
  }

  Setting& Page() { return dlg->m_setting; }

  // Opens the access-code entry if needed, types `code` and presses Enter in it.
  bool EnterCode(const std::string& code) {
    if (page->IsVisible(sp::kPasswordButton) && !backend.Click(*page, sp::kPasswordButton)) {
      return false;
    }
    return backend.Type(*page, sp::kPassword, code) &&
           backend.PressKey(*page, sp::kPassword, ui::Key::Enter);
  }

  // Focuses an edit (and waits until the page knows it), types `text` and presses Enter.
  bool EnterIn(int id, const std::string& text) {
    return FocusAndPublish(id) && backend.Type(*page, id, text) &&
           backend.PressKey(*page, id, ui::Key::Enter);
  }

  std::vector<sim::RequestRecord> Writes() { return control_test::Writes(converter); }
  bool WasWritten(std::uint16_t reg) { return control_test::WasWritten(converter, reg); }
  bool WasRead(std::uint16_t reg) { return control_test::WasRead(converter, reg); }

  // Waits for the `n`th write (1 for the first) and for the slot to be free again.
  std::optional<sim::RequestRecord> WaitForWrite(std::size_t n) {
    if (!WaitFor([&] { return Writes().size() >= n && Page().m_slot.IsIdle(); })) {
      return std::nullopt;
    }
    return Writes()[n - 1];
  }

  // Focuses a control of the page and waits until the main dialog has told the page so.
  bool FocusAndPublish(int id) {
    return backend.SetFocusTo(*page, id) &&
           WaitFor([&] { return Page().m_focusedCtrlId.load() == id; });
  }
  // The same for a combo box, whose edit part takes the focus.
  bool FocusComboAndPublish(int id) {
    return backend.SetFocusTo(*page, id) &&
           WaitFor([&] { return Page().m_focusedParentId.load() == id; });
  }

  ui::Window* page = nullptr;
};

}  // namespace setting_test
