// The communication page's address and clock editors: Enter in the IP address, mask, gateway,
// date or time box writes the box's numbers to a group of registers, one after the other.

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>

#include "pages/communication/monitor_page.h"
#include "pages/communication/monitor_text.h"
#include "pages/write_result_text.h"
#include "res/monitor_page_template.h"

namespace mp = res::monitor_page;

namespace {

struct Editor {
  int box;
  DottedKind kind;
  std::uint16_t firstRegister;  // one register per number, in order
  int pauseMs;                  // after each register written
};
// The clock's date and time are written to other registers (4001 to 4006) than they are read
// back from (1017 to 1022).
constexpr std::array<Editor, 5> kEditors = {{
    {mp::kIpAddress, DottedKind::Address, 300, 0},
    {mp::kMask, DottedKind::Address, 304, 0},
    {mp::kGateway, DottedKind::Address, 308, 0},
    {mp::kRtcDate, DottedKind::Date, 4001, Monitor::kClockPauseMs},
    {mp::kRtcTime, DottedKind::Time, 4004, Monitor::kClockPauseMs},
}};

}  // namespace

void Monitor::SetIpAddress() {
  RunEditor(mp::kIpAddress);
}

void Monitor::SetMask() {
  RunEditor(mp::kMask);
}

void Monitor::SetGateway() {
  RunEditor(mp::kGateway);
}

void Monitor::SetRtcDate() {
  RunEditor(mp::kRtcDate);
}

void Monitor::SetRtcTime() {
  RunEditor(mp::kRtcTime);
}

void Monitor::RunEditor(int box) {
  const auto editor = std::find_if(kEditors.begin(), kEditors.end(),
                                   [box](const Editor& e) { return e.box == box; });
  if (editor == kEditors.end()) return;
  std::optional<std::vector<std::uint16_t>> values =
      ParseDottedText(editor->kind, m_wnd->GetText(box));
  if (!values) {
    ShowBox(kOverLimitText);
    return;
  }
  PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
  if (!claim) {
    ShowBox(kBusyText);
    return;
  }
  if (!m_editorThread) return;  // no worker to write: the claim goes back here
  // The claim frees the slot when the job ends, after its box has been closed.
  m_editorThread->Post(
      std::move(claim),
      [this, first = editor->firstRegister, values = std::move(*values), pauseMs = editor->pauseMs](
          PendingCommandSlot::Claim& jobClaim, platform::Worker& self) {
        WriteEditorValues(jobClaim, first, values, pauseMs, self);
      });
}

void Monitor::WriteEditorValues(PendingCommandSlot::Claim& claim, std::uint16_t firstRegister,
                                const std::vector<std::uint16_t>& values, int pauseMs,
                                platform::Worker& self) {
  const PendingCommandSlot::Writer write = [this](std::uint16_t reg, std::uint16_t value) {
    return WriteRegister(reg, value);
  };
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int result = claim.Write(write, firstRegister + static_cast<int>(k), values[k]);
    // A refusal, or a write without an answer (which the converter may have carried out or
    // not), stops the sequence with its notice: the registers before it keep their new values,
    // so the address or the clock may now be half written.
    if (result != 0) {
      ShowBox(WriteResultText(result));
      return;
    }
    if (pauseMs > 0 && !self.Sleep(std::chrono::milliseconds(pauseMs))) return;
  }
  ShowBox(kWrittenText);
}
