#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/thread/stop_flag.h"

namespace platform {

// Takes a busy word from 0 to `taken` with one compare-and-set. While another holder has it,
// sleeps `interval` and tries again, at most `maxSleeps` times; false when it stayed taken
// through the last sleep (the word is then left untouched). With a `stop`, the wait ends at
// once, without the word, when that stop is (or has been) requested.
template <typename Word>
bool TakeBusyWord(std::atomic<Word>& word, int maxSleeps, Word taken = 1,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(10),
                  const StopFlag* stop = nullptr) {
  for (int sleeps = 0;; ++sleeps) {
    if (stop != nullptr && stop->Requested()) return false;
    Word expected = 0;
    if (word.compare_exchange_strong(expected, taken, std::memory_order_acq_rel)) return true;
    if (sleeps >= maxSleeps) return false;
    if (stop != nullptr) {
      if (!stop->SleepFor(interval)) return false;
    } else {
      std::this_thread::sleep_for(interval);
    }
  }
}

}  // namespace platform
