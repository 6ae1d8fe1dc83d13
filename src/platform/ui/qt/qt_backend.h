#pragma once

// The real backend: Qt 6 Widgets. Make it on the main thread; that thread, running the
// application's event loop, is the UI thread. Work from other threads reaches it through the
// layer's own task queue (an eventfd the loop watches), never through Qt's cross-thread calls.

#include <QFont>
#include <QMargins>
#include <QPointer>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/backend.h"
#include "platform/ui/window.h"

class QApplication;
class QMessageBox;
class QObject;
class QSocketNotifier;
class QWidget;

namespace ui {

class QtWindow;

class QtBackend : public Backend {
 public:
  // Uses the running QApplication, or makes one.
  QtBackend();
  ~QtBackend() override;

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

  // The dialog font of a template, and the base units that scale its dialog units to pixels:
  // the average width of a..z A..Z and the font's height.
  static QFont DialogFont(const FontSpec& spec);
  static BaseUnits MeasureUnits(const FontSpec& spec);

  // The frame that the window system draws around a shown top window; none while it is not
  // known (a window manager tells it once it has taken the window in, after the show).
  virtual QMargins FrameMargins(const QWidget& window) const;

 protected:
  void ShowBox(std::uint64_t id, const BoxRequest& request, const Window* owner) override;
  void RunNestedUntil(const std::function<bool()>& done) override;
  void OnShutdown() override;
  void Forget(Window& window) override;

 private:
  void OnFocusChanged(QWidget* now);
  bool FilterKey(QObject* watched, int key);
  class KeyFilter;

  std::unique_ptr<QApplication> m_ownApp;
  QSocketNotifier* m_wake = nullptr;
  KeyFilter* m_keyFilter = nullptr;
  QObject* m_context = nullptr;  // owns the backend's connections and notifiers
  std::atomic<bool> m_quit{false};

  mutable std::mutex m_focusMutex;
  FocusInfo m_focus;

  std::map<std::uint64_t, QPointer<QMessageBox>> m_openBoxes;  // UI thread
  std::map<int, QPointer<QSocketNotifier>> m_watches;          // UI thread
  int m_nextWatch = 1;
};

}  // namespace ui
