#pragma once

// Input and output on the simulator's sockets and terminals: carrying out a responder's reply
// plan, and error texts.

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "sim/modbus_codec.h"
#include "sim/responder.h"
#include "sim/stop_signal.h"

namespace sim {

// "what: <the text of errno>".
std::string ErrnoText(const std::string& what);

enum class PlanOutcome {
  Done,    // everything sent; keep serving
  Reset,   // the plan asks to drop the connection with a reset
  Close,   // the plan asks to close the connection
  Failed,  // the peer is gone, or a send could not finish in time
  Stopped  // the stop signal was raised
};

// Writes all of `bytes`, waiting at most about two seconds for the descriptor to take them.
// `isSocket` sends with MSG_NOSIGNAL so that a vanished peer cannot raise SIGPIPE.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes, bool isSocket, const StopSignal& stop);

// Closes a socket with a reset (RST) in place of an orderly close.
void CloseWithReset(int fd);

// Bytes that a plan's Later step leaves for the transport to send when they are due.
struct TimedSend {
  std::chrono::steady_clock::time_point due;
  Bytes bytes;
};

// Sends and waits as the plan says; stops at the first Reset or Close step and returns it. Later
// steps go to `later` (in the order they fall due) when it is given: what falls due goes out
// during a Hold as it falls due, and what fell due before goes out in front of the plan's next
// bytes; without `later` they are waited for and sent in turn.
PlanOutcome RunPlan(int fd, const ReplyPlan& plan, bool isSocket, const StopSignal& stop,
                    std::vector<TimedSend>* later = nullptr);

// Sends the timed bytes that have been due for `grace` or longer; false when the peer is gone.
bool SendDue(int fd, std::vector<TimedSend>& later, bool isSocket, const StopSignal& stop,
             std::chrono::milliseconds grace);

}  // namespace sim
