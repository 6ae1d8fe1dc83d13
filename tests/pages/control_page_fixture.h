#pragma once

// The main dialog against a simulated converter, on the tab of one control page, with the steps
// that reach the page over TCP or over the COM port and helpers that act as the engineer would
// and see what the converter was asked.
//
//   using RegulationTest =
//       control_test::ControlPageTest<Regulation, &CTolvaneDlg::m_regulation, 2, rp::kDialogId>;

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/main_dialog_fixture.h"

namespace control_test {

using namespace std::chrono_literals;

// A converter's answer to a write and the box that tells it.
struct ResultCase {
  const char* name;
  std::optional<sim::Fault> fault;  // on the register written; none: the converter answers
  bool nonRemote;
  const char* text;  // nullptr: no box
};

inline void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << c.name;
}

// Names each case of a parameterised test after its `name`.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};

// `kPage`: the page in the main dialog, on tab `kTab`; `kDialogId`: its template's id.
template <typename PageT, PageT CTolvaneDlg::*kPage, int kTab, int kDialogId>
class ControlPageTest : public app_test::MainDialogTest {
 protected:
  // Builds the dialog for the simulated converter; a page's fixture readies its page here.
  virtual void OpenForThePage() { ASSERT_NO_FATAL_FAILURE(OpenWithConverter()); }

  // Connected over TCP to the simulated converter, the page's tab not shown.
  void OpenAndConnect() {
    ASSERT_NO_FATAL_FAILURE(OpenForThePage());
    ASSERT_TRUE(ClickConnect());
    page = &Page().Wnd();
  }

  // Connected over TCP with the page's tab shown.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
    ASSERT_NO_FATAL_FAILURE(ShowTheTab());
  }

  // The converter's RTU side opened as the COM port, the page's tab not shown.
  void OpenOverTheComPort() {
    ASSERT_NO_FATAL_FAILURE(OpenForThePage());
    ASSERT_NO_FATAL_FAILURE(OpenTheComPort());
    page = &Page().Wnd();
  }

  // The engineer clicks the page's tab, which takes the keyboard focus.
  void ShowTheTab() {
    ASSERT_TRUE(backend.Select(*main, res::main_dialog::kTab, kTab));
    ASSERT_TRUE(backend.SetFocusTo(*main, res::main_dialog::kTab));
    page = &Page().Wnd();
  }

  PageT& Page() { return (*dlg).*kPage; }

  // Types `text` into the page's control `id` and presses Enter in it.
  bool Commit(int id, std::string_view text) {
    return backend.Type(*page, id, text) && backend.PressKey(*page, id, ui::Key::Enter);
  }

  // Focuses a control of the page and waits until the main dialog has told the page so.
  bool FocusAndPublish(int id) {
    return backend.SetFocusTo(*page, id) &&
           WaitFor([&] { return Page().m_focusedCtrlId.load() == id; });
  }

  // The single-register writes the converter received (refused ones included), in order.
  std::vector<sim::RequestRecord> Writes() {
    std::vector<sim::RequestRecord> writes;
    for (sim::RequestRecord& r : converter.Log().Records()) {
      if (r.function == 6) writes.push_back(std::move(r));
    }
    return writes;
  }

  // Waits for the `n`th write (1 for the first) and for the page's slot to be free again.
  std::optional<sim::RequestRecord> WaitForWrite(std::size_t n,
                                                 std::chrono::milliseconds timeout = 5s) {
    if (!WaitFor([&] { return Writes().size() >= n && Page().m_slot.IsIdle(); }, timeout)) {
      return std::nullopt;
    }
    return Writes()[n - 1];
  }

  // Waits until `boxes` boxes have been shown and closed and the page's slot is free again. A
  // box is in the journal from the moment it opens; until it has its answer it blocks the
  // window's input, so a click right after its entry could be refused.
  bool WaitForBoxes(std::size_t boxes, std::chrono::milliseconds timeout = 5s) {
    return WaitFor(
        [&] {
          return backend.Journal().size() >= boxes && backend.OpenBoxes().empty() &&
                 Page().m_slot.IsIdle();
        },
        timeout);
  }

  // The converter answers the writes of `reg` as `c` says.
  void AnswerWritesAs(const ResultCase& c, std::uint16_t reg) {
    if (c.fault) converter.Faults().SetForRegister(reg, *c.fault);
    converter.SetNonRemote(c.nonRemote);
  }

  // Waits for a box and the slot free again: the one box shown told `text`, as ExpectLastBox.
  void ExpectOnlyBox(std::string_view text) {
    ASSERT_TRUE(WaitForBoxes(1));
    ASSERT_EQ(backend.Journal().size(), 1u);
    ExpectLastBox(text);
  }

  // The box shown last told `text` under the program's name, owned by the page.
  void ExpectLastBox(std::string_view text) {
    const auto journal = backend.Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().request.text, text);
    EXPECT_EQ(journal.back().request.caption, "Tolvane");
    EXPECT_EQ(journal.back().request.ownerId, kDialogId);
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

  ui::Window* page = nullptr;
};

}  // namespace control_test
