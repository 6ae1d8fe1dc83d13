#pragma once

// The converter's side of a transaction, apart from the transport: takes one request frame's
// content, carries it out on the register store through the handler of its function code,
// applies the faults that tests have set, logs it, and says what the transport must do (send
// these bytes, wait, reset or close the connection). Thread-safe: every TCP connection and the
// serial line call it from their own threads.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sim/fault_plan.h"
#include "sim/modbus_codec.h"
#include "sim/register_store.h"
#include "sim/request_log.h"

namespace sim {

struct Request {
  Transport transport = Transport::Tcp;
  int connection = 0;
  std::uint16_t transactionId = 0;  // TCP only
  std::uint8_t unit = 0;            // unit id (TCP) or slave address (RTU)
  Bytes pdu;                        // function code and data
  Bytes frame;                      // the whole frame as received
  DecodedRequest decoded;           // the PDU's fields (DecodeRequestPdu)
};

// The reply of a function handler: a PDU (function code and data, or an exception PDU), or an
// empty PDU for no reply at all; and bytes sent as they stand after it (a converter's raw
// stream, which is no Modbus frame).
struct Reply {
  Bytes pdu;
  Bytes raw = {};
  // Over TCP, the transaction id of the reply when it is not the request's (a converter that
  // answers some blocks with an id of its own).
  std::optional<std::uint16_t> transactionId = {};
};

// Serves one function code. Called without any lock of the responder held.
using FunctionHandler = std::function<Reply(const Request&, RegisterStore&)>;

// One thing for the transport to do, in order. Later: `bytes` to be sent `wait` from now without
// holding up what follows (a transport that cannot, waits and sends them in turn). Hold: a wait
// of `hold`, finer than Wait's.
struct ReplyStep {
  enum class Kind { Send, Wait, Reset, Close, Later, Hold };
  Kind kind = Kind::Send;
  Bytes bytes;                        // Send, Later
  std::chrono::milliseconds wait{0};  // Wait, Later
  std::chrono::microseconds hold{0};  // Hold

  static ReplyStep Send(Bytes b) { return ReplyStep{Kind::Send, std::move(b), {}}; }
  static ReplyStep Wait(std::chrono::milliseconds w) { return ReplyStep{Kind::Wait, {}, w}; }
  static ReplyStep Reset() { return ReplyStep{Kind::Reset, {}, {}}; }
  static ReplyStep Close() { return ReplyStep{Kind::Close, {}, {}}; }
  static ReplyStep Later(Bytes b, std::chrono::milliseconds after) {
    return ReplyStep{Kind::Later, std::move(b), after};
  }
  static ReplyStep Hold(std::chrono::microseconds h) { return ReplyStep{Kind::Hold, {}, {}, h}; }
};
using ReplyPlan = std::vector<ReplyStep>;

// A gateway between the tool and the converter, as some sites have, acting on every reply to
// the converter's unit: one that repeats sends each reply twice (the copy right behind it, or
// `repeatLate` after it), and a noisy RTU line puts `rtuNoise` in front of each RTU reply. The
// faults of a request come first: a Repeat or NoiseBefore set by a test wins over the gateway's.
// One that copies late sends a copy of each reply `copyLate` after it on a timer of its own
// (Fault::LateCopy), while the later requests are answered as they come. `answerTime`: how long
// the converter behind the gateway takes to answer a request (a block takes about that long, as
// through a real gateway's serial side), over TCP.
struct GatewayMode {
  bool repeat = false;
  std::chrono::milliseconds repeatLate{0};
  Bytes rtuNoise = {};
  bool lateCopies = false;
  std::chrono::milliseconds copyLate{0};
  std::chrono::microseconds answerTime{0};

  static GatewayMode Repeating(std::chrono::milliseconds late = {}) { return {true, late}; }
  static GatewayMode NoisyRtu(Bytes noise) { return {false, {}, std::move(noise)}; }
  static GatewayMode CopyingLate(std::chrono::milliseconds late,
                                 std::chrono::microseconds answerTime = {}) {
    return {false, {}, {}, true, late, answerTime};
  }
  static GatewayMode AnsweringAfter(std::chrono::microseconds answerTime) {
    return {false, {}, {}, false, {}, answerTime};
  }
};

// Takes bytes that are no Modbus frame (a connection's whole buffer), such as the raw texts of a
// firmware update, and says what to send back. Called without any lock of the responder held.
using RawHandler = std::function<ReplyPlan(const Bytes& bytes, int connection)>;

class Responder {
 public:
  Responder(RegisterStore& store, FaultPlan& faults, RequestLog& log);

  ReplyPlan Handle(const Request& request);

  // Replaces (or, with an empty handler, removes) the handler of a function code. Functions 3,
  // 6 and 16 have built-in handlers; a function without a handler is refused with exception 1.
  void SetFunctionHandler(std::uint8_t function, FunctionHandler handler);

  // Bytes that are no Modbus frame go to this handler (an empty one drops them, as before).
  void SetRawHandler(RawHandler handler);
  ReplyPlan HandleRaw(const Bytes& bytes, int connection);

  // In non-remote mode the writes (functions 6 and 16) are refused with exception 0xF0.
  void SetNonRemote(bool nonRemote);
  bool NonRemote() const;

  // The gateway in front of the converter; the default one is transparent.
  void SetGateway(GatewayMode gateway);

 private:
  Reply Dispatch(const Request& request);
  // The reply frame sent `age` replies before the coming one, or empty.
  Bytes EarlierReply(Transport transport, int age) const;
  void Remember(Transport transport, const Bytes& frame);
  // Adds what the gateway does to every reply on `transport` to a request's faults.
  void AddGatewayFaults(Transport transport, std::vector<Fault>& faults) const;
  // How long the gateway's converter takes to answer on `transport`.
  std::chrono::microseconds AnswerTime(Transport transport) const;

  RegisterStore& m_store;
  FaultPlan& m_faults;
  RequestLog& m_log;

  mutable std::mutex m_mutex;
  std::map<std::uint8_t, FunctionHandler> m_handlers;
  RawHandler m_rawHandler;
  bool m_nonRemote = false;
  GatewayMode m_gateway;
  std::map<Transport, std::deque<Bytes>> m_history;
};

}  // namespace sim
