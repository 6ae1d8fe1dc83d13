#include "pages/live/analog_page.h"

#include "res/page_templates.h"

void Analog::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::AnalogPageTemplate(), backend, host);
}

int Analog::InitPage(Alarm* alarmPage, Setting* settingPage, comm::ModbusMaster* modbus) {
  m_modbus = modbus;
  m_alarmPage = alarmPage;
  m_settingPage = settingPage;
  // Not built yet: the list's columns, the point table and the poll thread.
  return 0;
}

void Analog::StopWorkers() {
  // Not built yet: the poll thread.
}
