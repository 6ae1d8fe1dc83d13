#pragma once

#include <chrono>
#include <cstdint>

#include "platform/serial/serial_port.h"
#include "platform/thread/stop_flag.h"

namespace comm {

// Reads up to `n` bytes from `port` into `buffer`; returns how many were read (0 to n). A reply
// may take about 5 s to begin; after each chunk about 1 s of silence ends it; a reply that keeps
// coming is read until n bytes are in, but never for longer in all than those 5 s, the time of
// n bytes on the line at the port's rate and one silence of 1 s (SerialReadBound): a peer that
// trickles its bytes cannot hold the caller for longer. The wait is on the descriptor, never a
// spin. With no port (or a port that fails) the call gives 0 after the 5-s budget, as a silent
// line would. A port interrupted (closed by the engineer) ends the call at once with what came;
// so does `stop`, when given and requested.
uint32_t SerialRead(platform::serial::Port* port, uint8_t* buffer, uint32_t n,
                    const platform::StopFlag* stop = nullptr);

// Goes on with a reply whose read began with SerialRead at `begun` for `first` bytes: reads up to
// `n` more bytes, waiting at most the silence of about 1 s for each chunk (the first too), and
// never beyond the bound of that first read (SerialReadBoundMs of `first`), however many such
// calls follow it: once that bound has passed it takes nothing, even bytes already waiting.
uint32_t SerialReadMore(platform::serial::Port* port, uint8_t* buffer, uint32_t n,
                        std::chrono::steady_clock::time_point begun, uint32_t first,
                        const platform::StopFlag* stop = nullptr);

// The same on the program's COM port g_hCom, held for the duration of the call.
uint32_t SerialRead(uint8_t* buffer, uint32_t n);

// The longest a read of `n` bytes at `baud` (0: the 9600 baud of a port not yet configured) may
// take in all, in milliseconds: 5000 + 1000 + n × 10 bits at that rate, rounded up.
int SerialReadBoundMs(uint32_t n, int baud);

}  // namespace comm
