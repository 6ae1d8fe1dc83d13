#pragma once

// The main dialog against a simulated converter, on the communication settings page's tab,
// with helpers to see what the converter was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "pages/control_page_fixture.h"
#include "pages/communication/monitor_page.h"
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

class MonitorTest : public control_test::ControlPageTest<Monitor, &CTolvaneDlg::m_monitor,
                                                         kMonitorTab, mp::kDialogId> {
 protected:
  // Connected over TCP, with the page at hand but its tab not shown: the poll stays off, so
  // that a fault set on a register of its blocks meets only the writes.
  void ConnectWithoutThePoll() { ASSERT_NO_FATAL_FAILURE(OpenAndConnect()); }

  // The single-register writes the converter did not refuse, in order.
  std::vector<Written> AcceptedWrites() {
    std::vector<Written> accepted;
    for (const sim::RequestRecord& r : Writes()) {
      if (r.exception == 0 && !r.values.empty()) accepted.push_back({r.start, r.values[0]});
    }
    return accepted;
  }

  // The reads of the converter whose first register is `start`.
  std::size_t ReadsOf(std::uint16_t start) {
    const auto records = converter.Log().Records();
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(),
        [&](const sim::RequestRecord& r) { return r.function == 3 && r.start == start; }));
  }
};

}  // namespace monitor_test
