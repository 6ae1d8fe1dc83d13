/*
 * Updates the information page's atomic failure count after one converter read, without a lock.
 */
#include "pages/control/converter_read_count.h"

#include <atomic>

#include "pages/live/analog_page.h"

void CountConverterRead(Analog* analogPage, bool ok) {
  if (analogPage == nullptr) return;
  std::atomic<int>& count = analogPage->m_timeoutErrorCount;
  if (ok) {
    count.store(0);
    return;
  }
  int seen = count.load();
  // A failed exchange reloads seen, so a reset or another increment made meanwhile is not lost;
  // the count grows only while non-negative.
  while (seen >= 0 && !count.compare_exchange_weak(seen, seen + 1)) {
  }
}
