/*
 * Serves the three register functions on a RegisterStore. Each handler first checks the decoded
 * request, and refuses a malformed one or a bad count with kExIllegalValue before the store is
 * touched. A range the store rejects is refused with kExIllegalAddress. Otherwise the handler
 * builds the reply PDU.
 */
#include "sim/function_handlers.h"

namespace sim {

namespace {

// The exception carries the request's own function code, with its high bit set by ExceptionPdu.
Reply Refuse(const Request& request, std::uint8_t code) {
  return Reply{ExceptionPdu(request.decoded.function, code)};
}

}  // namespace

Reply ReadHoldingRegisters(const Request& request, RegisterStore& store) {
  const DecodedRequest& d = request.decoded;
  if (!d.wellFormed || d.count == 0 || d.count > kMaxReadCount) {
    return Refuse(request, kExIllegalValue);
  }
  const auto values = store.Read(d.start, d.count);
  if (!values) return Refuse(request, kExIllegalAddress);
  // The byte count is two per register: 10 registers give 20, and kMaxReadCount (125) gives 250,
  // which still fits the one byte.
  Bytes pdu{kFnReadHolding, static_cast<std::uint8_t>(values->size() * 2)};
  for (std::uint16_t v : *values) PutU16(pdu, v);
  return Reply{pdu};
}

Reply WriteSingleRegister(const Request& request, RegisterStore& store) {
  const DecodedRequest& d = request.decoded;
  if (!d.wellFormed) return Refuse(request, kExIllegalValue);
  if (!store.Write(d.start, d.values)) return Refuse(request, kExIllegalAddress);
  // A single write is answered with the request PDU unchanged, so the reply echoes register and
  // value.
  return Reply{request.pdu};
}

Reply WriteMultipleRegisters(const Request& request, RegisterStore& store) {
  const DecodedRequest& d = request.decoded;
  if (!d.wellFormed || d.count == 0 || d.count > kMaxWriteCount) {
    return Refuse(request, kExIllegalValue);
  }
  if (!store.Write(d.start, d.values)) return Refuse(request, kExIllegalAddress);
  // The reply to a multiple write carries only start and count, not the values.
  Bytes pdu{kFnWriteMultiple};
  PutU16(pdu, d.start);
  PutU16(pdu, d.count);
  return Reply{pdu};
}

}  // namespace sim
