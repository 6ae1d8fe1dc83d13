#include "pages/live/alarm_page.h"

#include "res/page_templates.h"

void Alarm::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::AlarmPageTemplate(), backend, host);
}

void Alarm::Init() {
  // Not built yet: the list's columns, the state and alarm names and the refresh thread.
}

void Alarm::StopWorkers() {
  // Not built yet: the refresh thread.
}
