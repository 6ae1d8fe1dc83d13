/*
 * Computes the Modbus CRC one bit at a time, least significant bit first; the fixed variant always
 * covers exactly six bytes.
 */
#include "comm/modbus_crc.h"

namespace comm {

uint16_t ModbusCrc16(const uint8_t* data, int length) {
  if (data == nullptr || length < 1) return 0;
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // Tested before the shift, which discards that bit.
      const bool dropped = (crc & 1u) != 0;
      crc >>= 1;
      if (dropped) crc ^= 0xA001;
    }
  }
  return crc;
}

uint16_t ModbusCrc16Fixed6(const uint8_t* data, int /*ignored*/) {
  return ModbusCrc16(data, 6);
}

}  // namespace comm
