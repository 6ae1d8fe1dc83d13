/*
 * Writes a register list one at a time through a held claim, sleeping after each write with a
 * sleep the caller may replace.
 */
#include "pages/control/direct_sequence.h"

#include <thread>

bool PauseHere(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
  return true;
}

bool WriteInTurn(PendingCommandSlot::Claim& claim, const PendingCommandSlot::Writer& write,
                 std::span<const RegisterWrite> writes, std::chrono::milliseconds pause,
                 const SequencePause& sleep) {
  for (const RegisterWrite& w : writes) {
    if (claim.Write(write, w.reg, w.value) != 0) return false;
    // A zero or negative pause skips the sleep, so the writes then run back to back.
    if (pause.count() > 0 && !sleep(pause)) return false;
  }
  return true;
}
