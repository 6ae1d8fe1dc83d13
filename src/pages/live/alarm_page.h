#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pages/live/guarded_image.h"
#include "pages/tab_page.h"

// The "Status Alarm " page (tab 1, template 136): the converter's active states and raised
// alarms. The information page's poll fills its images; the main dialog clears them when the
// link changes.
class Alarm : public TabPage {
 public:
  using WordImage = GuardedImage<std::uint16_t, 200>;

  void Create(ui::Backend& backend, ui::Window& host);

  void Init();
  void StopWorkers();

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
};
