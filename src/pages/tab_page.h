#pragma once

#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

// One of the main dialog's tab pages: a handler and its window, built from the page's template
// as a child of the main dialog. The main dialog stops the page's workers before the page goes,
// and takes the pages down on the UI thread, so no event reaches a page while it is destroyed.
class TabPage : public ui::Handler {
 public:
  bool HasWindow() const { return m_wnd != nullptr; }
  ui::Window& Wnd() const { return *m_wnd; }

 protected:
  void CreateWindow(const ui::DialogTemplate& tmpl, ui::Backend& backend, ui::Window& host) {
    m_wnd = backend.CreateChild(tmpl, *this, host);
  }

  std::unique_ptr<ui::Window> m_wnd;
};
