#pragma once

// The record block reader over real loopback sockets, to the simulated converter or to a gateway
// in front of it: the logs it reads (values that change, values of an idle converter, fault
// records whose data blocks come with another transaction id, alarms), the text each must give,
// and one read's outcome.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "comm/tcp_link.h"
#include "records/record_block.h"
#include "records/record_block_reader.h"
#include "sim/gateway_proxy.h"
#include "sim/record_store.h"

namespace records_test {

// The converter's logs, as one of a few kinds of log a converter holds.
enum class Log {
  Distinct,  // analog records whose blocks all differ
  Idle,      // analog records of a converter standing still: only the record times differ
  FaultIds,  // fault records whose data blocks are answered with transaction id 00 63
  Alarms,    // the ten alarm blocks, each different
};

const char* NameOf(Log log);
void PrintTo(Log log, std::ostream* os);
records::RecordKind KindOf(Log log);
// Fills `store` with `records` records of `log` (alarms: always the ten blocks).
void Fill(sim::RecordStore& store, Log log, int records);

// The text the reader must write of `store`'s records of `kind`, in English.
std::string ExpectedText(const sim::RecordStore& store, records::RecordKind kind);

struct ReadOutcome {
  records::RecordBlockReader::Result result = records::RecordBlockReader::Result::NoReply;
  records::RecordBlockReader::Pace pace = records::RecordBlockReader::Pace::Batches;
  std::string text;
  std::chrono::steady_clock::duration took{};
};

// One download of `kind` over a fresh link to 127.0.0.1:`port`.
ReadOutcome ReadOver(std::uint16_t port, records::RecordKind kind);

// Whether the outcome is sound: the whole text with a completion, or a beginning of it with a
// failure. Empty when it is; else what is wrong.
std::string Unsound(const ReadOutcome& outcome, const std::string& expected);
// Whether the read completed with the whole text.
bool Whole(const ReadOutcome& outcome, const std::string& expected);

// The gateways a download must come through whole.
struct GatewayCase {
  const char* name;
  sim::GatewayBehaviour behaviour;
  int records;  // of a log read through it in the suite, so that a read takes a few seconds
  // How long the converter behind it takes to answer: a read takes some copy delays.
  std::chrono::microseconds answerTime{0};
};
std::vector<GatewayCase> Gateways();
void PrintTo(const GatewayCase& gateway, std::ostream* os);

}  // namespace records_test
