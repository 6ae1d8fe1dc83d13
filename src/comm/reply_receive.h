#pragma once

#include <cstdint>
#include <functional>

#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"

namespace comm {

// Asks the link for up to `n` more bytes into `buffer` and returns how many came. The first
// call of a reply returns what the link's receive returns (negative for a link failure over
// TCP); a later one 0 or less when nothing more came within the reply's bound, and nothing once
// that bound has passed: the receives below go on for as long as the link keeps answering in
// full.
using ReceiveMore = std::function<int(uint8_t* buffer, int n)>;

// Receives and checks the reply to the request built in `frame`: first the `wanted` bytes that
// a whole reply takes, as the link delivers them; then, while the check finds no answer and the
// last receive was not ended by silence, the bytes that follow, however much line noise comes in
// front of the reply. Bytes that can be no part of a reply are let go on the way, so that noise
// of any length fits the buffer; each further receive asks for no more than could complete a
// reply, so that one that has come whole is never waited past. Returns the check's result.
// Nothing but what ModbusRtuFrame::ParseFrame accepts is ever an answer.
int ReceiveRtuReply(ModbusRtuFrame& frame, int wanted, const ReceiveMore& receive);

// The same over TCP: whole replies to other transactions in front of the answer (a gateway's
// repeat of an earlier reply, a reply that came after its own transaction gave up) are passed
// over, and the answer is looked for behind them with the bytes that follow. With
// `singleWrite`, a refusal in RTU form counts too (ModbusTcpFrame::RtuFormRefusal).
int ReceiveTcpReply(ModbusTcpFrame& frame, int wanted, bool singleWrite,
                    const ReceiveMore& receive);

}  // namespace comm
