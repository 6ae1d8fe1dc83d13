#pragma once

// The simulator's own Modbus encoding: CRC-16, RTU and TCP (MBAP) framing, and the protocol
// data units of the requests it serves. Written from the protocol, independently of the tool's
// master, so that the two check one another.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kUnitId = 1;
inline constexpr std::uint8_t kFnReadHolding = 3;
inline constexpr std::uint8_t kFnWriteSingle = 6;
inline constexpr std::uint8_t kFnWriteMultiple = 16;
// The converter's block read of a record store: one block of 100 registers by a block index.
inline constexpr std::uint8_t kFnRecordBlock = 7;
inline constexpr std::uint16_t kBlockRegisters = 100;

inline constexpr std::uint8_t kExIllegalFunction = 1;
inline constexpr std::uint8_t kExIllegalAddress = 2;
inline constexpr std::uint8_t kExIllegalValue = 3;
inline constexpr std::uint8_t kExNonRemote = 0xF0;

// Largest register counts a request may carry (they keep a frame within 256 bytes).
inline constexpr std::uint16_t kMaxReadCount = 125;
inline constexpr std::uint16_t kMaxWriteCount = 123;

// CRC-16/MODBUS: init 0xFFFF, reflected polynomial 0xA001, no final XOR.
std::uint16_t Crc16(std::span<const std::uint8_t> data);
// Appends the CRC of everything in `frame`, low byte first.
void AppendCrc(Bytes& frame);
// True when the last two bytes of `frame` are the CRC of the bytes before them.
bool CrcMatches(std::span<const std::uint8_t> frame);

std::uint16_t GetU16(std::span<const std::uint8_t> data, std::size_t at);
void PutU16(Bytes& out, std::uint16_t value);

// Protocol data units (function code first).
Bytes ReadHoldingPdu(std::uint16_t start, std::uint16_t count);
Bytes WriteSinglePdu(std::uint16_t reg, std::uint16_t value);
Bytes WriteMultiplePdu(std::uint16_t start, std::span<const std::uint16_t> values);
Bytes ExceptionPdu(std::uint8_t function, std::uint8_t code);

// Whole frames around a PDU.
Bytes RtuFrame(std::uint8_t address, std::span<const std::uint8_t> pdu);
Bytes TcpFrame(std::uint16_t transactionId, std::uint8_t unit, std::span<const std::uint8_t> pdu);

// The length of the RTU request at the front of `buffer`, CRC included, when its function code
// tells it (and, for the multiple writes, once the byte count has arrived). nullopt: not known
// yet, or not known from the function code; such a frame ends at the line's silence.
std::optional<std::size_t> RtuRequestLength(std::span<const std::uint8_t> buffer);

// The MBAP header of a TCP frame.
struct MbapHeader {
  std::uint16_t transactionId = 0;
  std::uint16_t protocolId = 0;
  std::uint16_t length = 0;  // bytes after the length field: unit id and PDU
  std::uint8_t unit = 0;
};
inline constexpr std::size_t kMbapSize = 7;
// nullopt when fewer than 7 bytes are given.
std::optional<MbapHeader> ParseMbap(std::span<const std::uint8_t> buffer);

// The fields of a request PDU as far as its function code defines them; for functions the
// simulator does not decode, only the function code is set.
struct DecodedRequest {
  std::uint8_t function = 0;
  std::uint16_t start = 0;  // first register, the register of a single write, or a block index
  std::uint16_t count = 0;  // registers read or written (1 for a single write and a block read)
  std::vector<std::uint16_t> values;  // values written
  bool wellFormed = false;            // the PDU's length and byte count fit its function
};
DecodedRequest DecodeRequestPdu(std::span<const std::uint8_t> pdu);

}  // namespace sim
