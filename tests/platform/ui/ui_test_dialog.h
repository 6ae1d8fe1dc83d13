/*
 * Holds the fixtures the UI layer's tests share. MainTemplate and PageTemplate describe a main
 * dialog with a tab control (1000) and a page of controls; DialogPair builds the main top window
 * on any backend B and then the page as its child, each with its own RecordingHandler.
 * RecordingHandler stores every callback under a mutex with the calling thread and time, so a test
 * can read it from another thread. WatchedPair opens a Unix socket pair and has the backend watch
 * its near end, collecting what is read until the far end hangs up.
 */
#pragma once

// A main dialog and a page holding every kind of control, shared by the UI layer's tests.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/handler.h"
#include "platform/ui/window.h"

namespace ui_test {

using namespace ui;

// Ids the tests rely on: 1025 is a sorted editable combo with no items, 1026 an editable combo
// with three items, 1036 a disabled button, 1102 a hidden static and 1000 the tab control. Rects
// are in template units; window_state_test checks ControlRect(1000) against ToPixels of {3, 41,
// 499, 414}.
inline DialogTemplate MainTemplate() {
  DialogTemplate t;
  t.id = 102;
  t.width = 503;
  t.height = 457;
  t.caption = "Tolvane 参数";
  t.controls = {
      Control(kNoId, ControlKind::Static, {2, 8, 24, 14}, "PCS IP:"),
      Control(1003, ControlKind::IpAddress, {29, 9, 109, 14}),
      Control(1002, ControlKind::Button, {140, 8, 38, 14}, "Connect", style::DefaultButton),
      Control(kNoId, ControlKind::Static, {181, 10, 18, 8}, "COM:"),
      Control(1025, ControlKind::Combo, {202, 9, 40, 45}, "", style::Editable | style::Sorted),
      Control(1026, ControlKind::Combo, {247, 9, 44, 52}, "", style::Editable,
              {"9600", "19200", "115200"}),
      Control(1036, ControlKind::Button, {292, 8, 38, 14}, "Connect", style::Disabled),
      Control(1127, ControlKind::Edit, {334, 8, 165, 14}, "", style::Border),
      Control(1102, ControlKind::Static, {420, 25, 47, 8}, "Timeout Error:", style::Hidden),
      Control(1000, ControlKind::Tab, {3, 41, 499, 414}),
  };
  return t;
}

// The page has no caption. 1001 is the Start button, 1099 a plain combo with three items, 1011 an
// edit, 1004 a list view, 1110 a list box, 1109 a progress bar and 1200 an editable combo with no
// items; each GroupStart radio begins a new group.
inline DialogTemplate PageTemplate() {
  DialogTemplate t;
  t.id = 134;
  t.width = 495;
  t.height = 380;
  t.controls = {
      Control(1001, ControlKind::Button, {10, 10, 54, 14}, "Start"),
      Control(1098, ControlKind::Static, {10, 32, 90, 10}, "参数下设成功"),
      Control(1099, ControlKind::Combo, {110, 30, 95, 80}, "", 0,
              {"Constant Active Power", "Volt-Watt", "Freq-Watt"}),
      Control(-1, ControlKind::Static, {10, 50, 90, 8}, "Setpoint*10:", style::AlignRight),
      Control(1011, ControlKind::Edit, {110, 48, 65, 14}, "", style::Border),
      Control(1012, ControlKind::Edit, {180, 48, 65, 14}, "", style::Border | style::Password),
      Control(1106, ControlKind::Edit, {250, 48, 120, 14}, "read only",
              style::Border | style::ReadOnly),
      Control(1104, ControlKind::CheckBox, {10, 70, 90, 10}, "Reserved middle logging"),
      Control(1141, ControlKind::GroupBox, {105, 64, 150, 56}, "Kind"),
      Control(1133, ControlKind::Radio, {110, 74, 40, 10}, "Alarm", style::GroupStart),
      Control(1134, ControlKind::Radio, {110, 88, 40, 10}, "Operate"),
      Control(1135, ControlKind::Radio, {110, 102, 40, 10}, "Setting"),
      Control(1136, ControlKind::Radio, {190, 74, 40, 10}, "Status", style::GroupStart),
      Control(1139, ControlKind::Radio, {190, 88, 40, 10}, "Analog"),
      Control(1205, ControlKind::IpAddress, {270, 70, 100, 14}),
      Control(1004, ControlKind::ListView, {10, 130, 300, 150}, "",
              style::GridLines | style::FullRowSelect | style::CheckBoxes | style::Border),
      Control(1110, ControlKind::ListBox, {320, 130, 165, 150}, "", style::Border),
      Control(1109, ControlKind::Progress, {10, 290, 300, 12}),
      Control(1200, ControlKind::Combo, {320, 290, 80, 60}, "", style::Editable),
      Control(1216, ControlKind::CheckBox, {410, 290, 60, 10}, "2-Check All", style::Disabled),
  };
  return t;
}

// A handler that records what reaches it, and on which thread.
class RecordingHandler : public Handler {
 public:
  // For a key event, id holds 13 for Enter and 27 for any other key; item stays -1 where a
  // callback gives none.
  struct Event {
    std::string what;  // "command", "timer", "size", "key", "close"
    int id = 0;
    Notify code = Notify::Clicked;
    int item = -1;
    std::thread::id thread;
    std::chrono::steady_clock::time_point at;
  };

  void OnCommand(int id, Notify code, int item) override {
    // Thread and time are left empty here; Add fills them in.
    Add({"command", id, code, item, {}, {}});
  }
  void OnTimer(int id) override {
    // timerTicks is counted apart so it can be polled without copying the event list.
    timerTicks.fetch_add(1);
    Add({"timer", id, Notify::Clicked, -1, {}, {}});
  }
  void OnSize() override { Add({"size", 0, Notify::Clicked, -1, {}, {}}); }
  bool OnKey(Key key) override {
    Add({"key", key == Key::Enter ? 13 : 27, Notify::Clicked, -1, {}, {}});
    // The return value says whether the key was taken; both swallow flags start false.
    return key == Key::Enter ? swallowEnter.load() : swallowEscape.load();
  }
  bool OnClose() override {
    Add({"close", 0, Notify::Clicked, -1, {}, {}});
    return allowClose.load();
  }

  // Returns a copy taken under the lock, so the caller can walk it while callbacks keep adding.
  std::vector<Event> Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::size_t Count(const std::string& what) const {
    std::size_t n = 0;
    for (const Event& e : Events()) n += e.what == what;
    return n;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
  }

  std::atomic<bool> swallowEnter{false};
  std::atomic<bool> swallowEscape{false};
  std::atomic<bool> allowClose{true};
  std::atomic<int> timerTicks{0};

 private:
  // The thread and time are stamped before the lock is taken, on the thread that made the call.
  void Add(Event e) {
    e.thread = std::this_thread::get_id();
    e.at = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    m_events.push_back(e);
  }
  mutable std::mutex m_mutex;
  std::vector<Event> m_events;
};

// The main dialog with one page in it, on a backend of the test's choice.
template <typename B>
struct DialogPair {
  B backend;
  RecordingHandler mainHandler;
  RecordingHandler pageHandler;
  // Members are set up in declaration order: backend and handlers exist before the windows that
  // use them, and the page needs main to exist.
  std::unique_ptr<Window> main = backend.CreateTop(MainTemplate(), mainHandler);
  std::unique_ptr<Window> page = backend.CreateChild(PageTemplate(), pageHandler, *main);
};

// A connected socket pair whose near end the backend watches: it collects what arrives, notes
// the thread the callback ran on, and removes the watch at the hang-up.
class WatchedPair {
 public:
  // If socketpair fails, m_ok stays false, nothing is watched and the destructor does nothing.
  explicit WatchedPair(Backend& backend) : m_backend(backend) {
    m_ok = socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds) == 0;
    if (!m_ok) return;
    // The callback records each thread it ran on and reads at most 64 bytes per readable event;
    // only a positive count is appended.
    m_watch = backend.WatchFd(m_fds[0], [this](unsigned events) {
      std::lock_guard lock(m_mutex);
      m_threads.push_back(std::this_thread::get_id());
      if (events & fd_event::Readable) {
        char buffer[64];
        const ssize_t n = read(m_fds[0], buffer, sizeof buffer);
        if (n > 0) m_received.append(buffer, static_cast<std::size_t>(n));
      }
      if (events & fd_event::HangUp) {
        m_hungUp = true;
        // At the hang-up the watch is removed from inside its own callback; m_hungUp then keeps
        // the destructor from removing it a second time.
        m_backend.UnwatchFd(m_watch);
      }
    });
  }
  ~WatchedPair() {
    if (!m_ok) return;
    // The far end may already be closed by CloseFarEnd, which leaves -1 there.
    if (!HungUp()) m_backend.UnwatchFd(m_watch);
    close(m_fds[0]);
    if (m_fds[1] >= 0) close(m_fds[1]);
  }
  bool Ok() const { return m_ok; }
  // True only when a single write took the whole text.
  bool Send(const std::string& text) {
    return write(m_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Closing the far end is what makes the near end report HangUp.
  void CloseFarEnd() {
    close(m_fds[1]);
    m_fds[1] = -1;
  }
  std::string Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  bool HungUp() const {
    std::lock_guard lock(m_mutex);
    return m_hungUp;
  }
  std::vector<std::thread::id> CallbackThreads() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
  }

 private:
  Backend& m_backend;
  bool m_ok = false;
  int m_fds[2] = {-1, -1};
  int m_watch = 0;
  mutable std::mutex m_mutex;
  std::string m_received;
  bool m_hungUp = false;
  std::vector<std::thread::id> m_threads;
};

}  // namespace ui_test
