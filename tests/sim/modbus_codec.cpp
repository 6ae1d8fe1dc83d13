/*
 * Encodes and decodes the simulator's Modbus frames. GetU16 and PutU16 read and write big-endian
 * 16-bit fields, the RTU CRC is appended low byte first, and TCP frames get an MBAP header.
 * Request PDUs are decoded into a DecodedRequest for the handlers. The builders return new byte
 * vectors and keep no state.
 */
#include "sim/modbus_codec.h"

namespace sim {

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : data) {
    // Bitwise, reflected form: each byte enters at the low end, then eight shifts follow, XORing
    // the polynomial whenever a 1 bit falls out.
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = (crc & 1u) != 0;
      crc >>= 1;
      if (carry) crc ^= 0xA001;
    }
  }
  return crc;
}

void AppendCrc(Bytes& frame) {
  const std::uint16_t crc = Crc16(frame);
  // Low byte first, the reverse of the big-endian data fields.
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool CrcMatches(std::span<const std::uint8_t> frame) {
  // At least one byte besides the two CRC bytes is needed.
  if (frame.size() < 3) return false;
  const std::size_t body = frame.size() - 2;
  const std::uint16_t crc = Crc16(frame.first(body));
  return frame[body] == (crc & 0xFF) && frame[body + 1] == (crc >> 8);
}

std::uint16_t GetU16(std::span<const std::uint8_t> data, std::size_t at) {
  // Big-endian: bytes 0x02 0x8A give 650.
  return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

void PutU16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

Bytes ReadHoldingPdu(std::uint16_t start, std::uint16_t count) {
  Bytes pdu{kFnReadHolding};
  PutU16(pdu, start);
  PutU16(pdu, count);
  return pdu;
}

Bytes WriteSinglePdu(std::uint16_t reg, std::uint16_t value) {
  Bytes pdu{kFnWriteSingle};
  PutU16(pdu, reg);
  PutU16(pdu, value);
  return pdu;
}

Bytes WriteMultiplePdu(std::uint16_t start, std::span<const std::uint16_t> values) {
  Bytes pdu{kFnWriteMultiple};
  PutU16(pdu, start);
  PutU16(pdu, static_cast<std::uint16_t>(values.size()));
  // The byte count is two per value, so two values give 4.
  pdu.push_back(static_cast<std::uint8_t>(values.size() * 2));
  for (std::uint16_t v : values) PutU16(pdu, v);
  return pdu;
}

Bytes ExceptionPdu(std::uint8_t function, std::uint8_t code) {
  // Setting the high bit turns function 6 into 0x86.
  return Bytes{static_cast<std::uint8_t>(function | 0x80), code};
}

Bytes RtuFrame(std::uint8_t address, std::span<const std::uint8_t> pdu) {
  Bytes frame{address};
  frame.insert(frame.end(), pdu.begin(), pdu.end());
  AppendCrc(frame);
  return frame;
}

Bytes TcpFrame(std::uint16_t transactionId, std::uint8_t unit, std::span<const std::uint8_t> pdu) {
  Bytes frame;
  frame.reserve(kMbapSize + pdu.size());
  PutU16(frame, transactionId);
  PutU16(frame, 0);
  // The length counts the unit byte plus the PDU, so a 5-byte PDU gives 6.
  PutU16(frame, static_cast<std::uint16_t>(pdu.size() + 1));
  frame.push_back(unit);
  frame.insert(frame.end(), pdu.begin(), pdu.end());
  return frame;
}

std::optional<std::size_t> RtuRequestLength(std::span<const std::uint8_t> buffer) {
  if (buffer.size() < 2) return std::nullopt;
  switch (buffer[1]) {
    case 1:  // the fixed-size requests: address, function, two words, CRC
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      // Address, function, two 16-bit words and the 2-byte CRC make 8 bytes.
      return 8;
    case 15:
    case 16:  // address, function, start, count, byte count, data, CRC
      if (buffer.size() < 7) return std::nullopt;
      // The byte count at index 6 plus 9 fixed bytes: 4 data bytes give 13.
      return std::size_t{9} + buffer[6];
    default:
      return std::nullopt;
  }
}

std::optional<MbapHeader> ParseMbap(std::span<const std::uint8_t> buffer) {
  if (buffer.size() < kMbapSize) return std::nullopt;
  MbapHeader h;
  h.transactionId = GetU16(buffer, 0);
  h.protocolId = GetU16(buffer, 2);
  h.length = GetU16(buffer, 4);
  h.unit = buffer[6];
  return h;
}

DecodedRequest DecodeRequestPdu(std::span<const std::uint8_t> pdu) {
  DecodedRequest r;
  // An empty PDU leaves function 0 and wellFormed false.
  if (pdu.empty()) return r;
  r.function = pdu[0];
  switch (r.function) {
    case kFnReadHolding:
      if (pdu.size() != 5) return r;
      r.start = GetU16(pdu, 1);
      r.count = GetU16(pdu, 3);
      r.wellFormed = true;
      return r;
    case kFnWriteSingle:
      if (pdu.size() != 5) return r;
      r.start = GetU16(pdu, 1);
      r.count = 1;
      r.values = {GetU16(pdu, 3)};
      r.wellFormed = true;
      return r;
    case kFnWriteMultiple: {
      if (pdu.size() < 6) return r;
      r.start = GetU16(pdu, 1);
      r.count = GetU16(pdu, 3);
      const std::size_t byteCount = pdu[5];
      // The values that did arrive are kept for the log even when the PDU is malformed.
      for (std::size_t at = 6; at + 1 < pdu.size() && at + 1 < 6 + byteCount; at += 2) {
        r.values.push_back(GetU16(pdu, at));
      }
      // Well formed only when the PDU ends right after the declared bytes and there are two of
      // them per register: count 2 needs byte count 4 and 10 bytes in all.
      r.wellFormed = pdu.size() == 6 + byteCount && byteCount == std::size_t{r.count} * 2;
      return r;
    }
    case kFnRecordBlock:
      // The block index stands in for the first register, and the block counts as one: a
      // register fault set on an index then hits the reads of that one block.
      if (pdu.size() != 5) return r;
      r.start = GetU16(pdu, 1);
      r.count = 1;
      // The second word must equal kBlockRegisters; any other value still sets start and count,
      // but not wellFormed.
      r.wellFormed = GetU16(pdu, 3) == kBlockRegisters;
      return r;
    default:
      return r;
  }
}

}  // namespace sim
