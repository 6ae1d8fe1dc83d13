#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/live/guarded_image.h"
#include "pages/tab_page.h"

namespace comm {
class ModbusMaster;
}
class Alarm;
class Setting;

// The "PCS_Information " page (tab 0, template 129): the converter's analog measurements. It
// also owns the program's consecutive-failure counter and the seconds of the main dialog's
// time-out display, and the measurement and identification images.
class Analog : public TabPage {
 public:
  using RegisterImage = GuardedImage<std::uint8_t, 2000>;
  using DeviceIdImage = GuardedImage<std::uint16_t, 50>;

  void Create(ui::Backend& backend, ui::Window& host);

  // 1 when the point table was read and the poll thread runs, 0 otherwise.
  int InitPage(Alarm* alarmPage, Setting* settingPage, comm::ModbusMaster* modbus);
  // Stops and joins the page's workers; the main dialog calls it before the page goes.
  void StopWorkers();

  // Consecutive failed reads, raised and reset by the pages' polls, watched by the main dialog.
  std::atomic<int> m_timeoutErrorCount{0};
  // Seconds shown after "Timeout Error:"; only the main dialog changes it.
  std::atomic<int> m_timeoutSeconds{5};
  comm::ModbusMaster* m_modbus = nullptr;
  Alarm* m_alarmPage = nullptr;
  Setting* m_settingPage = nullptr;
  // Bytes 0 to 199: holding registers 101 to 200 as received (big-endian).
  RegisterImage m_registerImage;
  // The page's copy of the link mode: 1 Modbus TCP.
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // 1 while the information, record or update tab is shown.
  std::atomic<int> m_active{1};
  // Words 0 to 15: holding registers 1 to 16, the identification text.
  DeviceIdImage m_deviceIdRegs;
};
