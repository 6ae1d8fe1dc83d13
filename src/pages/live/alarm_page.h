#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "pages/live/guarded_image.h"
#include "pages/live/point_table.h"
#include "pages/tab_page.h"
#include "platform/thread/worker.h"

// The "Status Alarm " page (tab 1, template 136): the converter's active states and raised
// alarms in one list. The information page's poll fills the images and sets the change flags;
// this page's refresh thread turns them into rows every 1200 ms while its tab is shown.
//
// State n is bit n mod 16 of register 32 + n div 16; alarm code c is bit c mod 16 of register
// 36 + c div 16. Column 3 lists the active states' names; columns 0 to 2 the raised alarms
// (row number, "code:name", the local time at which the alarm was seen to rise), in the order
// of their slots. Rows are appended when needed and never deleted.
//
// Threads: the poll stores into the images (each guarded by its own lock) and raises the
// flags; the refresh, and every reset of the alarm state, run under the page's one refresh
// lock, so a refresh never meets a reset half way.
class Alarm : public TabPage {
 public:
  using WordImage = GuardedImage<std::uint16_t, 200>;
  // Slots for raised alarms: one per alarm bit of registers 36 to 47.
  static constexpr int kSlots = 192;

  // One raised (or formerly raised) alarm. A freed slot keeps its code and texts.
  struct ActiveAlarm {
    bool active = false;
    std::uint16_t code = 0;
    std::string name;  // "code:name", as listed
    std::string time;  // local time of the latest rise
  };

  void Create(ui::Backend& backend, ui::Window& host);

  // Columns, the state and alarm names from the point table, then the refresh thread. Once,
  // on the UI thread.
  void Init();
  // Stops and joins the refresh thread; the main dialog calls it before the page goes.
  void StopWorkers();

  // One refresh of the list from the images; the refresh thread calls it while the tab is
  // shown.
  void RefreshList();

  // The alarm block failed again and again: both images, the previous alarm image and every
  // slot are cleared. The screen keeps what it shows until data come back; the refresh after
  // that lists every alarm then raised with the time it is seen, and drops the rows of those
  // that fell meanwhile.
  void ClearAlarmState();

  // The poll's reads of the state and alarm registers, taken while LinkGeneration() was
  // `generation`: stored, and the refresh told, unless the link they came over has ended since.
  unsigned LinkGeneration() const { return m_linkGeneration.load(); }
  void StoreStates(unsigned generation, const std::array<std::uint16_t, 2>& words);
  void StoreAlarms(unsigned generation, const std::array<std::uint16_t, 12>& words);

  bool OnKey(ui::Key) override { return true; }  // Enter and Esc never leave the page

  // Where Init reads the state and alarm names.
  std::string m_pointTableFile = kPointTableFile;

  // Words 0 and 1: registers 32 and 33.
  WordImage m_statusImage;
  std::atomic<std::uint8_t> m_bStatusChanged{0};
  // Words 0 to 11: registers 36 to 47.
  WordImage m_alarmImage;
  // The alarm image as last processed.
  WordImage m_alarmPrev;
  std::atomic<std::uint8_t> m_bAlarmChanged{0};
  // 1 while this page's tab is shown.
  std::atomic<int> m_active{0};

 protected:
  // While no link can bring the states and alarms (no link up, or the COM port, over which the
  // poll reads nothing), the list shows nothing current, whether or not the tab is shown.
  void OnLinkChanged(const LinkState& link) override;

 private:
  // The link has ended: both images are cleared, the state column and the alarm rows emptied,
  // and a read begun before is not stored. The alarms listed become the previous alarm image,
  // so that the refresh after data come back shows every alarm still raised with the time it
  // was first seen, drops those that fell meanwhile and adds those that rose.
  void ForgetLiveData();
  void RefreshStates();
  void RefreshAlarms();
  void Rise(std::uint16_t code, const std::string& now);
  void Fall(std::uint16_t code);
  void ShowAlarmRows();
  void EnsureRows(int rows);
  const std::string& StateName(int number) const;

  // Everything below is the refresh's own state.
  std::mutex m_refreshMutex;
  int m_rowCount = 0;
  WordImage::Array m_statusShown{};
  int m_statusRowCount = 0;
  int m_alarmRowCount = 0;
  // After ClearAlarmState or ForgetLiveData: the alarm rows shown no longer match the slots.
  bool m_alarmRowsStale = false;
  // Raised by every end of the link (under m_refreshMutex).
  std::atomic<unsigned> m_linkGeneration{0};
  std::array<ActiveAlarm, kSlots> m_activeAlarms{};
  // Names, filled by Init before the refresh thread starts.
  StatusAlarmTables m_tables;

  std::unique_ptr<platform::Worker> m_refreshThread;
};
