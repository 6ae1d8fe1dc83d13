#pragma once

// The main dialog against a simulated converter, on the settings page's tab, with a quick
// refresh and helpers that act as the engineer would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pages/control_page_fixture.h"
#include "pages/settings/setting_page.h"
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

// Single-register writes as (register, value), in order.
using Written = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

class SettingTest : public control_test::ControlPageTest<Setting, &CTolvaneDlg::m_setting,
                                                         kSettingTab, sp::kDialogId> {
 protected:
  // The refresh runs quickly from the start.
  void OpenForThePage() override {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    Page().SetRefreshPeriod(kQuickRefresh);
  }

  // Connected on the tab with the settings and command groups open (no write made).
  void ConnectWithCommands() {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    ASSERT_TRUE(EnterCode(kCommandsCode));
    ASSERT_TRUE(page->IsVisible(sp::kBatteryValue));
  }

  // Opens the access-code entry if needed, types `code` and presses Enter in it.
  bool EnterCode(const std::string& code) {
    if (page->IsVisible(sp::kPasswordButton) && !backend.Click(*page, sp::kPasswordButton)) {
      return false;
    }
    return Commit(sp::kPassword, code);
  }

  // Focuses an edit (and waits until the page knows it), types `text` and presses Enter.
  bool EnterIn(int id, const std::string& text) { return FocusAndPublish(id) && Commit(id, text); }

  // No command of the page holds its slot (the refresh may be reading).
  bool NoCommandHoldsTheSlot() {
    const int op = Page().m_slot.pendingOp.load();
    return op == PendingCommandSlot::kIdle || op == PendingCommandSlot::kRefreshing;
  }

  // Focuses a combo box, whose edit part takes the focus, and waits until the page knows it.
  bool FocusComboAndPublish(int id) {
    return backend.SetFocusTo(*page, id) &&
           WaitFor([&] { return Page().m_focusedParentId.load() == id; });
  }

  // Connected on the tab with all three groups open and the page's copy of the coefficients
  // read back; the log forgets the unlock writes and the read-back. The unlock counter is
  // stopped: a hundred quick passes of the refresh would end it within seconds.
  void ConnectWithFullAccess() {
    ASSERT_NO_FATAL_FAILURE(ConnectOnTheTab());
    ASSERT_TRUE(EnterCode(kFullCode));
    Page().m_unlockCounter.store(-1);
    ASSERT_TRUE(page->IsVisible(sp::kCalibrateVoltage));
    ASSERT_TRUE(WaitForCoefficientsRead());
    converter.Log().Clear();
  }

  // True when the converter was asked for its twenty coefficient registers (and, with
  // `answered`, did not refuse them).
  bool CoefficientsWereRead(bool answered = false) {
    const auto records = converter.Log().Records();
    return std::any_of(records.begin(), records.end(), [&](const sim::RequestRecord& r) {
      return r.function == 3 && r.start == 948 && r.count == 20 && (!answered || r.exception == 0);
    });
  }

  // Waits until the page has read the coefficients back and let the slot go again (it holds
  // it from before the read until the copy has taken the answer).
  bool WaitForCoefficientsRead(std::chrono::milliseconds timeout = 5s, bool answered = false) {
    return WaitFor([&] { return CoefficientsWereRead(answered); }, timeout) &&
           WaitFor([&] { return Page().m_slot.IsIdle(); }, timeout);
  }

  // Takes the page's slot as a refresh would, for as long as the claim lives.
  PendingCommandSlot::Claim HoldTheSlot() {
    PendingCommandSlot::Claim held;
    WaitFor([&] {
      held = Page().m_slot.TryClaim(PendingCommandSlot::kRefreshing);
      return static_cast<bool>(held);
    });
    return held;
  }

  // Presses `button` while the slot is held as a refresh holds it and waits for `boxes` boxes
  // in all; the press must leave the slot alone and, once it is let go, nothing is written.
  void PressWhileTheSlotIsHeld(int button, std::size_t boxes) {
    const std::size_t written = Writes().size();
    PendingCommandSlot::Claim held = HoldTheSlot();
    ASSERT_TRUE(held);
    ASSERT_TRUE(backend.Click(*page, button));
    ASSERT_TRUE(WaitFor([&] { return backend.Journal().size() >= boxes; }));
    EXPECT_EQ(Page().m_slot.pendingOp.load(), PendingCommandSlot::kRefreshing);
    held.Release();
    std::this_thread::sleep_for(100ms);  // three worker periods
    EXPECT_EQ(Writes().size(), written);
    EXPECT_EQ(backend.Journal().size(), boxes);
  }

  // The single-register writes received so far, as (register, value).
  Written WrittenValues() {
    Written written;
    for (const sim::RequestRecord& r : Writes()) {
      written.emplace_back(r.start, r.values.empty() ? 0 : r.values[0]);
    }
    return written;
  }

  // True when no read of the converter came between the first and the last write.
  bool NothingReadBetweenTheWrites() {
    const auto records = converter.Log().Records();
    const auto isWrite = [](const sim::RequestRecord& r) { return r.function == 6; };
    const auto first = std::find_if(records.begin(), records.end(), isWrite);
    const auto last = std::find_if(records.rbegin(), records.rend(), isWrite).base();
    return first != records.end() && std::all_of(first, last, isWrite);
  }

  // The engineer answers the program's questions (OK or Cancel) with `answer`; every other box
  // is closed at once.
  void AnswerQuestionsWith(ui::Answer answer) {
    backend.SetAnswerer([answer](const ui::BoxRequest& r) -> std::optional<ui::Answer> {
      return r.buttons == ui::Buttons::OkCancel ? answer : ui::Answer::Ok;
    });
  }
};

}  // namespace setting_test
