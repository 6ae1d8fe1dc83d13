#pragma once

#include <cstdint>

#include "platform/serial/serial_port.h"

namespace comm {

// Reads up to `n` bytes from `port` into `buffer`; returns how many were read (0 to n). A reply
// may take about 5 s to begin; after each chunk about 1 s of silence ends it; a reply that keeps
// coming is read until n bytes are in. The wait is on the descriptor, never a spin. With no port
// (or a port that fails) the call gives 0 after the 5-s budget, as a silent line would.
uint32_t SerialRead(platform::serial::Port* port, uint8_t* buffer, uint32_t n);

// The same on the program's COM port g_hCom, held for the duration of the call.
uint32_t SerialRead(uint8_t* buffer, uint32_t n);

}  // namespace comm
