#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/tab_page.h"

namespace comm {
class ModbusMaster;
}
class Analog;

// The "PCS_Control_Regulation " page (tab 2, template 134): run commands, power setpoints and
// control modes.
class Regulation : public TabPage {
 public:
  void Create(ui::Backend& backend, ui::Window& host);

  // Called at start with (0, 1) and after every link change with (link up, link mode).
  void EnableControls(std::uint8_t enable, std::uint8_t linkIsTcp);
  void StartWorkers();
  void StopWorkers();

  // The control with the keyboard focus, published by the main dialog every 10 ms.
  std::atomic<int> m_focusedCtrlId{-1};
  std::atomic<std::uint8_t> m_focusValid{0};
  std::atomic<int> m_active{0};
  comm::ModbusMaster* m_modbus = nullptr;
  std::atomic<std::uint8_t> m_enabled{0};
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  Analog* m_analogPage = nullptr;
};
