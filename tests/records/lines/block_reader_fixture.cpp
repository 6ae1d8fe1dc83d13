/*
 * Prepares and judges block reader runs against the simulated converter. Fill loads the record
 * store with one of the logs, ExpectedText runs the parser straight over that store's blocks to
 * get the text a clean read must give, and ReadOver reads the same log over a loopback TCP link
 * through the real block reader. Whole and Unsound compare the two texts, and Gateways lists the
 * gateway behaviours that tests pair with a log. ExpectedText must read the same store that Fill
 * prepared.
 */
#include "records/lines/block_reader_fixture.h"

#include <algorithm>

namespace records_test {

namespace {

using namespace std::chrono_literals;
using records::RecordKind;
using Copies = sim::GatewayBehaviour::Copies;

constexpr std::uint32_t kLoopback = 0x7F000001;

// Spreads record numbers over minutes, hours and days of month 6 of year 24. For example, record
// 1500 gives day 2, hour 1, minute 0. Times stay distinct up to 28 × 1440 records.
sim::RecordTime TimeOf(int record, std::uint8_t second) {
  return {24,
          6,
          static_cast<std::uint8_t>(1 + record / 1440 % 28),
          static_cast<std::uint8_t>(record / 60 % 24),
          static_cast<std::uint8_t>(record % 60),
          second};
}

}  // namespace

// The names that printed parameters show; the empty fallback covers values outside the enum.
const char* NameOf(Log log) {
  switch (log) {
    case Log::Distinct:
      return "distinct";
    case Log::Idle:
      return "idle";
    case Log::FaultIds:
      return "fault_data_ids";
    case Log::Alarms:
      return "alarms";
  }
  return "";
}

void PrintTo(Log log, std::ostream* os) {
  *os << NameOf(log);
}

void PrintTo(const GatewayCase& gateway, std::ostream* os) {
  *os << gateway.name;
}

// Distinct and Idle differ only in their values, so both read analog records.
RecordKind KindOf(Log log) {
  switch (log) {
    case Log::Distinct:
    case Log::Idle:
      return RecordKind::Analog;
    case Log::FaultIds:
      return RecordKind::Fault;
    case Log::Alarms:
      return RecordKind::Alarm;
  }
  return RecordKind::Analog;
}

// Clears the store and the fault-data answer first, so the previous log leaves nothing behind.
// Only FaultIds sets a fault-data answer again.
void Fill(sim::RecordStore& store, Log log, int records) {
  store.Clear();
  store.AnswerFaultDataWith(std::nullopt);
  if (log == Log::Distinct || log == Log::Idle) {
    std::vector<sim::AnalogLogEntry> analog(static_cast<std::size_t>(records));
    for (int r = 0; r < records; ++r) {
      analog[r].time = TimeOf(r, 0);
      for (int k = 0; k < 395; ++k) {
        // Distinct gives each value k*64+r, so every position and record differs; Idle leaves
        // every value at zero.
        analog[r].values[k] = log == Log::Idle ? 0 : static_cast<std::int16_t>(k * 64 + r);
      }
    }
    store.SetAnalog(std::move(analog));
  } else if (log == Log::FaultIds) {
    // At most 250 fault records, whatever is asked, with codes cycling from 1 to 200.
    std::vector<sim::FaultWaveEntry> faults(static_cast<std::size_t>(std::min(records, 250)));
    for (std::size_t r = 0; r < faults.size(); ++r) {
      faults[r].code = static_cast<std::uint8_t>(1 + r % 200);
      faults[r].time = TimeOf(static_cast<int>(r), 7);
      for (int k = 0; k < 196; ++k) {
        faults[r].samples[k] = static_cast<std::int16_t>(k * 251 + static_cast<int>(r));
      }
    }
    store.SetFaults(std::move(faults));
    store.AnswerFaultDataWith(0x0063);
  } else {
    // The alarm log is always 100 slots; the record count is not used.
    std::vector<sim::EventSlot> slots;
    for (int k = 0; k < 100; ++k) {
      const auto b = static_cast<std::uint8_t>(k);
      slots.push_back(sim::AlarmSlot(b, {24, 1, 1, 0, 0, b}, {24, 1, 1, 1, 0, b}));
    }
    store.SetAlarms(std::move(slots));
  }
}

// Wraps each stored block after the same fixed nine header bytes that a reply carries. A block the
// store lacks stays zero-filled. Stops after the last index or at the first block the parser marks
// as the end.
std::string ExpectedText(const sim::RecordStore& store, RecordKind kind) {
  const records::RecordKindInfo& info = records::InfoOf(kind);
  records::RecordBlockParser parser(kind, true);
  std::string text;
  for (std::uint32_t index = info.firstIndex; index <= info.lastIndex; ++index) {
    records::ReplyBytes reply{0, static_cast<std::uint8_t>(kind), 0, 0, 0, 203, 1, 7, 200};
    const std::optional<sim::BlockData> data =
        store.Block(static_cast<std::uint16_t>(kind), static_cast<std::uint16_t>(index));
    if (data) std::copy(data->begin(), data->end(), reply.begin() + 9);
    const records::RecordBlockParser::Output out =
        parser.Parse(static_cast<std::uint16_t>(index), reply);
    text += out.text;
    if (out.end) break;
  }
  return text;
}

// A failed connect returns the default outcome with no text. The stop check always answers false
// and the sink takes every text, so only the reader itself ends the run.
ReadOutcome ReadOver(std::uint16_t port, RecordKind kind) {
  comm::TcpLink link(port);
  ReadOutcome outcome;
  if (link.Connect(false, kLoopback, {}) != 0) return outcome;
  records::TcpBlockLink blockLink(link);
  records::RecordBlockReader reader(blockLink, kind, true, [] { return false; });
  const auto start = std::chrono::steady_clock::now();
  outcome.result = reader.Run([&](std::string_view text) {
    outcome.text += text;
    return true;
  });
  outcome.took = std::chrono::steady_clock::now() - start;
  outcome.pace = reader.LastPace();
  return outcome;
}

// Counts only an end marker or a finished range, with exactly the expected text.
bool Whole(const ReadOutcome& outcome, const std::string& expected) {
  using Result = records::RecordBlockReader::Result;
  return (outcome.result == Result::EndMarker || outcome.result == Result::RangeDone) &&
         outcome.text == expected;
}

// An empty result means sound: a failed run may stop short of the expected text, but a completed
// one must match it in full. Otherwise it describes the fault, for example "completed with 100
// bytes of 120, short".
std::string Unsound(const ReadOutcome& outcome, const std::string& expected) {
  using Result = records::RecordBlockReader::Result;
  const bool completed = outcome.result == Result::EndMarker || outcome.result == Result::RangeDone;
  const auto at =
      std::mismatch(outcome.text.begin(), outcome.text.end(), expected.begin(), expected.end());
  const bool beginning = at.first == outcome.text.end();
  if (beginning && (!completed || outcome.text.size() == expected.size())) return {};
  return std::string(completed ? "completed" : "failed") + " with " +
         std::to_string(outcome.text.size()) + " bytes of " + std::to_string(expected.size()) +
         (beginning
              ? ", short"
              : ", the first wrong byte at " + std::to_string(at.first - outcome.text.begin()));
}

std::vector<GatewayCase> Gateways() {
  // Nagle stays on unless asked otherwise.
  const auto copying = [](Copies copies, std::chrono::milliseconds late, bool nagle = true) {
    sim::GatewayBehaviour b;
    b.copies = copies;
    b.late = late;
    b.nagle = nagle;
    return b;
  };
  sim::GatewayBehaviour resets;
  resets.resetEvery = 100;
  sim::GatewayBehaviour odd;
  odd.oddEvery = 37;
  // Starts from the odd-frame behaviour, so these frames also come every 37th, now relabelled.
  sim::GatewayBehaviour relabelled = odd;
  relabelled.oddRelabelled = true;
  sim::GatewayBehaviour noisy;
  noisy.noiseEvery = 23;
  return {
      {"clean", {}, 40},
      {"copied_right_behind", copying(Copies::RightBehind, 0ms), 40},
      {"copied_5ms_late", copying(Copies::Late, 5ms), 40},
      {"copied_5ms_late_without_nagle", copying(Copies::Late, 5ms, false), 40},
      {"copied_60ms_late_holding_the_next_request", copying(Copies::LateHoldingNext, 60ms), 3},
      {"copied_60ms_late", copying(Copies::Late, 60ms), 20, 2ms},
      {"copied_300ms_late", copying(Copies::Late, 300ms), 20, 5ms},
      {"copied_at_random_up_to_60ms", copying(Copies::RandomLate, 60ms), 20, 1ms},
      {"reset_every_100_replies", resets, 40},
      {"odd_frames", odd, 40},
      {"relabelled_frames", relabelled, 40},
      {"noise", noisy, 40},
  };
}

}  // namespace records_test
