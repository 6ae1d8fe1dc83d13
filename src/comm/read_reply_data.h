#pragma once

#include <cstdint>

#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"

namespace comm {

// The copy-out of a read whose reply the frame check accepted: count × 2 data bytes, in wire
// order, to `out` (when given). 0, or -2 when the accepted reply carries fewer data bytes than
// asked; then `out` is left as it was.
int CopyReadData(const ModbusRtuFrame& frame, uint16_t count, uint8_t* out);
int CopyReadData(const ModbusTcpFrame& frame, uint16_t count, uint8_t* out);

}  // namespace comm
