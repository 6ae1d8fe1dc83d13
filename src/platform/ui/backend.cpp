/*
 * Implements the toolkit-independent part of the backend: posts and synchronous invokes through
 * the task queue, message boxes through the box board, the folder opener, the focus listener and
 * shutdown. Each Invoke is listed in m_invokes so that Shutdown() can cancel it before it starts.
 * A message box is first opened on the board. It is then answered by a script, shown inline under
 * a nested loop on the UI thread, or posted to the UI thread while the caller blocks in Wait().
 * Subclasses supply the window, loop and box hooks.
 */
#include "platform/ui/backend.h"

#include <poll.h>

#include <algorithm>
#include <condition_variable>

#include "platform/ui/window.h"

namespace ui {

// One Invoke on its way to the UI thread. The task runs only if it starts before the caller is
// released, so a released caller's stack is never touched afterwards.
struct Backend::InvokeCall {
  // A call is Pending until the UI thread claims it (Running) or Shutdown() cancels it; both Done
  // and Cancelled release the caller.
  enum class State { Pending, Running, Done, Cancelled };
  std::mutex mutex;
  std::condition_variable cv;
  State state = State::Pending;
};

Backend::Backend()
    : m_boxes([this] {
        // The board calls this on every open, answer, release and shutdown.
        m_tasks.Wake();  // a nested loop waiting for a box re-checks it
        OnChanged();
      }) {}

Backend::~Backend() = default;

void Backend::Post(std::function<void()> task) {
  m_tasks.Push(std::move(task));
}

bool Backend::Invoke(std::function<void()> task) {
  // On the UI thread, waiting for a posted task would block the very thread that must run it, so
  // the task runs inline.
  if (IsUiThread()) {
    task();
    return true;
  }
  auto call = std::make_shared<InvokeCall>();
  {
    std::lock_guard lock(m_mutex);
    // This check runs under m_mutex, the lock Shutdown() takes to copy m_invokes after the board
    // is shut, so Shutdown() either sees this call or the call is refused here.
    if (m_boxes.IsShutDown()) return false;
    m_invokes.push_back(call);
  }
  // task is captured by reference. It is reached only after the state moves to Running while the
  // caller is still waiting, and a cancelled call never reaches it.
  Post([call, &task] {
    {
      std::lock_guard lock(call->mutex);
      // Cancelled by Shutdown(): the caller may already have returned, so its task must not be
      // touched.
      if (call->state != InvokeCall::State::Pending) return;
      call->state = InvokeCall::State::Running;
    }
    task();
    {
      std::lock_guard lock(call->mutex);
      call->state = InvokeCall::State::Done;
    }
    call->cv.notify_all();
  });
  bool done = false;
  {
    std::unique_lock lock(call->mutex);
    // Bounded by the UI thread's turn, or by Shutdown(), which cancels what hasn't started.
    call->cv.wait(lock, [&] {
      return call->state == InvokeCall::State::Done || call->state == InvokeCall::State::Cancelled;
    });
    done = call->state == InvokeCall::State::Done;
  }
  std::lock_guard lock(m_mutex);
  // The call is taken off the list so that a later Shutdown() does not visit it.
  m_invokes.erase(std::remove(m_invokes.begin(), m_invokes.end(), call), m_invokes.end());
  return done;
}

Answer Backend::MessageBox(const Window* owner, std::string_view text, std::string_view caption,
                           Buttons buttons, Icon icon) {
  BoxRequest request{owner != nullptr ? owner->DialogId() : -1, std::string(text),
                     std::string(caption), buttons, icon};
  const void* top = owner != nullptr ? &const_cast<Window*>(owner)->Top() : nullptr;
  const std::uint64_t id = m_boxes.Open(request, owner, top);
  // Id 0 means the board was already shut down, so no box is shown.
  if (id == 0) return SafeAnswer(buttons);
  // A scripted answer still goes through the board, so its record is kept like that of a shown
  // box.
  if (const auto scripted = ScriptedAnswer(request)) {
    m_boxes.Answer(id, *scripted);
    return m_boxes.Wait(id);
  }
  if (IsUiThread()) {
    ShowBox(id, request, owner);
    // The nested loop keeps the UI running; the board's change callback wakes m_tasks, so this
    // loop checks IsDone() again.
    RunNestedUntil([&] { return m_boxes.IsDone(id); });
    return m_boxes.Wait(id);
  }
  Post([this, id, request, owner] {
    // The box is skipped when it was answered, by release or shutdown, before the UI thread
    // reached this task.
    if (!m_boxes.IsDone(id)) ShowBox(id, request, owner);
  });
  return m_boxes.Wait(id);
}

void Backend::SetFolderOpener(std::function<bool(const std::string&)> opener) {
  std::lock_guard lock(m_mutex);
  m_folderOpener = std::move(opener);
}

void Backend::SetFocusListener(std::function<void()> listener) {
  std::lock_guard lock(m_mutex);
  m_focusListener = std::move(listener);
}

void Backend::NotifyFocusChanged() {
  // Taken when the call runs, so that a listener removed meanwhile is not called.
  Post([this] {
    std::function<void()> listener;
    {
      std::lock_guard lock(m_mutex);
      listener = m_focusListener;
    }
    if (listener) listener();
  });
}

bool Backend::OpenFolder(const std::string& path) {
  std::function<bool(const std::string&)> opener;
  {
    std::lock_guard lock(m_mutex);
    opener = m_folderOpener;
  }
  // The opener is copied under the lock and called outside it, so it may itself call
  // SetFolderOpener().
  return opener ? opener(path) : false;
}

void Backend::Shutdown() {
  // The board goes first: waiting boxes get safe answers and IsShutDown() turns true, so new
  // Invokes are refused before the list is copied.
  m_boxes.Shutdown();
  std::vector<std::shared_ptr<InvokeCall>> calls;
  {
    std::lock_guard lock(m_mutex);
    calls = m_invokes;
  }
  for (const auto& call : calls) {
    {
      std::lock_guard lock(call->mutex);
      // Only Pending calls are cancelled; a Running task finishes, and its caller gets true.
      if (call->state == InvokeCall::State::Pending) call->state = InvokeCall::State::Cancelled;
    }
    call->cv.notify_all();
  }
  OnShutdown();
}

void Backend::Forget(Window& window) {
  m_boxes.ReleaseOwner(&window);
}

unsigned Backend::ProbeFd(int fd) {
  pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
  // A timeout of 0 makes this a non-blocking check; no event or a poll error gives 0.
  if (poll(&p, 1, 0) <= 0) return 0;
  unsigned events = 0;
  if (p.revents & POLLIN) events |= fd_event::Readable;
  // An error or an invalid descriptor is reported as a hang-up, so the caller removes the watch.
  if (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) events |= fd_event::HangUp;
  return events;
}

}  // namespace ui
