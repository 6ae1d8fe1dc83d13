#pragma once

// The record block reader through a gateway scripted by bytes: the fuzz target's input, and the
// cases it has found, which the suite replays.
//
// Input: byte 0 picks the record kind (bits 0-1), the names (bit 2), a gateway that copies every
// reply (bit 3), the copy holding the next answer back until it has left (bit 4) or on a timer of
// its own, and a converter that answers the fault log's data blocks with another transaction id
// (bit 5); byte 1 how many records the converter holds; the next bytes the patterns of their
// blocks, few, so that equal blocks come often. For the copying gateway, the next byte is how late
// its copies come, no later than the reader waits for a copy. The rest is the gateway's script
// (ScriptedGateway), read as the reader asks; once it runs out, the gateway answers each request
// at once (and copies it).

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace records_test {

// What went wrong in the read that `input` scripts, or nothing. What the reader writes must be a
// beginning of the records' text, and the whole of it whenever it reports the range read or the
// end marker, as it must over a gateway that only answers, and over one that copies every reply
// once, no later than the reader waits for a copy, and does nothing else.
std::optional<std::string> ScriptedReadFault(std::span<const std::uint8_t> input);

}  // namespace records_test
