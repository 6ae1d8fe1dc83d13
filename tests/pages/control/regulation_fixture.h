#pragma once

// The main dialog against a simulated converter, on the regulation page's tab, with helpers to
// see what the converter was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control_page_fixture.h"
#include "res/regulation_page_template.h"

namespace regulation_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace rp = res::regulation_page;

inline constexpr int kRegulationTab = 2;

class RegulationTest : public control_test::ControlPageTest {
 protected:
  // Connected over TCP with the regulation tab shown.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
    ShowTheTab();
  }

  void ShowTheTab() {
    ASSERT_NO_FATAL_FAILURE(ShowTab(kRegulationTab));
    page = &dlg->m_regulation.Wnd();
  }

  Regulation& Page() { return dlg->m_regulation; }

  // The single-register writes the converter received, in order.
  std::vector<sim::RequestRecord> Writes() {
    std::vector<sim::RequestRecord> writes;
    for (sim::RequestRecord& r : converter.Log().Records()) {
      if (r.function == 6) writes.push_back(std::move(r));
    }
    return writes;
  }

  // Waits for the `n`th write (1 for the first) and for the slot to be free again.
  std::optional<sim::RequestRecord> WaitForWrite(std::size_t n,
                                                 std::chrono::milliseconds timeout = 5s) {
    if (!WaitFor([&] { return Writes().size() >= n && Page().m_slot.IsIdle(); }, timeout)) {
      return std::nullopt;
    }
    return Writes()[n - 1];
  }

  // True when the converter was asked to write `reg`.
  bool WasWritten(std::uint16_t reg) {
    const auto writes = Writes();
    return std::any_of(writes.begin(), writes.end(),
                       [&](const sim::RequestRecord& r) { return r.start == reg; });
  }

  // True when a read of the converter touched `reg`.
  bool WasRead(std::uint16_t reg) {
    const auto records = converter.Log().Records();
    return std::any_of(records.begin(), records.end(), [&](const sim::RequestRecord& r) {
      return r.function == 3 && r.start <= reg && reg < r.start + r.count;
    });
  }

  // Focuses a control of the page and waits until the main dialog has told the page so.
  bool FocusAndPublish(int id) {
    return backend.SetFocusTo(*page, id) &&
           WaitFor([&] { return Page().m_focusedCtrlId.load() == id; });
  }

  ui::Window* page = nullptr;
};

}  // namespace regulation_test
