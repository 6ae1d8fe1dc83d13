#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "pages/tab_page.h"

namespace comm {
class ModbusMaster;
}
class Analog;
class Download;
class Monitor;

// The "Debug " page (tab 7, template 154): the one-key export of the key parameters.
class Debug : public TabPage {
 public:
  // The export button, which follows the link state.
  static constexpr int kExportButton = 1146;

  void Create(ui::Backend& backend, ui::Window& host);

  void StartWorkers();
  void StopWorkers();

  comm::ModbusMaster* m_modbus = nullptr;
  Analog* m_analog = nullptr;
  Download* m_download = nullptr;
  Monitor* m_monitor = nullptr;
  std::atomic<int> m_active{0};
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The record page's log folder as it stood at start-up; the folder button opens it.
  std::string m_folder;
};
