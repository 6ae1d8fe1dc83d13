#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/live/analog_page.h"
#include "pages/tab_page.h"

namespace comm {
class ModbusMaster;
}

// The "PCS_Set " page (tab 3, template 130): device settings behind access codes, factory
// functions, calibration.
class Setting : public TabPage {
 public:
  void Create(ui::Backend& backend, ui::Window& host);

  // Called at start with (false, true) and after every link change with (link up, link mode).
  void EnableControls(bool enable, bool linkIsTcp);
  void ShowSettingsGroup(bool show);
  void ShowCommandGroup(bool show);
  void ShowCalibrationGroup(bool show);
  void StartWorkers();
  void StopWorkers();

  // The page's copies of the main dialog's link flags.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The first argument of the last EnableControls.
  std::atomic<std::uint8_t> m_enabled{0};
  Analog::RegisterImage* m_analogImage = nullptr;
  std::atomic<int> m_active{0};
  Analog* m_analogPage = nullptr;
  comm::ModbusMaster* m_modbus = nullptr;
  // The control with the keyboard focus, and its parent (a combo box whose edit has the focus).
  std::atomic<int> m_focusedCtrlId{0};
  std::atomic<std::uint8_t> m_focusValid{0};
  std::atomic<int> m_focusedParentId{0};
  std::atomic<std::uint8_t> m_focusedParentValid{0};
};
