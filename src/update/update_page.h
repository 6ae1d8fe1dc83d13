#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/window.h"

class Analog;

// The "PCS_Update " page (tab 5, template 142): the firmware update of up to ten converters.
class Update : public ui::Handler {
 public:
  void Create(ui::Backend& backend, ui::Window& host);
  bool HasWindow() const { return m_wnd != nullptr; }
  ui::Window& Wnd() const { return *m_wnd; }

  void InitPage(Analog* analog);
  void StopWorkers();

  // The page's copies of the main dialog's link flags.
  std::atomic<std::uint8_t> m_tcpConnected{0};
  std::atomic<std::uint8_t> m_comOpen{0};
  Analog* m_analog = nullptr;

 private:
  std::unique_ptr<ui::Window> m_wnd;  // last: the window goes before the fields it shows
};
