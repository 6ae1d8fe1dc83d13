#pragma once

// The UI layer without a screen, for tests: the same contract as the Qt backend, with its own
// UI thread (an event loop of posted tasks, timers and descriptor watches). Message boxes are
// answered by a scripted answerer (default: the first button, at once) or, in manual mode, stay
// open until the test answers them; every box is kept in a journal. The helpers act as the
// engineer would: click, type, select, check a row, press Enter/Esc with a control focused.
// Each helper runs on the UI thread and returns after the handler has run; it returns false
// when the engineer couldn't have done it (control unknown, disabled or hidden, or the window
// blocked by an open box).

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/window.h"

namespace ui {

class HeadlessWindow;

class HeadlessBackend : public Backend {
 public:
  // The font base units that dialog units are scaled with (no font is measured here).
  static constexpr BaseUnits kUnits{6, 13};

  HeadlessBackend();
  ~HeadlessBackend() override;

  std::unique_ptr<Window> CreateTop(const DialogTemplate& tmpl, Handler& handler) override;
  std::unique_ptr<Window> CreateChild(const DialogTemplate& tmpl, Handler& handler,
                                      Window& host) override;
  std::unique_ptr<Window> CreateModal(const DialogTemplate& tmpl, Handler& handler,
                                      Window& owner) override;
  void Run(Window& top) override;
  void Quit() override;
  std::optional<std::string> OpenFileDialog(const Window* owner,
                                            const FileDialogOptions& options) override;
  FocusInfo Focus() const override;
  bool IsUiThread() const override;
  int WatchFd(int fd, std::function<void(unsigned events)> callback) override;
  void UnwatchFd(int watchId) override;

  // --- The engineer.
  bool Click(Window& window, int id);
  bool Type(Window& window, int id, std::string_view text);  // text, then EditChange
  bool Select(Window& window, int id, int index);            // combo, tab, list view row
  bool CheckRow(Window& window, int id, int row, bool checked);
  bool SetFocusTo(Window& window, int id);
  // Focuses `id` (kNoId: leaves the focus as it is) and presses the key.
  bool PressKey(Window& window, int id, Key key);
  bool Resize(Window& top, int width, int height);
  bool Close(Window& top);
  // Chooses an entry of the top window's system menu.
  bool SysCommand(Window& top, int command);
  void ClearFocus();

  // --- Message boxes.
  using Answerer = std::function<std::optional<Answer>(const BoxRequest&)>;
  // nullopt from the answerer leaves the box open for AnswerBox.
  void SetAnswerer(Answerer answerer);
  void SetManualBoxes() {
    SetAnswerer([](const BoxRequest&) { return std::nullopt; });
  }
  std::vector<BoxBoard::Record> Journal() const { return m_boxes.Journal(); }
  std::vector<BoxBoard::Record> OpenBoxes() const { return m_boxes.Open(); }
  // Waits (bounded) until at least `count` boxes are open; returns the open boxes.
  std::vector<BoxBoard::Record> WaitForOpenBoxes(std::size_t count,
                                                 std::chrono::milliseconds timeout);
  bool AnswerBox(std::uint64_t id, Answer answer) { return m_boxes.Answer(id, answer); }

  // --- File dialogs: the answers the next dialogs give, and what they were asked.
  void QueueFileAnswer(std::optional<std::string> path);
  std::vector<FileDialogOptions> FileDialogs() const;

  // Waits until `done()` holds, re-checking after every change of a window or box and at least
  // every 10 ms; false when `timeout` passed first.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Returns once the UI thread has run everything posted before.
  void Flush();

  // --- For HeadlessWindow.
  void StartTimer(Window* window, int id, int ms);
  void StopTimer(Window* window, int id);
  void FocusControl(Window* window, int id);
  void RunOnLoop(const std::function<void()>& task);
  void Teardown(Window* window);

 protected:
  void ShowBox(std::uint64_t, const BoxRequest&, const Window*) override {}
  void RunNestedUntil(const std::function<bool()>& done) override;
  std::optional<Answer> ScriptedAnswer(const BoxRequest& request) override;
  void OnChanged() override;

 private:
  struct Timer {
    Window* window;
    int id;
    std::chrono::milliseconds period;
    std::chrono::steady_clock::time_point next;
  };
  struct Watch {
    int id;
    int fd;
    std::function<void(unsigned)> callback;
  };

  void Loop(const std::function<bool()>& done);
  bool FireOneTimer();
  bool UserAct(Window& window, const std::function<bool()>& act);
  // A shown modal window blocks `top`.
  bool BlockedByModal(const Window& top) const;

  std::thread::id m_uiThreadId;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_quit{false};

  mutable std::mutex m_loopMutex;  // timers, watches, focus
  std::vector<Timer> m_timers;
  std::vector<Watch> m_watches;
  int m_nextWatch = 1;
  Window* m_focusWindow = nullptr;
  int m_focusId = 0;
  std::vector<Window*> m_modals;  // alive modal windows

  mutable std::mutex m_scriptMutex;
  Answerer m_answerer;
  std::deque<std::optional<std::string>> m_fileAnswers;
  std::vector<FileDialogOptions> m_fileDialogs;

  std::mutex m_waitMutex;
  std::condition_variable m_waitCv;
  std::uint64_t m_changes = 0;

  std::thread m_thread;  // last: starts once everything above is ready
};

}  // namespace ui
