#include "update/update_page.h"

#include "res/page_templates.h"

void Update::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::UpdatePageTemplate(), backend, host);
}

void Update::InitPage(Analog* analog) {
  m_analog = analog;
  // Not built yet: the page's controls, the log and its workers.
}

void Update::StopWorkers() {
  // Not built yet: the client-socket and upgrade threads.
}
