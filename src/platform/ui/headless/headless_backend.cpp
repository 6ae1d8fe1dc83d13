/*
 * Runs the test backend's UI thread as a poll loop over the task queue's wake descriptor, the
 * registered descriptor watches and the timers. Test threads act as the engineer by running each
 * act on that thread through RunOnLoop. m_loopMutex guards timers, watches, focus and the modal
 * list, but callbacks, timer deliveries and window calls run without it. Every change bumps a
 * counter under m_waitMutex, so Run and WaitFor wake and re-check. Box answers come from a copy of
 * the scripted answerer, and file dialogs pop queued answers and record what they were asked.
 */
#include "platform/ui/headless/headless_backend.h"

#include <poll.h>

#include <algorithm>
#include <future>

#include "platform/ui/headless/headless_window.h"

namespace ui {

using Clock = std::chrono::steady_clock;

// The default answerer picks the first button at once, so boxes never wait unless a test replaces
// it.
HeadlessBackend::HeadlessBackend() {
  m_answerer = [](const BoxRequest& request) { return FirstAnswer(request.buttons); };
  std::promise<std::thread::id> started;
  auto id = started.get_future();
  m_thread = std::thread([this, &started] {
    started.set_value(std::this_thread::get_id());
    Loop([this] { return m_stop.load(); });
  });
  // Blocks until the loop thread has reported its id, so IsUiThread is right from the first call
  // after construction.
  m_uiThreadId = id.get();
}

HeadlessBackend::~HeadlessBackend() {
  Shutdown();
  // The stop flag alone cannot end a poll that is blocked without a timeout; Wake makes poll
  // return so the loop sees it before the join.
  m_stop.store(true);
  m_tasks.Wake();
  m_thread.join();
}

std::unique_ptr<Window> HeadlessBackend::CreateTop(const DialogTemplate& tmpl, Handler& handler) {
  return std::make_unique<HeadlessWindow>(*this, tmpl, handler, nullptr);
}

std::unique_ptr<Window> HeadlessBackend::CreateChild(const DialogTemplate& tmpl, Handler& handler,
                                                     Window& host) {
  return std::make_unique<HeadlessWindow>(*this, tmpl, handler, &host);
}

std::unique_ptr<Window> HeadlessBackend::CreateModal(const DialogTemplate& tmpl, Handler& handler,
                                                     Window& owner) {
  auto window = std::make_unique<HeadlessWindow>(*this, tmpl, handler, nullptr, &owner);
  std::lock_guard lock(m_loopMutex);
  // Registered under the lock so BlockedByModal sees the window from the moment it exists;
  // Teardown removes it.
  m_modals.push_back(window.get());
  return window;
}

void HeadlessBackend::Run(Window& top) {
  top.ShowWindow(true);
  std::unique_lock lock(m_waitMutex);
  // The program's modal loop: as long as the dialog is open.
  m_waitCv.wait(lock, [&] { return top.Ended() || m_quit.load(); });
}

void HeadlessBackend::Quit() {
  m_quit.store(true);
  OnChanged();
}

bool HeadlessBackend::IsUiThread() const {
  return std::this_thread::get_id() == m_uiThreadId;
}

// ------------------------------------------------------------------------------ the loop

void HeadlessBackend::Loop(const std::function<bool()>& done) {
  while (!done() && !m_stop.load()) {
    // The set is rebuilt every pass, so watches added or removed since the last poll take effect.
    // Slot 0 is the wake descriptor, and watchIds holds 0 there, an id WatchFd never hands out.
    std::vector<pollfd> fds{{m_tasks.WakeFd(), POLLIN, 0}};
    std::vector<int> watchIds{0};
    int timeout = -1;
    {
      std::lock_guard lock(m_loopMutex);
      for (const Watch& w : m_watches) {
        fds.push_back({w.fd, static_cast<short>(POLLIN | POLLRDHUP), 0});
        watchIds.push_back(w.id);
      }
      const auto now = Clock::now();
      for (const Timer& t : m_timers) {
        // Rounded up so poll never returns before the timer is due: with 2.3 ms left it waits 3 ms
        // instead of waking at 2 and spinning. An overdue timer gives 0. With no timers, -1 blocks
        // until a descriptor is ready.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(t.next - now).count();
        const int ms = static_cast<int>(std::max<std::int64_t>(0, wait));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
    }
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready > 0 && (fds[0].revents & POLLIN)) m_tasks.RunPending();
    for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      std::function<void(unsigned)> callback;
      {
        std::lock_guard lock(m_loopMutex);
        // Looked up again by id because the watch may have been removed while poll blocked. The
        // callback is copied so it runs without the lock and may itself watch or unwatch.
        auto it = std::find_if(m_watches.begin(), m_watches.end(),
                               [&](const Watch& w) { return w.id == watchIds[i]; });
        if (it != m_watches.end()) callback = it->callback;
      }
      // The callback gets the events ProbeFd reports, not poll's revents, and runs only when they
      // are nonzero.
      const unsigned events = ProbeFd(fds[i].fd);
      if (callback && events != 0) callback(events);
    }
    // Fires due timers one at a time, each found under the lock and delivered outside it.
    while (FireOneTimer()) {
    }
  }
}

bool HeadlessBackend::FireOneTimer() {
  Window* window = nullptr;
  int id = 0;
  {
    std::lock_guard lock(m_loopMutex);
    const auto now = Clock::now();
    for (Timer& t : m_timers) {
      if (t.next <= now) {
        // A slow handler makes ticks late, never a burst of them.
        t.next = now + t.period;
        window = t.window;
        id = t.id;
        break;
      }
    }
  }
  if (window == nullptr) return false;
  // Delivered without m_loopMutex, so the timer handler may start or stop timers, which take that
  // lock.
  window->DeliverTimer(id);
  return true;
}

void HeadlessBackend::RunNestedUntil(const std::function<bool()>& done) {
  Loop(done);
}

void HeadlessBackend::RunOnLoop(const std::function<void()>& task) {
  // On the UI thread the task runs inline; posting it and waiting would wait on the very thread
  // that must run it.
  if (IsUiThread()) {
    task();
    return;
  }
  std::promise<void> finished;
  auto future = finished.get_future();
  // The lambda captures task and finished by reference, which the wait below keeps alive until
  // set_value.
  m_tasks.Push([&] {
    task();
    finished.set_value();
  });
  future.wait();  // the loop runs until the backend is destroyed
}

void HeadlessBackend::Flush() {
  // The empty task returns only after the loop has reached it.
  RunOnLoop([] {});
}

void HeadlessBackend::Teardown(Window* window) {
  // Done on the UI thread, so no timer tick or focus query can reach the window once this returns.
  RunOnLoop([&] {
    std::lock_guard lock(m_loopMutex);
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [&](const Timer& t) { return t.window == window; }),
                   m_timers.end());
    if (m_focusWindow == window) m_focusWindow = nullptr;
    m_modals.erase(std::remove(m_modals.begin(), m_modals.end(), window), m_modals.end());
    static_cast<HeadlessWindow*>(window)->Expire();
  });
}

void HeadlessBackend::StartTimer(Window* window, int id, int ms) {
  {
    std::lock_guard lock(m_loopMutex);
    // Periods below 1 ms become 1 ms. Restarting a known (window, id) replaces its period and
    // restarts its countdown.
    const auto period = std::chrono::milliseconds(std::max(ms, 1));
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == m_timers.end()) {
      m_timers.push_back({window, id, period, Clock::now() + period});
    } else {
      it->period = period;
      it->next = Clock::now() + period;
    }
  }
  // Wakes the loop so the next poll timeout includes the new due time.
  m_tasks.Wake();
}

void HeadlessBackend::StopTimer(Window* window, int id) {
  std::lock_guard lock(m_loopMutex);
  // No wake is needed here: a stale timeout only makes the loop wake, find nothing due and poll
  // again.
  m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                [&](const Timer& t) { return t.window == window && t.id == id; }),
                 m_timers.end());
}

int HeadlessBackend::WatchFd(int fd, std::function<void(unsigned events)> callback) {
  int id = 0;
  {
    std::lock_guard lock(m_loopMutex);
    id = m_nextWatch++;
    m_watches.push_back({id, fd, std::move(callback)});
  }
  // Wakes the loop so the descriptor joins the next poll.
  m_tasks.Wake();
  return id;
}

void HeadlessBackend::UnwatchFd(int watchId) {
  {
    std::lock_guard lock(m_loopMutex);
    m_watches.erase(std::remove_if(m_watches.begin(), m_watches.end(),
                                   [&](const Watch& w) { return w.id == watchId; }),
                    m_watches.end());
  }
  m_tasks.Wake();
}

// ----------------------------------------------------------------------------- focus

void HeadlessBackend::FocusControl(Window* window, int id) {
  {
    std::lock_guard lock(m_loopMutex);
    m_focusWindow = window;
    m_focusId = id;
  }
  // Both notifications run after the lock is released.
  NotifyFocusChanged();
  OnChanged();
}

void HeadlessBackend::ClearFocus() {
  // A null window makes Focus report an empty FocusInfo.
  FocusControl(nullptr, 0);
}

FocusInfo HeadlessBackend::Focus() const {
  Window* window = nullptr;
  int id = 0;
  {
    std::lock_guard lock(m_loopMutex);
    window = m_focusWindow;
    id = m_focusId;
  }
  if (window == nullptr) return {};
  // The edit part of an editable combo reports kComboEditId, with the combo's id where other
  // controls carry the dialog id.
  if (window->IsEditableCombo(id)) return {true, kComboEditId, id, window};
  return {true, id, window->DialogId(), window};
}

// ------------------------------------------------------------------------ the engineer

bool HeadlessBackend::UserAct(Window& window, const std::function<bool()>& act) {
  bool result = false;
  RunOnLoop([&] {
    // An open box or a shown modal on the same top window refuses the act, and result stays false.
    if (m_boxes.BlocksInput(&window.Top()) || BlockedByModal(window.Top())) return;
    result = act();
  });
  return result;
}

bool HeadlessBackend::BlockedByModal(const Window& top) const {
  // UI thread, where modal windows go too: the copy stays valid while it is looked at.
  std::vector<Window*> modals;
  {
    std::lock_guard lock(m_loopMutex);
    // Copied so the window calls below run without m_loopMutex.
    modals = m_modals;
  }
  return std::any_of(modals.begin(), modals.end(), [&](const Window* modal) {
    // Only a modal that is visible, not ended, and owned within this top window blocks it; a
    // created but unshown modal does not.
    return &modal->ModalOwner()->Top() == &top && modal->IsWindowVisible() && !modal->Ended();
  });
}

bool HeadlessBackend::Click(Window& window, int id) {
  return UserAct(window, [&] { return window.UserClick(id); });
}

bool HeadlessBackend::Type(Window& window, int id, std::string_view text) {
  return UserAct(window, [&] { return window.UserEdit(id, text); });
}

bool HeadlessBackend::Select(Window& window, int id, int index) {
  return UserAct(window, [&] { return window.UserSelect(id, index); });
}

bool HeadlessBackend::CheckRow(Window& window, int id, int row, bool checked) {
  return UserAct(window, [&] { return window.UserCheckRow(id, row, checked); });
}

bool HeadlessBackend::SetFocusTo(Window& window, int id) {
  return UserAct(window, [&] {
    if (!window.AcceptsInput(id)) return false;
    FocusControl(&window, id);
    return true;
  });
}

bool HeadlessBackend::PressKey(Window& window, int id, Key key) {
  return UserAct(window, [&] {
    // With kNoId the key goes where the focus already is; otherwise the control must accept input
    // and takes the focus first.
    if (id != kNoId) {
      if (!window.AcceptsInput(id)) return false;
      FocusControl(&window, id);
    }
    window.RouteKey(key, id);
    return true;
  });
}

bool HeadlessBackend::Resize(Window& top, int width, int height) {
  return UserAct(top, [&] {
    const Rect r = top.WindowRect();
    // Keeps the top-left corner. OnSize is delivered only when StoreActualRect reports true.
    if (top.StoreActualRect({r.left, r.top, r.left + width, r.top + height})) top.DeliverSize();
    return true;
  });
}

bool HeadlessBackend::Close(Window& top) {
  return UserAct(top, [&] {
    // Returns true even when the handler's OnClose keeps the window open.
    top.DeliverClose();
    return true;
  });
}

bool HeadlessBackend::SysCommand(Window& top, int command) {
  return UserAct(top, [&] { return top.UserSysCommand(command); });
}

// -------------------------------------------------------------------- boxes and files

void HeadlessBackend::SetAnswerer(Answerer answerer) {
  std::lock_guard lock(m_scriptMutex);
  m_answerer = std::move(answerer);
}

std::optional<Answer> HeadlessBackend::ScriptedAnswer(const BoxRequest& request) {
  Answerer answerer;
  {
    std::lock_guard lock(m_scriptMutex);
    // The answerer is copied and called outside the lock, so it may itself call SetAnswerer or
    // queue file answers. An empty answerer leaves the box open.
    answerer = m_answerer;
  }
  return answerer ? answerer(request) : std::nullopt;
}

std::vector<BoxBoard::Record> HeadlessBackend::WaitForOpenBoxes(std::size_t count,
                                                                std::chrono::milliseconds timeout) {
  // Returns the open boxes even when the timeout passed with fewer than `count`.
  WaitFor([&] { return m_boxes.Open().size() >= count; }, timeout);
  return m_boxes.Open();
}

void HeadlessBackend::QueueFileAnswer(std::optional<std::string> path) {
  std::lock_guard lock(m_scriptMutex);
  m_fileAnswers.push_back(std::move(path));
}

std::vector<FileDialogOptions> HeadlessBackend::FileDialogs() const {
  std::lock_guard lock(m_scriptMutex);
  return m_fileDialogs;
}

std::optional<std::string> HeadlessBackend::OpenFileDialog(const Window*,
                                                           const FileDialogOptions& options) {
  std::lock_guard lock(m_scriptMutex);
  // Each request is recorded, even one that finds no queued answer.
  m_fileDialogs.push_back(options);
  if (m_fileAnswers.empty()) return std::nullopt;  // the engineer cancels
  auto answer = std::move(m_fileAnswers.front());
  m_fileAnswers.pop_front();
  return answer;
}

// ------------------------------------------------------------------------------ waiting

void HeadlessBackend::OnChanged() {
  {
    std::lock_guard lock(m_waitMutex);
    // Incremented under the mutex, so a waiter that snapshotted the count cannot miss the change
    // between its check and its wait.
    ++m_changes;
  }
  m_waitCv.notify_all();
}

bool HeadlessBackend::WaitFor(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(m_waitMutex);
      // Snapshot before done() is checked: a change after the check makes m_changes differ, and
      // the wait returns at once.
      seen = m_changes;
    }
    if (done()) return true;
    std::unique_lock lock(m_waitMutex);
    const auto now = Clock::now();
    // done() is always checked once, even with a zero timeout.
    if (now >= deadline) return false;
    // The 10 ms slice catches conditions that change without OnChanged.
    const auto slice = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10));
    m_waitCv.wait_for(lock, slice, [&] { return m_changes != seen; });
  }
}

}  // namespace ui
