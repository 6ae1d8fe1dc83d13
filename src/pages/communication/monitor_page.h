#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "pages/direct_sequence.h"
#include "pages/focus_after_enter.h"
#include "pages/link_read_guard.h"
#include "pages/pending_command_slot.h"
#include "pages/live/guarded_image.h"
#include "pages/tab_page.h"
#include "platform/thread/worker.h"
#include "res/monitor_page_template.h"

namespace comm {
class ModbusMaster;
}
class Analog;

// The "Monitor_Set " page (tab 6, template 143): the converter's own communication settings,
// clock and identification.
//
// Enter in a number box checks the value against its limits and queues it in the page's
// pending-command slot; the write worker writes it and tells the result, success included. An
// address or a clock text is checked whole, and its registers are written one after the other
// by the editor worker while the slot is held as a direct command. The poll reads one of four
// register blocks every 2 s (only over TCP, with the tab shown and the slot free) and shows it,
// leaving alone the box that the engineer is in. When the link ends, what the poll showed goes at
// once, whichever tab is shown.
class Monitor : public TabPage {
 public:
  // The page's own timer: moves the focus off a box a moment after Enter.
  static constexpr int kFocusAwayTimer = 1;
  static constexpr int kPollPeriodMs = 2000;
  // After each register of the clock.
  static constexpr int kClockPauseMs = 500;
  using RegisterWords = GuardedImage<std::uint16_t, 250>;

  Monitor() = default;
  ~Monitor() override;
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void Create(ui::Backend& backend, ui::Window& host);

  // Called at start with (0, 1) and after every link change with (link up, link mode).
  void EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp);
  // The write worker, the poll thread and the editor worker; StopWorkers stops and joins them.
  void StartWorkers();
  void StopWorkers();

  // --- ui::Handler (UI thread)
  // The key filter: Esc is swallowed; Enter commits the focused box, moves the focus off it
  // (to the "Version:" label) and lets the key go on to the main dialog.
  bool OnKey(ui::Key key) override;
  void OnTimer(int id) override;

  // --- The Enter actions (UI thread).
  void SetBaudRate();
  void SetIpAddress();
  void SetMask();
  void SetGateway();
  void SetRtcDate();
  void SetRtcTime();

  // --- One pass of each thread.
  void WriteWorkerThread(platform::Worker& self);
  void PollThread(platform::Worker& self);
  // Reads the block that is due, shows it, and moves on to the next block.
  void PollOnce();

  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The first argument of the last EnableControls.
  std::atomic<std::uint8_t> m_enabled{0};
  std::atomic<int> m_active{0};
  // The control with the keyboard focus, published by the main dialog every 10 ms; the flag is
  // set with each publication.
  std::atomic<int> m_focusedCtrlId{-1};
  std::atomic<std::uint8_t> m_focusValid{0};
  // The last register block read, word 0 holding the block's first register. The poll stores
  // each block it read whole; whoever else reads into it holds the image's lock meanwhile.
  RegisterWords m_registerWords;
  comm::ModbusMaster* m_modbus = nullptr;
  Analog* m_analogPage = nullptr;
  // The page's copies of the main dialog's link flags.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  PendingCommandSlot m_slot;

 protected:
  // The controls and the page's copies of the flags follow the link. While no link can bring
  // the converter's settings (no link up, or the COM port, over which the poll reads nothing),
  // every box that the poll fills is emptied, and a block read before is not shown: they come
  // back only from a read over a link that is up.
  void OnLinkChanged(const LinkState& link) override;

 private:
  // True when `id` is a box that Enter commits.
  bool CommitBox(int id);
  void CommitNumber(int reg, std::optional<int> value, int polls);
  // Checks the text of the editor box `box`, claims the slot and hands the writes to the editor
  // worker.
  void RunEditor(int box);
  // The editor worker's job: `values` to the registers from `firstRegister` on, one after the
  // other, with a pause of `pauseMs` after each, while `claim` holds the slot.
  void WriteEditorValues(PendingCommandSlot::Claim& claim, std::uint16_t firstRegister,
                         const std::vector<std::uint16_t>& values, int pauseMs,
                         platform::Worker& self);
  int WriteRegister(std::uint16_t reg, std::uint16_t value);
  void ShowBox(std::string_view text);
  void ShowBlock(int phase, std::span<const std::uint16_t> words);

  // The poll shows a block, and the end of the link empties what it showed, one at a time.
  LinkReadGuard m_reads;

  std::unique_ptr<platform::Worker> m_writeThread;
  std::unique_ptr<platform::Worker> m_pollThread;
  // After m_slot: a job left at the end gives its claim back before the slot goes.
  std::unique_ptr<DirectJobWorker> m_editorThread;

  // Poll thread only: the block the next poll reads, 0 to 3.
  std::int8_t m_pollPhase = 0;
  // UI thread only. The focus goes to the "Version:" label, the page's first label that a
  // control id names.
  FocusAfterEnter m_focusAway{kFocusAwayTimer, res::monitor_page::kVersionLabel};
};
