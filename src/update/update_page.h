#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/tab_page.h"

class Analog;

// The "PCS_Update " page (tab 5, template 142): the firmware update of up to ten converters.
class Update : public TabPage {
 public:
  void Create(ui::Backend& backend, ui::Window& host);

  void InitPage(Analog* analog);
  void StopWorkers();

  // The page's copies of the main dialog's link flags.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  Analog* m_analog = nullptr;
};
