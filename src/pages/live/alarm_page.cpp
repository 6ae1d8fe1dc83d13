#include "pages/live/alarm_page.h"

#include "res/page_templates.h"

void Alarm::Create(ui::Backend& backend, ui::Window& host) {
  m_wnd = backend.CreateChild(res::AlarmPageTemplate(), *this, host);
}

void Alarm::Init() {
  // Not built yet: the list's columns, the state and alarm names and the refresh thread.
}

void Alarm::StopWorkers() {
  // Not built yet: the refresh thread.
}
