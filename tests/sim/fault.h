#pragma once

// Ways the simulated converter can misbehave on a request, set from a test for the next
// request(s), for every request that touches a register, or only for its reads (FaultPlan).
// Several faults may apply to one request; they combine in a fixed order: the request is refused
// or dropped first (Exception, RtuFormRefusal, ExceptionWithFunction, Silent, Reset, Close), then
// the reply is altered (Zeros, WrongTransactionId, CorruptCrc, Truncate) or lost (LostReply),
// then it is sent: after the Delay, with a StaleBefore
// reply and NoiseBefore bytes ahead of it, in two parts when Split or one byte at a time when
// Trickle, and with NoiseAfter bytes and a StaleAfter reply behind it. What is sent with no wait
// between goes out in one write.
// Repeat at once doubles the altered reply before it is sent (a Split then cuts the doubled
// bytes); a late Repeat sends the copy on its own, `delay` after the reply.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

enum class FaultKind {
  Delay,               // wait `delay` before replying
  Split,               // send the first `bytes` bytes, wait `delay`, send the rest
  Truncate,            // send only the first `bytes` bytes of the reply
  CorruptCrc,          // RTU: invert both CRC bytes (TCP frames carry no CRC: no effect)
  WrongTransactionId,  // TCP: reply with the complement of the request's transaction id
                       // (RTU frames carry none: no effect)
  Repeat,              // send the reply twice (a gateway that repeats): back to back in one
                       // write, or the copy `delay` after the reply; the next request is
                       // served after the copy
  StaleBefore,         // send an earlier reply (`age` replies back on the same transport, from
                       // any connection) before the real one; nothing if there is none
  StaleAfter,          // ... after the real one
  Exception,           // refuse with exception `code`; the request is not carried out
  RtuFormRefusal,      // refuse with the RTU-form exception frame (address, function | 0x80,
                       // `code`, CRC), also over TCP; the request is not carried out
  Reset,               // TCP: drop the connection with a reset (RST), no reply
  Close,               // TCP: close the connection (FIN), no reply
  Silent,              // no reply; the request is not carried out
  // --- Replies that are no answer, and a peer that trickles.
  ExceptionWithFunction,  // refuse with exception `code` under the function code `function`
                          // (another request's, such as 0x83 to a write); not carried out
  NoiseBefore,            // send the bytes `noise` (line noise) just before the reply, or
                          // alone with Silent; one byte every `delay` when it is given (a line
                          // that keeps picking noise up), else all at once
  NoiseAfter,             // ... just after it
  Trickle,                // send the reply one byte at a time, `delay` before each byte
  // --- A converter that holds other values than the store.
  Zeros,  // answer a read with 0 in every register it asks for; the store keeps its values,
          // and the measurements that they calibrate read as before (a converter that holds 0
          // in its coefficient registers and keeps its calibration elsewhere)
  // --- An answer lost on its way back.
  LostReply,  // carry the request out (a write changes the store) and send nothing back
  // --- A gateway whose copies come late.
  LateCopy,  // send a copy of the (altered) reply `delay` after it, on the connection's own
             // timer: the requests that come meanwhile are answered at once, so the copy comes
             // behind later replies (TCP; over RTU, where one request is served at a time, it
             // is sent as a late Repeat)
};
// Over RTU a slave cannot cut the line, so Reset and Close act there as Silent.

struct Fault {
  FaultKind kind = FaultKind::Silent;
  std::chrono::milliseconds delay{0};
  std::size_t bytes = 0;
  std::uint8_t code = 0;
  int age = 1;  // 1: the reply sent just before this request's
  // --- The function code of ExceptionWithFunction, the bytes of NoiseBefore and NoiseAfter.
  std::uint8_t function = 0;
  std::vector<std::uint8_t> noise = {};

  static Fault Delay(std::chrono::milliseconds d) { return {FaultKind::Delay, d}; }
  static Fault Split(std::size_t firstBytes, std::chrono::milliseconds gap) {
    return {FaultKind::Split, gap, firstBytes};
  }
  static Fault Truncate(std::size_t keep) { return {FaultKind::Truncate, {}, keep}; }
  static Fault CorruptCrc() { return {FaultKind::CorruptCrc}; }
  static Fault WrongTransactionId() { return {FaultKind::WrongTransactionId}; }
  static Fault StaleBefore(int age = 1) { return {FaultKind::StaleBefore, {}, 0, 0, age}; }
  static Fault StaleAfter(int age = 1) { return {FaultKind::StaleAfter, {}, 0, 0, age}; }
  // A gateway that repeats: the copy at once, or `late` after the reply.
  static Fault Repeat(std::chrono::milliseconds late = {}) { return {FaultKind::Repeat, late}; }
  static Fault Exception(std::uint8_t c) { return {FaultKind::Exception, {}, 0, c}; }
  static Fault RtuFormRefusal(std::uint8_t c) { return {FaultKind::RtuFormRefusal, {}, 0, c}; }
  static Fault Reset() { return {FaultKind::Reset}; }
  static Fault Close() { return {FaultKind::Close}; }
  static Fault Silent() { return {FaultKind::Silent}; }
  static Fault ExceptionWithFunction(std::uint8_t function, std::uint8_t c) {
    return {FaultKind::ExceptionWithFunction, {}, 0, c, 1, function};
  }
  static Fault NoiseBefore(std::vector<std::uint8_t> bytes,
                           std::chrono::milliseconds perByte = {}) {
    return {FaultKind::NoiseBefore, perByte, 0, 0, 1, 0, std::move(bytes)};
  }
  static Fault NoiseAfter(std::vector<std::uint8_t> bytes) {
    return {FaultKind::NoiseAfter, {}, 0, 0, 1, 0, std::move(bytes)};
  }
  static Fault Trickle(std::chrono::milliseconds perByte) { return {FaultKind::Trickle, perByte}; }
  static Fault Zeros() { return {FaultKind::Zeros}; }
  static Fault LostReply() { return {FaultKind::LostReply}; }
  static Fault LateCopy(std::chrono::milliseconds late) { return {FaultKind::LateCopy, late}; }
};

}  // namespace sim
