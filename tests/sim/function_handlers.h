#pragma once

// The built-in handlers of the simulated converter: read holding registers (3), write single
// register (6) and write multiple registers (16) on the register store. A malformed request or
// a bad count is refused with exception 3, a register the store does not know with exception 2.

#include "sim/responder.h"

namespace sim {

Reply ReadHoldingRegisters(const Request& request, RegisterStore& store);
Reply WriteSingleRegister(const Request& request, RegisterStore& store);
Reply WriteMultipleRegisters(const Request& request, RegisterStore& store);

}  // namespace sim
