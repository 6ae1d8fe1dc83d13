#pragma once

#include <cstddef>
#include <cstdint>

namespace comm {

// CRC-16/MODBUS (initial 0xFFFF, reflected polynomial 0xA001, no final XOR). On the wire the CRC
// follows the frame low byte first. 0 for a missing buffer or an empty one.
uint16_t ModbusCrc16(const uint8_t* data, int length);

// The CRC of exactly six bytes, for the record page's fixed 8-byte request. The second argument
// is ignored; it is kept so that callers written against the old signature still compile.
uint16_t ModbusCrc16Fixed6(const uint8_t* data, int ignored = 0);

}  // namespace comm
