#include "pages/control/setting_page.h"

#include "res/page_templates.h"

void Setting::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::SettingPageTemplate(), backend, host);
}

void Setting::EnableControls(bool enable, bool linkIsTcp) {
  m_linkIsTcp.store(linkIsTcp ? 1 : 0);
  // Not built yet: enabling the page's controls.
  m_enabled.store(enable ? 1 : 0);
}

void Setting::ShowSettingsGroup(bool /*show*/) {
  // Not built yet: the settings group.
}

void Setting::ShowCommandGroup(bool /*show*/) {
  // Not built yet: the command group.
}

void Setting::ShowCalibrationGroup(bool /*show*/) {
  // Not built yet: the calibration group.
}

void Setting::StartWorkers() {
  // Not built yet: the write worker, the refresh thread and the calibration initialisation.
}

void Setting::StopWorkers() {
  // Not built yet: the write worker, the refresh thread and the calibration initialisation.
}
