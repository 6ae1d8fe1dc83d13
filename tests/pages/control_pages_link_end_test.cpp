// The control pages show nothing of a converter whose link has ended: a read that the converter
// answers while the link ends is not shown once the page has let go of what it showed, and the
// first reads over a new link show every value again, unchanged ones included. Against a
// simulated converter, on the headless backend.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/main_dialog_fixture.h"
#include "pages/communication/monitor_page.h"
#include "pages/regulation/regulation_page.h"
#include "pages/settings/setting_page.h"
#include "res/monitor_page_template.h"
#include "res/regulation_page_template.h"
#include "res/setting_page_template.h"
#include "sim/function_handlers.h"

namespace control_link_end_test {
namespace {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace rp = res::regulation_page;
namespace sp = res::setting_page;
namespace mp = res::monitor_page;

// What the pages are told when the engineer has ended the TCP link.
constexpr LinkState kDisconnected{false, true, false, false, false};

// A control of `wnd` shows something: an edit a text, a combo box a selection or a text.
bool ShowsAny(const ui::Window& wnd, const std::vector<int>& ids) {
  for (const int id : ids) {
    if (!wnd.GetText(id).empty() || wnd.ComboGetSel(id) >= 0) return true;
  }
  return false;
}

bool ShowsAll(const ui::Window& wnd, const std::vector<int>& ids) {
  for (const int id : ids) {
    if (wnd.GetText(id).empty()) return false;
  }
  return true;
}

struct InFlightCase {
  const char* name;
  int tab;
  TabPage& (*page)(CTolvaneDlg&);
  // The read during which the link ends, and what the converter holds by the time it answers.
  std::uint16_t start;
  std::uint16_t count;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> changed;
  // The controls that this read fills.
  std::vector<int> shown;
};

void PrintTo(const InFlightCase& c, std::ostream* os) {
  *os << c.name;
}

class ControlPageLinkEndTest : public app_test::MainDialogTest {
 protected:
  void TearDown() override {
    m_armed.store(false);
    app_test::MainDialogTest::TearDown();
    converter.SetFunctionHandler(3, sim::ReadHoldingRegisters);
  }

  // Connected over TCP with the tab shown; the settings page's refresh runs its cycle quickly.
  void ConnectOnTab(int tab) {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    dlg->m_setting.SetRefreshPeriod(20ms);
    ASSERT_TRUE(ClickConnect());
    ASSERT_TRUE(backend.Select(*main, md::kTab, tab));
    ASSERT_TRUE(backend.SetFocusTo(*main, md::kTab));
  }

  // The reply of a read can land just before the socket closes while the pages hear of the end
  // a moment later. Here the converter takes the next read of `count` registers from `start`
  // and answers it in full, but only after `page` has been told that the link ended, as a page
  // whose read is under way when the engineer disconnects.
  void EndTheLinkDuringTheRead(std::uint16_t start, std::uint16_t count, TabPage& page) {
    m_armed.store(true);
    converter.SetFunctionHandler(3, [this, start, count, &page](const sim::Request& request,
                                                                sim::RegisterStore& store) {
      const sim::DecodedRequest& d = request.decoded;
      if (d.start == start && d.count == count && m_armed.exchange(false)) {
        backend.RunOnLoop([&] { page.LinkChanged(kDisconnected); });
        m_ended.store(true);
      }
      return sim::ReadHoldingRegisters(request, store);
    });
  }

  std::atomic<bool> m_armed{false};
  std::atomic<bool> m_ended{false};
};

class ControlPageInFlightTest : public ControlPageLinkEndTest,
                                public ::testing::WithParamInterface<InFlightCase> {};

TEST_P(ControlPageInFlightTest, AReadAnsweredAsTheLinkEndsIsNotShown) {
  const InFlightCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(ConnectOnTab(c.tab));
  TabPage& page = c.page(*dlg);
  ASSERT_TRUE(WaitFor([&] { return ShowsAll(page.Wnd(), c.shown); }, 15s));
  for (const auto& [reg, value] : c.changed) converter.Registers().Set(reg, value);
  EndTheLinkDuringTheRead(c.start, c.count, page);
  ASSERT_TRUE(WaitFor([&] { return m_ended.load(); }, 30s));
  // Emptied with the end of the link ...
  EXPECT_FALSE(ShowsAny(page.Wnd(), c.shown));
  // ... and the answer that came afterwards is not shown.
  EXPECT_FALSE(WaitFor([&] { return ShowsAny(page.Wnd(), c.shown); }, 2s));
  // It did come, whole: a failed read would have counted as a time-out.
  EXPECT_EQ(dlg->m_analog.m_timeoutErrorCount.load(), 0);
  EXPECT_TRUE(BoxTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ControlPageInFlightTest,
    ::testing::Values(
        InFlightCase{"TheModes",
                     2,
                     [](CTolvaneDlg& d) -> TabPage& { return d.m_regulation; },
                     792,
                     3,
                     {{792, 3}, {794, 2}},
                     {rp::kReactiveMode, rp::kActiveMode}},
        InFlightCase{"TheDeviceSettings",
                     3,
                     [](CTolvaneDlg& d) -> TabPage& { return d.m_setting; },
                     748,
                     53,
                     {{748, 2}, {800, 3}},
                     {sp::kVoltageLevel, sp::kFrequency, sp::kVoltageSystem, sp::kModel,
                      sp::kOffGridParallel, sp::kDcSoftStart, sp::kGridCode}},
        InFlightCase{"TheCommunicationSettings",
                     6,
                     [](CTolvaneDlg& d) -> TabPage& { return d.m_monitor; },
                     300,
                     33,
                     {{303, 200}, {316, 7}},
                     {mp::kIpAddress, mp::kMask, mp::kGateway, mp::kMac, mp::kModbusAddress,
                      mp::kBaudRate, mp::kTcpTimeout, mp::kBmsTimeout, mp::kBeep}}),
    [](const auto& info) { return std::string(info.param.name); });

// The regulation page shows a value only when it differs from the one it showed last, and shows
// them all again only every seventh display: an unchanged value over a new link is no reason to
// leave its box empty.
TEST_F(ControlPageLinkEndTest, OverANewLinkTheFirstReadsOfTheRegulationShowEveryValue) {
  converter.Registers().Set(792, 2);
  converter.Registers().Set(794, 1);
  converter.Registers().Set(135, 123);
  converter.Registers().Set(136, 0xFFFB);  // -5
  ASSERT_NO_FATAL_FAILURE(ConnectOnTab(2));
  const ui::Window& page = dlg->m_regulation.Wnd();
  const auto shown = [&] {
    return page.ComboGetSel(rp::kReactiveMode) == 2 && page.ComboGetSel(rp::kActiveMode) == 1 &&
           page.GetText(rp::kActivePower) == "12.3" && page.GetText(rp::kReactivePower) == "-0.5";
  };
  ASSERT_TRUE(WaitFor(shown, 10s));
  ASSERT_TRUE(backend.Click(*main, md::kTcpButton));  // disconnect
  EXPECT_FALSE(ShowsAny(page, {rp::kReactiveMode, rp::kActiveMode, rp::kActivePower,
                               rp::kReactivePower}));
  converter.Log().Clear();
  ASSERT_TRUE(ClickConnect());
  // By the third read over the new link, the displays after the first two (one of each block)
  // are done.
  const auto reads = [&] {
    std::size_t n = 0;
    for (const sim::RequestRecord& r : converter.Log().Records()) n += r.function == 3 ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return reads() >= 3; }, 10s));
  EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace control_link_end_test
