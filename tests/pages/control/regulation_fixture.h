#pragma once

// The main dialog against a simulated converter, on the regulation page's tab, with helpers to
// see what the converter was asked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dialog_fixture.h"
#include "converter_requests.h"
#include "res/regulation_page_template.h"

namespace regulation_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace rp = res::regulation_page;

inline constexpr int kRegulationTab = 2;

class RegulationTest : public app_test::MainDialogTest {
 protected:
  // Connected over TCP with the regulation tab shown.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    ASSERT_TRUE(ClickConnect());
    ShowTheTab();
  }

  // The engineer clicks the page's tab, which takes the keyboard focus.
  void ShowTheTab() {
    ASSERT_TRUE(backend.Select(*main, md::kTab, kRegulationTab));
    ASSERT_TRUE(backend.SetFocusTo(*main, md::kTab));
    page = &dlg->m_regulation.Wnd();
  }

  Regulation& Page() { return dlg->m_regulation; }

  std::vector<sim::RequestRecord> Writes() { return control_test::Writes(converter); }

  // Waits for the `n`th write (1 for the first) and for the slot to be free again.
  std::optional<sim::RequestRecord> WaitForWrite(std::size_t n,
                                                 std::chrono::milliseconds timeout = 5s) {
    if (!WaitFor([&] { return Writes().size() >= n && Page().m_slot.IsIdle(); }, timeout)) {
      return std::nullopt;
    }
    return Writes()[n - 1];
  }

  bool WasWritten(std::uint16_t reg) { return control_test::WasWritten(converter, reg); }
  bool WasRead(std::uint16_t reg) { return control_test::WasRead(converter, reg); }

  // Focuses a control of the page and waits until the main dialog has told the page so.
  bool FocusAndPublish(int id) {
    return backend.SetFocusTo(*page, id) &&
           WaitFor([&] { return Page().m_focusedCtrlId.load() == id; });
  }

  ui::Window* page = nullptr;
};

}  // namespace regulation_test
