#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/focus_after_enter.h"
#include "pages/link_read_guard.h"
#include "pages/pending_command_slot.h"
#include "pages/tab_page.h"
#include "platform/thread/worker.h"
#include "res/regulation_page_template.h"

namespace comm {
class ModbusMaster;
}
class Analog;

// The "PCS_Control_Regulation " page (tab 2, template 134): run commands, power setpoints and
// control modes.
//
// Every write is queued in the page's pending-command slot and performed by the write worker,
// which tells the engineer of a failure; success shows nothing. The refresh thread reads the
// modes and setpoints back once a second (only over TCP, with the tab shown and no write
// pending) and shows what changed, leaving alone the control that the engineer is in. When the
// link ends, the modes and setpoints that it brought go at once, whichever tab is shown.
class Regulation : public TabPage {
 public:
  // The page's own timer: moves the focus off a setpoint edit a moment after Enter.
  static constexpr int kFocusAwayTimer = 1;
  static constexpr int kRefreshPeriodMs = 1000;

  Regulation() = default;
  ~Regulation() override;
  Regulation(const Regulation&) = delete;
  Regulation& operator=(const Regulation&) = delete;

  void Create(ui::Backend& backend, ui::Window& host);

  // Called at start with (0, 1) and after every link change with (link up, link mode).
  void EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp);
  // The write worker and the refresh thread; StopWorkers stops and joins both.
  void StartWorkers();
  void StopWorkers();

  // --- ui::Handler (UI thread)
  void OnCommand(int id, ui::Notify code, int item) override;
  // The key filter: Esc is swallowed; Enter commits a setpoint edit, moves the focus to the
  // label 1098 and lets the key go on to the main dialog.
  bool OnKey(ui::Key key) override;
  void OnTimer(int id) override;

  // One pass of each thread.
  void WriteWorker(platform::Worker& self);
  void RefreshThread(platform::Worker& self);
  // Reads one of the two register blocks and shows what changed.
  void RefreshFromDevice();

  // The control with the keyboard focus, published by the main dialog every 10 ms; the flag is
  // set with each publication and cleared by each display of the refresh.
  std::atomic<int> m_focusedCtrlId{-1};
  std::atomic<std::uint8_t> m_focusValid{0};
  std::atomic<int> m_active{0};
  comm::ModbusMaster* m_modbus = nullptr;
  std::atomic<std::uint8_t> m_enabled{0};
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  PendingCommandSlot m_slot;
  Analog* m_analogPage = nullptr;

 protected:
  // The controls follow the link. While no link can bring the modes and setpoints (no link up,
  // or the COM port, over which the refresh reads nothing), the boxes show none, and a read
  // begun before is not shown: they come back only from a read over a link that is up.
  void OnLinkChanged(const LinkState& link) override;

 private:
  // Registers 792, 794, 135, 136 in the order the refresh shows them.
  static constexpr std::size_t kShown = 4;
  static constexpr std::uint16_t kShowNext = 0xFFFF;

  void QueueCommand(int reg, int value);
  void CommitSetpoint(int editId);
  void ReportWriteResult(int result);
  void Display();

  std::unique_ptr<platform::Worker> m_writeThread;
  std::unique_ptr<platform::Worker> m_refreshThread;

  // A display and the emptying at the end of the link never interleave.
  LinkReadGuard m_reads;

  // Refresh thread only.
  std::int8_t m_refreshPhase = 0;
  std::array<std::uint16_t, kShown> m_shownValues{kShowNext, kShowNext, kShowNext, kShowNext};
  std::array<std::uint16_t, kShown> m_readValues{};
  // Which of m_readValues have been read: a control shows only a value read from the converter.
  std::array<bool, kShown> m_valueRead{};
  std::int16_t m_displayCount = 0;
  // The link generation that the values above were read under: from a newer one on, nothing
  // read before counts as read or shown.
  unsigned m_valuesGeneration = 0;

  // UI thread only.
  FocusAfterEnter m_focusAway{kFocusAwayTimer, res::regulation_page::kActiveModeLabel};
};
