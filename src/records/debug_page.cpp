#include "records/debug_page.h"

#include "res/page_templates.h"

void Debug::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::DebugPageTemplate(), backend, host);
}

void Debug::StartWorkers() {
  // Not built yet: the export thread.
}

void Debug::StopWorkers() {
  // Not built yet: the export thread.
}
