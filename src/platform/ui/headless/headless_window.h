#pragma once

#include "platform/ui/window.h"

namespace ui {

class HeadlessBackend;

// A window of the headless backend: its state is all there is; nothing to mirror.
class HeadlessWindow : public Window {
 public:
  HeadlessWindow(HeadlessBackend& backend, const DialogTemplate& tmpl, Handler& handler,
                 Window* host, Window* modalOwner = nullptr);
  ~HeadlessWindow() override;

  void SetTimer(int id, int ms) override;
  void KillTimer(int id) override;

 protected:
  void RequestSync() override { SyncStarted(); }
  void RequestFocus(int id) override;

 private:
  HeadlessBackend& m_headless;
};

}  // namespace ui
