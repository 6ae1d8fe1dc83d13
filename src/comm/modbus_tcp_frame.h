#pragma once

#include <cstdint>

#include "comm/modbus_frame.h"

namespace comm {

// The Modbus TCP frame context: requests with their MBAP header for functions 3, 4, 6 and 16,
// and the check of a reply received on the TCP link.
//
// m_reply holds the accepted reply: the six MBAP bytes as received, unit id, function code, then
// the byte count and data of a read or the register and value (start and count) of an echo.
// m_replyLength is byte count + 9 for a read and 12 for an echo.
struct ModbusTcpFrame : ModbusFrame {
  uint32_t m_transactionId = 0;  // incremented before each request; its low 16 bits are sent
  uint32_t m_unitId = 1;         // unit identifier of requests and of accepted replies

  void Init();

  // Increments m_transactionId and builds the request for m_functionCode; returns its first byte
  // (m_txLength bytes). Builds nothing and returns nullptr for another function code, or for a
  // function 16 payload whose length does not fit the one-byte byte count.
  const uint8_t* BuildFrame();

  // Checks the first m_rxLength bytes of m_rxBuffer against the request: 0 accepted, -2 no valid
  // reply, or the exception code of an exception reply. The MBAP length must match the bytes
  // received; a read's reply, a write's echo and an exception reply must carry the request's
  // transaction and protocol ids; an exception reply is exactly unit, the request's function
  // with bit 7 set and a code that is not 0.
  int ParseFrame();

  // The converter refuses a single write on the TCP connection in RTU form: address, 0x86, the
  // exception code and the CRC. Returns that code when the received bytes are exactly such a
  // frame (five bytes, the unit id as address, a code that is not 0, a valid CRC); else -2.
  int RtuFormRefusal() const;

  // After a check that found no answer: the length of the frame that begins m_rxBuffer when it
  // is the reply to another transaction (protocol id 0, a length that a reply can have, a
  // transaction id that is not the request's), such as a gateway's repeat of an earlier reply or
  // a reply that came after its own transaction gave up. The receive passes over it to look for
  // its own answer behind it. Larger than m_rxLength while the rest of that frame has yet to
  // come; 0 when the buffer does not begin with such a frame.
  int OtherTransactionLength() const;
};

}  // namespace comm
