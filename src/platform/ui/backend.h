#pragma once

// The UI layer's toolkit behind one interface. See window.h for how a page uses the layer.
//
// The program makes one backend (Qt for the real program, headless for tests), creates its top
// window and the pages' child windows from templates, and runs the top window until it closes:
//
//   ui::QtBackend backend;                       // on the main thread: it is the UI thread
//   auto dlg = backend.CreateTop(kMainDialog, mainHandler);
//   auto page = backend.CreateChild(kPage129, analogHandler, *dlg);
//   backend.Run(*dlg);                           // returns when the dialog closes
//   backend.Shutdown();                          // releases workers blocked in message boxes
//   ... stop and join the workers, then destroy the windows (on the UI thread) ...

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/box_board.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/handler.h"
#include "platform/ui/message_box.h"
#include "platform/ui/task_queue.h"

namespace ui {

class Window;

// Who has the keyboard focus in this program. A plain control reports its own id and its
// dialog's id as parent; the edit part of an editable combo reports kComboEditId with the
// combo's id as parent. valid is false when no control of this program has the focus.
struct FocusInfo {
  bool valid = false;
  int id = 0;
  int parentId = 0;
  Window* window = nullptr;
};

struct FileFilter {
  std::string label;     // "bin files (*.bin)"
  std::string patterns;  // "*.bin", several separated by ';'
};

struct FileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  std::string folder;  // where the dialog starts; empty for the working directory
};

// Events of a watched file descriptor.
namespace fd_event {
inline constexpr unsigned Readable = 1u << 0;
inline constexpr unsigned HangUp = 1u << 1;  // the peer closed, or an error: remove the watch
}  // namespace fd_event

class Backend {
 public:
  Backend();
  virtual ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // A top window (hidden until Run or ShowWindow) or a child window placed in `host` (shown).
  // The handler must outlive the window. Windows are destroyed on the UI thread (the backend
  // moves the teardown there when needed).
  virtual std::unique_ptr<Window> CreateTop(const DialogTemplate& tmpl, Handler& handler) = 0;
  virtual std::unique_ptr<Window> CreateChild(const DialogTemplate& tmpl, Handler& handler,
                                              Window& host) = 0;
  // A top window modal to `owner`'s top window, hidden until ShowWindow: while it is shown, that
  // window takes no input (as under a message box); the caller goes on at once.
  virtual std::unique_ptr<Window> CreateModal(const DialogTemplate& tmpl, Handler& handler,
                                              Window& owner) = 0;
  // Shows the top window and returns when it has closed or Quit() was called.
  virtual void Run(Window& top) = 0;
  virtual void Quit() = 0;

  // From any thread: shown on the UI thread, modal to the owner's top window, returns when the
  // engineer has answered. On the UI thread it runs a nested event loop meanwhile (timers,
  // posted work and other boxes go on). After Shutdown() it returns SafeAnswer at once.
  Answer MessageBox(const Window* owner, std::string_view text, std::string_view caption,
                    Buttons buttons = Buttons::Ok, Icon icon = Icon::None);

  // The standard file-open dialog; nullopt when cancelled. UI thread only.
  virtual std::optional<std::string> OpenFileDialog(const Window* owner,
                                                    const FileDialogOptions& options) = 0;
  // Opens a folder in the desktop's file manager through the opener the program installed;
  // false when there is none or it failed.
  void SetFolderOpener(std::function<bool(const std::string&)> opener);
  bool OpenFolder(const std::string& path);

  // From any thread, without waiting for the UI thread.
  virtual FocusInfo Focus() const = 0;
  // Calls `listener` on the UI thread whenever the keyboard focus has moved (within the program
  // or out of it), so that whoever hands the focus on to others hears of a move at once instead
  // of asking for it many times a second. An empty listener stops the calls.
  void SetFocusListener(std::function<void()> listener);

  // Runs `task` on the UI thread later, in order.
  void Post(std::function<void()> task);
  // Runs `task` on the UI thread and waits for it (inline on the UI thread). False when it did
  // not run because the backend was shut down meanwhile.
  bool Invoke(std::function<void()> task);
  virtual bool IsUiThread() const = 0;

  // Calls `callback` on the UI thread with fd_event bits while `fd` is readable or hung up
  // (level-triggered: the callback reads what is there, or removes the watch). Returns a watch
  // id for UnwatchFd, which may be called from the callback itself.
  virtual int WatchFd(int fd, std::function<void(unsigned events)> callback) = 0;
  virtual void UnwatchFd(int watchId) = 0;

  // The program is ending: every open box returns its safe answer, later boxes and Invokes
  // return at once. Call it before joining workers that may show boxes.
  void Shutdown();
  bool IsShutDown() const { return m_boxes.IsShutDown(); }

 protected:
  friend class Window;
  // UI thread: puts up the box `id` (already on the board); answer it through m_boxes.
  virtual void ShowBox(std::uint64_t id, const BoxRequest& request, const Window* owner) = 0;
  // UI thread: runs the event loop until done() is true.
  virtual void RunNestedUntil(const std::function<bool()>& done) = 0;
  // A scripted answer given without showing anything (the headless answerer); nullopt shows.
  virtual std::optional<Answer> ScriptedAnswer(const BoxRequest&) { return std::nullopt; }
  // After Shutdown() has released the board: close what is on screen.
  virtual void OnShutdown() {}
  // Something that a waiter may be watching changed (a window's state, a box).
  virtual void OnChanged() {}
  // A window is going: forget its focus, release its boxes.
  virtual void Forget(Window& window);

  // The focus moved: the focus listener hears of it on the UI thread (from any thread).
  void NotifyFocusChanged();

  // Classifies a readable descriptor as readable data or a hang-up, without consuming anything.
  static unsigned ProbeFd(int fd);

  TaskQueue m_tasks;
  BoxBoard m_boxes;

 private:
  struct InvokeCall;
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<InvokeCall>> m_invokes;
  std::function<bool(const std::string&)> m_folderOpener;
  std::function<void()> m_focusListener;
};

}  // namespace ui
