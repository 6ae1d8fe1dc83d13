#include "pages/control/regulation_page.h"

#include "res/page_templates.h"

void Regulation::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::RegulationPageTemplate(), backend, host);
}

void Regulation::EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp);
  // Not built yet: enabling the page's controls.
  m_enabled.store(enable);
}

void Regulation::StartWorkers() {
  // Not built yet: the write worker and the refresh thread.
}

void Regulation::StopWorkers() {
  // Not built yet: the write worker and the refresh thread.
}
