#pragma once

#include <cstdint>

#include "comm/modbus_frame.h"

namespace comm {

// The Modbus RTU frame context: requests for functions 3, 4, 6 and 16 with their CRC, and the
// check of a reply received on the COM port.
//
// m_reply holds the accepted reply: address, function code, third byte, then the rest with its
// CRC. m_replyLength is its length without the CRC (address, function, byte count and data for
// a read; 0 for the echo of a write).
struct ModbusRtuFrame : ModbusFrame {
  uint32_t m_address = 1;  // slave address of requests and of accepted replies

  // Back to the state of a fresh master context (address 1).
  void Init();

  // Builds the request for m_functionCode and returns its first byte (m_txLength bytes, CRC
  // included). Builds nothing and returns nullptr for another function code, or for a function
  // 16 payload whose length does not fit the one-byte byte count.
  const uint8_t* BuildFrame();

  // Checks the first m_rxLength bytes of m_rxBuffer against the request: 0 accepted, -2 no valid
  // reply, or the exception code of an exception reply (m_functionCode then holds its function
  // code). Bytes in front of the reply (noise, a late reply's tail) are skipped. Every reply
  // needs its CRC: an exception reply is the request's function with bit 7 set, a code that is
  // not 0 and the CRC of the three bytes from the address on.
  int ParseFrame();

  // After a check that found no answer: the first place in m_rxBuffer where a reply begins that
  // more bytes could still complete (bytes in front of it, such as line noise, push its end
  // beyond what has come), and how many more bytes the soonest of such beginnings needs. Bytes
  // in front of `start` can be no part of any reply; `start` is m_rxLength and `missing` 0 when
  // no further byte can make a reply of what is there (both 0 for a count outside the buffer).
  // Whether the bytes then make one is the check's to say.
  struct Pending {
    int start;
    int missing;
  };
  Pending PendingReply() const;
};

}  // namespace comm
