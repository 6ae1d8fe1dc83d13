/*
 * Forwards a headless window's timers and focus requests to the HeadlessBackend that made it, and
 * on destruction calls that backend's Teardown for the window before Detach.
 */
#include "platform/ui/headless/headless_window.h"

#include "platform/ui/headless/headless_backend.h"

namespace ui {

HeadlessWindow::HeadlessWindow(HeadlessBackend& backend, const DialogTemplate& tmpl,
                               Handler& handler, Window* host, Window* modalOwner)
    : Window(backend, tmpl, handler, host, HeadlessBackend::kUnits, modalOwner),
      m_headless(backend) {}

HeadlessWindow::~HeadlessWindow() {
  m_headless.Teardown(this);
  Detach();
}

void HeadlessWindow::SetTimer(int id, int ms) {
  m_headless.StartTimer(this, id, ms);
}

void HeadlessWindow::KillTimer(int id) {
  m_headless.StopTimer(this, id);
}

void HeadlessWindow::RequestFocus(int id) {
  m_headless.FocusControl(this, id);
}

}  // namespace ui
