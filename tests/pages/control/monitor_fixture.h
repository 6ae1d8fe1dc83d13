#pragma once

// The main dialog against a simulated converter, on the communication settings page's tab,
// with helpers to commit a box and to see what the converter was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control_page_fixture.h"
#include "res/monitor_page_template.h"

namespace monitor_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace mp = res::monitor_page;

inline constexpr int kMonitorTab = 6;
inline constexpr char kWritten[] = "参数下设成功";
inline constexpr char kOverLimit[] = "Warning: Parameter overlimit！";
inline constexpr char kBusy[] = "Communication busy, try again later！";

// A register and the value written to it.
struct Written {
  std::uint16_t reg;
  std::uint16_t value;
  bool operator==(const Written&) const = default;
};

inline void PrintTo(const Written& w, std::ostream* os) {
  *os << w.reg << "=" << w.value;
}

class MonitorTest : public control_test::ControlPageTest {
 protected:
  // Connected over TCP with the page's tab shown.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
    ShowTheTab();
  }

  // Connected over TCP, with the page at hand but its tab not shown: the poll stays off, so
  // that a fault set on a register of its blocks meets only the writes.
  void ConnectWithoutThePoll() {
    ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
    page = &dlg->m_monitor.Wnd();
  }

  void ShowTheTab() {
    ASSERT_NO_FATAL_FAILURE(ShowTab(kMonitorTab));
    page = &dlg->m_monitor.Wnd();
  }

  Monitor& Page() { return dlg->m_monitor; }

  // Types `text` into `box` and presses Enter in it.
  bool Commit(int box, std::string_view text) {
    return backend.Type(*page, box, text) && backend.PressKey(*page, box, ui::Key::Enter);
  }

  // The single-register writes the converter received and did not refuse, in order.
  std::vector<Written> Writes() {
    std::vector<Written> writes;
    for (const sim::RequestRecord& r : converter.Log().Records()) {
      if (r.function == 6 && r.exception == 0 && !r.values.empty()) {
        writes.push_back({r.start, r.values[0]});
      }
    }
    return writes;
  }

  // Waits until `boxes` boxes have been shown and the slot is free again.
  bool WaitForBoxes(std::size_t boxes, std::chrono::milliseconds timeout = 5s) {
    return WaitFor([&] { return backend.Journal().size() >= boxes && Page().m_slot.IsIdle(); },
                   timeout);
  }

  // The reads of the converter whose first register is `start`.
  std::size_t ReadsOf(std::uint16_t start) {
    const auto records = converter.Log().Records();
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(),
        [&](const sim::RequestRecord& r) { return r.function == 3 && r.start == start; }));
  }

  // Focuses a control and waits until the main dialog has told the page so.
  bool FocusAndPublish(ui::Window& window, int id) {
    return backend.SetFocusTo(window, id) &&
           WaitFor([&] { return Page().m_focusedCtrlId.load() == id; });
  }

  ui::Window* page = nullptr;
};

}  // namespace monitor_test
