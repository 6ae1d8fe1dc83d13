#pragma once

#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/window.h"

// The about box (template 100), opened from the main window's system menu, modal to the main
// window: that takes no input until the box is closed. It stays built once opened; closing only
// hides it.
class CAboutDlg : public ui::Handler {
 public:
  // Shows the box over `owner` (building it the first time). UI thread.
  void Show(ui::Backend& backend, ui::Window& owner);
  // Null until first shown.
  ui::Window* Wnd() const { return m_wnd.get(); }

  void OnCommand(int id, ui::Notify code, int item) override;
  bool OnClose() override;

 private:
  std::unique_ptr<ui::Window> m_wnd;
};
