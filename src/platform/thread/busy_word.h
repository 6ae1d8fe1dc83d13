#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

// Takes a busy word from 0 to `taken` with one compare-and-set. While another holder has it,
// sleeps `interval` and tries again, at most `maxSleeps` times; false when it stayed taken
// through the last sleep (the word is then left untouched).
template <typename Word>
bool TakeBusyWord(std::atomic<Word>& word, int maxSleeps, Word taken = 1,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
  for (int sleeps = 0;; ++sleeps) {
    Word expected = 0;
    if (word.compare_exchange_strong(expected, taken, std::memory_order_acq_rel)) return true;
    if (sleeps >= maxSleeps) return false;
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace platform
