#include "pages/control/monitor_page.h"

#include "res/page_templates.h"

void Monitor::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::MonitorPageTemplate(), backend, host);
}

void Monitor::EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp);
  // Not built yet: enabling the page's controls.
  m_enabled.store(enable);
}

void Monitor::StartWorkers() {
  // Not built yet: the write worker and the poll thread.
}

void Monitor::StopWorkers() {
  // Not built yet: the write worker and the poll thread.
}
