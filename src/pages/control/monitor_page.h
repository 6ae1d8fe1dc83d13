#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/tab_page.h"

namespace comm {
class ModbusMaster;
}
class Analog;

// The "Monitor_Set " page (tab 6, template 143): the converter's own communication settings,
// clock and identification.
class Monitor : public TabPage {
 public:
  void Create(ui::Backend& backend, ui::Window& host);

  // Called at start with (0, 1) and after every link change with (link up, link mode).
  void EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp);
  void StartWorkers();
  void StopWorkers();

  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The first argument of the last EnableControls.
  std::atomic<std::uint8_t> m_enabled{0};
  std::atomic<int> m_active{0};
  // The control with the keyboard focus, published by the main dialog every 10 ms.
  std::atomic<int> m_focusedCtrlId{-1};
  std::atomic<std::uint8_t> m_focusValid{0};
  comm::ModbusMaster* m_modbus = nullptr;
  Analog* m_analogPage = nullptr;
  // The page's copies of the main dialog's link flags.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
};
