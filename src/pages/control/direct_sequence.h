#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

#include "pages/control/pending_command_slot.h"

// A short sequence of single-register writes that a command makes itself while it holds its
// page's slot (a direct claim), one after the other with a pause after each.

struct RegisterWrite {
  std::uint16_t reg;
  std::uint16_t value;
};

// Pauses between the writes; false when the pause was cut short (the program is closing).
using SequencePause = std::function<bool(std::chrono::milliseconds)>;

// A pause of the UI thread (it is never cut short).
bool PauseHere(std::chrono::milliseconds pause);

// Writes `writes` in order through `claim`, pausing `pause` after every write that succeeds
// (the last one included); stops at the first write that fails or pause that is cut short,
// leaving the rest unwritten. True when every write succeeded.
bool WriteInTurn(PendingCommandSlot::Claim& claim, const PendingCommandSlot::Writer& write,
                 std::span<const RegisterWrite> writes, std::chrono::milliseconds pause,
                 const SequencePause& sleep = PauseHere);
