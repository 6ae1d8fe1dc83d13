#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace comm {

// What the RTU and the TCP frame contexts have in common: the request being built, the bytes
// received for it and the reply accepted from them. The payload lies at a fixed place; each
// builder writes its header backwards into the room in front of it, so that header, payload and
// (RTU) CRC form one contiguous frame without the payload being moved.
struct ModbusFrame {
  static constexpr int kPayloadCapacity = 260;
  // The longest header in front of the payload (the TCP function 16 header) ...
  static constexpr int kHeaderRoom = 13;
  // ... and the room behind it for the RTU CRC.
  static constexpr int kTrailerRoom = 2;
  // Bigger than the longest reply either framing can carry (a one-byte byte count bounds it).
  static constexpr int kRxCapacity = 512;

  uint32_t m_functionCode = 0;  // replaced by the exception function code of an exception reply
  uint32_t m_start = 0;         // first register, or the register of a single write
  uint32_t m_count = 0;         // register count
  uint32_t m_role = 1;          // 1 master: the only role the tool plays

  std::array<uint8_t, kRxCapacity> m_rxBuffer{};
  std::array<uint8_t, kHeaderRoom + kPayloadCapacity + kTrailerRoom> m_txArea{};
  std::array<uint8_t, kRxCapacity> m_reply{};

  int32_t m_rxLength = 0;       // bytes in m_rxBuffer
  int32_t m_txLength = 0;       // length of the built frame
  int32_t m_replyLength = 0;    // length of the accepted reply (see each framing)
  int32_t m_payloadLength = 0;  // bytes in the payload, at most kPayloadCapacity

  uint8_t* Payload() { return m_txArea.data() + kHeaderRoom; }
  // The frame that the last BuildFrame made (m_txLength bytes).
  const uint8_t* Frame() const { return m_txArea.data() + m_txOffset; }

  // Appends `length` bytes to the payload when they fit in kPayloadCapacity; otherwise leaves the
  // payload unchanged and returns false.
  bool AppendPayload(const uint8_t* data, int length);

  // Takes the first `length` received bytes (at most m_rxLength) out of m_rxBuffer; the rest
  // moves to its start.
  void DropReceived(int length);

 protected:
  void ResetCommon();
  // Writes `id`, the function code, the start (and for functions 3, 4 and 16 the count, for 16
  // the byte count) in front of the payload: the request as an RTU frame carries it before its
  // CRC and a TCP frame behind its MBAP header. Returns its first byte and sets *length; nullptr
  // for another function code, or a function 16 payload too long for its one-byte byte count.
  uint8_t* BuildAddressedPart(uint32_t id, int* length);
  // Takes the received count as the scan's bound; false when it cannot be a real count.
  bool ReceivedLengthValid() const { return m_rxLength >= 0 && m_rxLength <= kRxCapacity; }

  int m_txOffset = kHeaderRoom;  // where the built frame starts in m_txArea
};

namespace detail {

// Where a reply scan's states 3, 4, 6 and 16 leave it.
enum class StepResult { Accepted, Restart };

// The resynchronising scan shared by both framings. Bytes rx[begin, length) are examined; `id`
// is the slave address (RTU) or unit id (TCP); `reply` receives the id at [0] and the function
// code at [1]. Returns 0 when `step` accepted a reply, the exception code of an exception reply
// that `exception` accepted (updating `functionCode`), or -2. `step(state, i)` is called with
// state 3, 4, 6 or 16 and the index of the byte after the function code; a restart examines
// that byte again in state 0. Only the request's own function code with bit 7 set starts an
// exception reply: `exception(i)`, with i the index of its exception code, returns that code
// (1..255) when the framing's rules accept the reply, or -1 to restart at that byte.
template <typename Step, typename Exception>
int ScanReply(const uint8_t* rx, int begin, int length, uint32_t id, uint32_t& functionCode,
              uint8_t* reply, Step step, Exception exception) {
  const uint32_t exceptionFunction = functionCode | 0x80;
  int state = 0;
  int i = begin;
  while (i < length) {
    const uint8_t b = rx[i];
    if (state == 0) {
      if (b == id) {
        reply[0] = b;
        state = 1;
      }
      ++i;
    } else if (state == 1) {
      if (b == 3 || b == 4 || b == 6 || b == 16) {
        reply[1] = b;
        if (b == functionCode) state = b;
        ++i;
      } else if (b == exceptionFunction) {
        ++i;
        const int code = exception(i);
        if (code > 0) {
          reply[1] = b;
          functionCode = b;
          return code;
        }
        state = 0;
      } else {
        state = 0;
      }
    } else {
      if (step(state, i) == StepResult::Accepted) return 0;
      state = 0;
    }
  }
  return -2;
}

}  // namespace detail
}  // namespace comm
