/*
 * Turns one decoded request into a plan of steps for the transport. Handle logs every request; one
 * for another unit gets an empty plan, while one for kUnitId takes the faults the fault plan hands
 * out for its range and function, adds the gateway's standing faults, and then either refuses it
 * or dispatches it to the function handler that works on the register store. The reply PDU is
 * framed for RTU or TCP, remembered per transport for later stale-reply faults, then damaged,
 * split or surrounded by noise and copies as the faults say. Finally Coalesced merges back-to-back
 * sends into single writes. Handlers, the non-remote flag, the gateway and the reply history are
 * shared between connection threads under m_mutex, which is released before any handler runs.
 */
#include "sim/responder.h"

#include <algorithm>
#include <utility>

#include "sim/function_handlers.h"

namespace sim {

namespace {

// Replies kept per transport for the stale-reply faults.
constexpr std::size_t kHistoryDepth = 16;

// Handle acts only on the first of these kinds in the fault list, so a later refusal in the same
// list is ignored.
bool Refuses(FaultKind kind) {
  switch (kind) {
    case FaultKind::Exception:
    case FaultKind::RtuFormRefusal:
    case FaultKind::Silent:
    case FaultKind::Reset:
    case FaultKind::Close:
    case FaultKind::ExceptionWithFunction:
      return true;
    default:
      return false;
  }
}

// With duplicates only the earliest counts; this is how a test's Repeat or NoiseBefore wins over
// the gateway's, which are appended after them.
const Fault* FindFault(const std::vector<Fault>& faults, FaultKind kind) {
  const auto it =
      std::find_if(faults.begin(), faults.end(), [&](const Fault& f) { return f.kind == kind; });
  return it == faults.end() ? nullptr : &*it;
}

// Noise in front of a reply: all at once, or one byte at a time when the fault paces it.
void AddNoiseBefore(const Fault& noise, ReplyPlan& plan) {
  // Without a delay the noise is one Send, which Coalesced joins to the reply; with 5 ms, three
  // bytes become Wait, Send, Wait, Send, Wait, Send.
  if (noise.delay.count() == 0) {
    plan.push_back(ReplyStep::Send(noise.noise));
    return;
  }
  for (const std::uint8_t byte : noise.noise) {
    plan.push_back(ReplyStep::Wait(noise.delay));
    plan.push_back(ReplyStep::Send(Bytes{byte}));
  }
}

// Bytes sent with no wait between them go out in one write, so that they arrive together: a
// stale reply or noise in front of a reply is on the line when the reply is.
ReplyPlan Coalesced(ReplyPlan plan) {
  // Only adjacent Sends merge; any Wait, Hold, Later, Reset or Close keeps them apart.
  // Send(stale), Send(reply), Wait, Send(copy) becomes Send(stale+reply), Wait, Send(copy).
  ReplyPlan out;
  for (ReplyStep& step : plan) {
    if (step.kind == ReplyStep::Kind::Send && !out.empty() &&
        out.back().kind == ReplyStep::Kind::Send) {
      out.back().bytes.insert(out.back().bytes.end(), step.bytes.begin(), step.bytes.end());
    } else {
      out.push_back(std::move(step));
    }
  }
  return out;
}

}  // namespace

Responder::Responder(RegisterStore& store, FaultPlan& faults, RequestLog& log)
    : m_store(store), m_faults(faults), m_log(log) {
  m_handlers[kFnReadHolding] = ReadHoldingRegisters;
  m_handlers[kFnWriteSingle] = WriteSingleRegister;
  m_handlers[kFnWriteMultiple] = WriteMultipleRegisters;
}

void Responder::SetFunctionHandler(std::uint8_t function, FunctionHandler handler) {
  std::lock_guard lock(m_mutex);
  // Removing a handler makes Dispatch refuse its function with exception 1.
  if (handler) {
    m_handlers[function] = std::move(handler);
  } else {
    m_handlers.erase(function);
  }
}

void Responder::SetRawHandler(RawHandler handler) {
  std::lock_guard lock(m_mutex);
  m_rawHandler = std::move(handler);
}

ReplyPlan Responder::HandleRaw(const Bytes& bytes, int connection) {
  RawHandler handler;
  {
    std::lock_guard lock(m_mutex);
    // Copied under the lock and called outside it, so the handler may call back into the
    // responder, and replacing it does not disturb a call in progress.
    handler = m_rawHandler;
  }
  // With no raw handler the plan is empty and the bytes get no answer.
  return handler ? handler(bytes, connection) : ReplyPlan{};
}

void Responder::SetNonRemote(bool nonRemote) {
  std::lock_guard lock(m_mutex);
  m_nonRemote = nonRemote;
}

bool Responder::NonRemote() const {
  std::lock_guard lock(m_mutex);
  return m_nonRemote;
}

void Responder::SetGateway(GatewayMode gateway) {
  std::lock_guard lock(m_mutex);
  m_gateway = std::move(gateway);
}

void Responder::AddGatewayFaults(Transport transport, std::vector<Fault>& faults) const {
  std::lock_guard lock(m_mutex);
  // Appended after the fault plan's faults, so a test's own faults are found first.
  if (m_gateway.repeat) faults.push_back(Fault::Repeat(m_gateway.repeatLate));
  if (m_gateway.lateCopies) faults.push_back(Fault::LateCopy(m_gateway.copyLate));
  if (transport == Transport::Rtu && !m_gateway.rtuNoise.empty()) {
    faults.push_back(Fault::NoiseBefore(m_gateway.rtuNoise));
  }
}

std::chrono::microseconds Responder::AnswerTime(Transport transport) const {
  std::lock_guard lock(m_mutex);
  // RTU always gets zero, so Handle never adds a Hold on the serial line.
  return transport == Transport::Tcp ? m_gateway.answerTime : std::chrono::microseconds{};
}

Reply Responder::Dispatch(const Request& request) {
  const std::uint8_t function = request.decoded.function;
  FunctionHandler handler;
  bool nonRemote = false;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_handlers.find(function);
    if (it != m_handlers.end()) handler = it->second;
    nonRemote = m_nonRemote;
  }
  // A missing handler is checked first, so an unknown function gets exception 1 even in non-remote
  // mode; reads still pass in non-remote mode.
  if (!handler) return Reply{ExceptionPdu(function, kExIllegalFunction)};
  if (nonRemote && (function == kFnWriteSingle || function == kFnWriteMultiple)) {
    return Reply{ExceptionPdu(function, kExNonRemote)};
  }
  return handler(request, m_store);
}

Bytes Responder::EarlierReply(Transport transport, int age) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_history.find(transport);
  // Age 1 is the last reply remembered; with history r1, r2, r3, age 3 gives r1. Age 0 or older
  // than the kept replies gives empty bytes, which Handle skips.
  if (age < 1 || it == m_history.end() || static_cast<std::size_t>(age) > it->second.size()) {
    return {};
  }
  return it->second[it->second.size() - static_cast<std::size_t>(age)];
}

void Responder::Remember(Transport transport, const Bytes& frame) {
  std::lock_guard lock(m_mutex);
  // The transport's history is created on first use and shared by all its connections; the oldest
  // entry is dropped beyond kHistoryDepth.
  auto& history = m_history[transport];
  history.push_back(frame);
  if (history.size() > kHistoryDepth) history.pop_front();
}

ReplyPlan Responder::Handle(const Request& request) {
  const DecodedRequest& d = request.decoded;
  RequestRecord record{request.transport,
                       request.connection,
                       request.transactionId,
                       request.unit,
                       d.function,
                       d.start,
                       d.count,
                       d.values,
                       request.frame,
                       0,
                       std::chrono::steady_clock::now()};
  // A request for another unit is none of this converter's business, and takes no fault.
  if (request.unit != kUnitId) {
    // No fault is taken for a foreign unit's request: m_faults.Take is not called.
    m_log.Add(std::move(record));
    return {};
  }

  std::vector<Fault> faults = m_faults.Take(d.start, d.count, d.function);
  AddGatewayFaults(request.transport, faults);
  ReplyPlan plan;
  const std::chrono::microseconds answerTime = AnswerTime(request.transport);
  // The Hold comes first, then one Wait for the sum of all Delay faults, e.g. 100 ms and 50 ms
  // give 150 ms.
  if (answerTime.count() > 0) plan.push_back(ReplyStep::Hold(answerTime));
  std::chrono::milliseconds delay{0};
  for (const Fault& f : faults) {
    if (f.kind == FaultKind::Delay) delay += f.delay;
  }
  if (delay.count() > 0) plan.push_back(ReplyStep::Wait(delay));

  const auto refusal =
      std::find_if(faults.begin(), faults.end(), [](const Fault& f) { return Refuses(f.kind); });
  // Delay stands for no refusal, since Refuses rejects it.
  const FaultKind refusalKind = refusal == faults.end() ? FaultKind::Delay : refusal->kind;
  // These are never dispatched, so the store is unchanged and the record keeps exception 0.
  if (refusalKind == FaultKind::Silent || refusalKind == FaultKind::Reset ||
      refusalKind == FaultKind::Close) {
    m_log.Add(std::move(record));
    // Line noise comes whether the converter answers or not.
    const Fault* noise = FindFault(faults, FaultKind::NoiseBefore);
    // Only a silent refusal carries noise; a reset or close plan ends with that single step.
    if (refusalKind == FaultKind::Silent && noise && !noise->noise.empty()) {
      AddNoiseBefore(*noise, plan);
    }
    if (refusalKind == FaultKind::Reset) plan.push_back(ReplyStep::Reset());
    if (refusalKind == FaultKind::Close) plan.push_back(ReplyStep::Close());
    return plan;
  }

  bool rtuForm = request.transport == Transport::Rtu;
  Reply reply;
  // These never reach the store; RtuFormRefusal frames the exception as RTU even when the request
  // came over TCP.
  if (refusalKind == FaultKind::Exception || refusalKind == FaultKind::RtuFormRefusal) {
    reply.pdu = ExceptionPdu(d.function, refusal->code);
    rtuForm = rtuForm || refusalKind == FaultKind::RtuFormRefusal;
  } else if (refusalKind == FaultKind::ExceptionWithFunction) {
    // The exception names the fault's function, not the one asked for.
    reply.pdu = ExceptionPdu(refusal->function, refusal->code);
  } else {
    reply = Dispatch(request);
  }
  // A PDU whose first byte has its high bit set is an exception, whose code is logged. Otherwise
  // Zeros blanks a read's data but keeps the function code and byte count.
  if (reply.pdu.size() >= 2 && (reply.pdu[0] & 0x80) != 0) {
    record.exception = reply.pdu[1];
  } else if (d.function == kFnReadHolding && reply.pdu.size() >= 2 &&
             FindFault(faults, FaultKind::Zeros)) {
    // After the function code and the byte count, the registers' data.
    std::fill(reply.pdu.begin() + 2, reply.pdu.end(), std::uint8_t{0});
  }
  m_log.Add(std::move(record));
  // Carried out, but the answer never reaches the master.
  if (FindFault(faults, FaultKind::LostReply)) return plan;
  // An empty PDU means no Modbus answer; raw bytes still go out, without framing or faults.
  if (reply.pdu.empty()) {
    if (!reply.raw.empty()) plan.push_back(ReplyStep::Send(std::move(reply.raw)));
    return plan;
  }

  Bytes frame = rtuForm ? RtuFrame(request.unit, reply.pdu)
                        : TcpFrame(reply.transactionId.value_or(request.transactionId),
                                   request.unit, reply.pdu);
  const Fault* staleBefore = FindFault(faults, FaultKind::StaleBefore);
  const Fault* staleAfter = FindFault(faults, FaultKind::StaleAfter);
  // Looked up before this reply is remembered, so age 1 is the reply before this one.
  const Bytes before = staleBefore ? EarlierReply(request.transport, staleBefore->age) : Bytes{};
  const Bytes after = staleAfter ? EarlierReply(request.transport, staleAfter->age) : Bytes{};
  // The undamaged frame is remembered, so a later stale replay is a well-formed earlier reply.
  Remember(request.transport, frame);

  // Flipping both bytes of the id, the first two of the TCP frame, always gives an id that differs
  // from the request's.
  if (!rtuForm && FindFault(faults, FaultKind::WrongTransactionId)) {
    frame[0] ^= 0xFF;
    frame[1] ^= 0xFF;
  }
  if (rtuForm && FindFault(faults, FaultKind::CorruptCrc)) {
    frame[frame.size() - 2] ^= 0xFF;
    frame[frame.size() - 1] ^= 0xFF;
  }
  for (const Fault& f : faults) {
    // With several Truncate faults the shortest length wins; a length not below the frame size
    // changes nothing.
    if (f.kind == FaultKind::Truncate && f.bytes < frame.size()) frame.resize(f.bytes);
  }
  // A gateway that repeats: both copies in one write, so that they arrive together, or the copy
  // on its own a little later.
  const Fault* repeat = FindFault(faults, FaultKind::Repeat);
  const Fault* timedCopy = FindFault(faults, FaultKind::LateCopy);
  // Taken after the damage, so the timed copy carries it too.
  const Bytes copyOnTimer = timedCopy ? frame : Bytes{};
  Bytes lateCopy;
  // A delayed Repeat sends its copy as a step of its own; otherwise the frame doubles in place, 8
  // bytes becoming 16.
  if (repeat && repeat->delay.count() > 0) {
    lateCopy = frame;
  } else if (repeat) {
    const Bytes once = frame;
    frame.insert(frame.end(), once.begin(), once.end());
  }

  // On the wire: stale reply, noise, the reply, a late repeat, trailing noise, a later stale
  // reply, raw bytes, then the timed copy.
  if (!before.empty()) plan.push_back(ReplyStep::Send(before));
  const Fault* noiseBefore = FindFault(faults, FaultKind::NoiseBefore);
  if (noiseBefore && !noiseBefore->noise.empty()) AddNoiseBefore(*noiseBefore, plan);
  const Fault* split = FindFault(faults, FaultKind::Split);
  const Fault* trickle = FindFault(faults, FaultKind::Trickle);
  // Trickle takes precedence over Split; a split point outside the frame sends it whole.
  if (trickle) {
    for (const std::uint8_t byte : frame) {
      plan.push_back(ReplyStep::Wait(trickle->delay));
      plan.push_back(ReplyStep::Send(Bytes{byte}));
    }
  } else if (split && split->bytes > 0 && split->bytes < frame.size()) {
    const auto cut = frame.begin() + static_cast<std::ptrdiff_t>(split->bytes);
    plan.push_back(ReplyStep::Send(Bytes(frame.begin(), cut)));
    plan.push_back(ReplyStep::Wait(split->delay));
    plan.push_back(ReplyStep::Send(Bytes(cut, frame.end())));
  } else if (!frame.empty()) {
    plan.push_back(ReplyStep::Send(std::move(frame)));
  }
  if (!lateCopy.empty()) {
    plan.push_back(ReplyStep::Wait(repeat->delay));
    plan.push_back(ReplyStep::Send(std::move(lateCopy)));
  }
  const Fault* noiseAfter = FindFault(faults, FaultKind::NoiseAfter);
  if (noiseAfter && !noiseAfter->noise.empty()) plan.push_back(ReplyStep::Send(noiseAfter->noise));
  if (!after.empty()) plan.push_back(ReplyStep::Send(after));
  if (!reply.raw.empty()) plan.push_back(ReplyStep::Send(std::move(reply.raw)));
  // Queued last as Later, so the transport can answer the next requests before the copy is due.
  if (timedCopy) plan.push_back(ReplyStep::Later(copyOnTimer, timedCopy->delay));
  return Coalesced(std::move(plan));
}

}  // namespace sim
