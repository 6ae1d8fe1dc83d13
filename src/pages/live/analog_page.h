#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pages/live/analog_rows.h"
#include "pages/live/guarded_image.h"
#include "pages/live/point_table.h"
#include "pages/tab_page.h"
#include "platform/thread/worker.h"

namespace comm {
class ModbusMaster;
}
class Alarm;
class Setting;

// The "PCS_Information " page (tab 0, template 129): the converter's analog measurements,
// three points to a row, each as its name from the point table and its scaled value. It
// also owns the program's consecutive-failure counter and the seconds of the main dialog's
// time-out display, and the measurement and identification images.
//
// Its poll thread is the only reader of the measurement block (registers 101 to 200), the
// identification text (1 to 16) and, for the status and alarm page, the state (32, 33) and
// alarm (36 to 47) registers. It reads over Modbus TCP only, and only the blocks that the shown
// tab needs: the state and alarm blocks while the status tab is shown, the other two while the
// information, record or update tab is, and only while the TCP link is up.
class Analog : public TabPage {
 public:
  using RegisterImage = GuardedImage<std::uint8_t, 2000>;
  using DeviceIdImage = GuardedImage<std::uint16_t, 50>;

  void Create(ui::Backend& backend, ui::Window& host);

  // Columns and, when the point table can be read, its rows and the poll thread: 1 then, 0
  // when the file cannot be opened (no rows, no poll; the alarm and settings pages are not
  // kept). Once, on the UI thread.
  int InitPage(Alarm* alarmPage, Setting* settingPage, comm::ModbusMaster* modbus);
  // Stops and joins the page's workers; the main dialog calls it before the page goes.
  void StopWorkers();

  // One more failed read, unless the counter is negative or no link is up: a read that fails
  // because the link is gone is no time-out.
  void RaiseTimeoutErrorCount();
  // The measurement image is cleared and every value cell emptied at once: a cleared point
  // shows nothing until a new read fills the image. Any thread.
  void ClearMeasurements();

  bool OnKey(ui::Key) override { return true; }  // Enter and Esc never leave the page

  // Where InitPage reads the point table.
  std::string m_pointTableFile = kPointTableFile;

  // Consecutive failed reads, raised and reset by the pages' polls, watched by the main dialog.
  std::atomic<int> m_timeoutErrorCount{0};
  // Seconds shown after "Timeout Error:"; only the main dialog changes it.
  std::atomic<int> m_timeoutSeconds{5};
  comm::ModbusMaster* m_modbus = nullptr;
  // The count of "[analog_num]" and the points by number; set by InitPage before the poll
  // starts, read-only afterwards.
  std::int16_t m_pointCount = -1;
  std::array<AnalogPoint, kPointTableEntries> m_points{};
  Alarm* m_alarmPage = nullptr;
  Setting* m_settingPage = nullptr;
  // Bytes 0 to 199: holding registers 101 to 200 as received (big-endian).
  RegisterImage m_registerImage;
  // The page's copy of the link mode: 1 Modbus TCP.
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // 1 while a link is up (the pages' controls are enabled): the poll reads, and failed reads
  // count, only then.
  std::atomic<std::uint8_t> m_linkUp{0};
  // 1 while the information, record or update tab is shown.
  std::atomic<int> m_active{1};
  // Words 0 to 15: holding registers 1 to 16, the identification text.
  DeviceIdImage m_deviceIdRegs;

 protected:
  // The page's copies of the link mode and state. While no link can bring the measurements (no
  // link up, or the COM port, over which the poll reads nothing), the images and every value
  // cell are emptied at once, and a read begun before is not shown: values come back only from
  // a read over a link that is up.
  void OnLinkChanged(const LinkState& link) override;

 private:
  void PollPass(platform::Worker& self);
  void ReadStatesAndAlarms(platform::Worker& self, Alarm& alarm);
  void ReadMeasurements(Alarm* alarm);
  void ReadDeviceId();
  // Stores a block read while m_linkGeneration was `generation`, unless the link that it came
  // over has ended since; under m_valuesMutex.
  template <typename Image, typename Values>
  void StoreRead(unsigned generation, Image& image, const Values& values);
  void RefreshValues();
  bool TcpLinkUp() const { return m_linkIsTcp.load() != 0 && m_linkUp.load() != 0; }
  // Writes every value cell, from `image` or empty when it holds no data; under m_valuesMutex.
  void ShowValues(const RegisterImage::Array& image, bool holdsData);

  std::vector<AnalogRow> m_rows;
  // A refresh and a clear of the values never interleave: an old value is never written over
  // the emptied cells.
  std::mutex m_valuesMutex;
  // Raised by every end of the link (under m_valuesMutex): a read taken under an older value
  // came over a link that has ended.
  std::atomic<unsigned> m_linkGeneration{0};
  std::unique_ptr<platform::Worker> m_pollThread;
};
