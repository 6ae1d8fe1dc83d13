#include "records/download_page.h"

#include "res/page_templates.h"

void Download::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::DownloadPageTemplate(), backend, host);
}

void Download::Init(Analog* analog, Monitor* monitor, comm::ModbusMaster* modbus) {
  SetLinkState(0, 1);
  m_analog = analog;
  m_monitor = monitor;
  m_modbus = modbus;
  m_link = std::make_unique<comm::TcpLink>(m_converterPort);
  {
    std::lock_guard lock(m_folderMutex);
    m_logFolder = ".//log/";
  }
  // Not built yet: the log folder, the page options and the download and one-click threads.
}

void Download::SetLinkState(std::uint8_t enable, std::uint8_t tcp) {
  m_linkIsTcp.store(tcp);
  // Not built yet: enabling the page's controls.
  m_enabled.store(enable);
}

void Download::StopWorkers() {
  // Not built yet: the download and one-click threads, which go before the link they use.
  m_link.reset();
}

std::string Download::LogFolder() const {
  std::lock_guard lock(m_folderMutex);
  return m_logFolder;
}
