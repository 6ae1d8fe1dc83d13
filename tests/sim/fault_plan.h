#pragma once

// The faults that tests set for the simulated converter: a queue with one entry per coming
// request, and faults tied to registers that apply to every request touching them (or to every
// read of them) until they are cleared. Thread-safe: a test may change the plan while the
// simulator serves.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "sim/fault.h"

namespace sim {

class FaultPlan {
 public:
  // Appends `requests` entries to the queue, each holding `faults`; the next request takes the
  // first entry (with several connections: the request the simulator takes in first). An empty
  // list queues requests that are served cleanly. Requests for another unit take no entry.
  void QueueNext(std::vector<Fault> faults, int requests = 1);
  void QueueNext(Fault fault, int requests = 1) { QueueNext(std::vector<Fault>{fault}, requests); }
  // Entries not yet taken.
  std::size_t Queued() const;

  // Every request whose registers include `reg` gets `faults` (replacing earlier ones of `reg`).
  void SetForRegister(std::uint16_t reg, std::vector<Fault> faults);
  void SetForRegister(std::uint16_t reg, Fault fault) {
    SetForRegister(reg, std::vector<Fault>{fault});
  }
  // Every read (function 3) whose registers include `reg` gets `faults` (replacing earlier
  // ones of its reads); its writes are served as the other faults say.
  void SetForReadsOf(std::uint16_t reg, std::vector<Fault> faults);
  void SetForReadsOf(std::uint16_t reg, Fault fault) {
    SetForReadsOf(reg, std::vector<Fault>{fault});
  }
  // Every write (function 6 or 16) whose registers include `reg` gets `faults` (replacing earlier
  // ones of its writes); its reads are served as the other faults say.
  void SetForWritesOf(std::uint16_t reg, std::vector<Fault> faults);
  void SetForWritesOf(std::uint16_t reg, Fault fault) {
    SetForWritesOf(reg, std::vector<Fault>{fault});
  }
  // Forgets the faults of `reg`, those of its reads and writes included.
  void ClearRegister(std::uint16_t reg);

  // Every request for the converter's unit gets `faults` too, after those above (an empty list
  // ends it): a converter that always misbehaves in the same way, such as one that trickles.
  void SetForEveryRequest(std::vector<Fault> faults);

  // Empties the queue and forgets every register fault and those of every request.
  void Clear();

  // The faults of one request of function `function`: the queue's first entry (taken off), then
  // the faults of the registers start .. start + count - 1 in register order (of each register
  // those of every request, then those of its reads or its writes), then those of every request.
  // `count` 0 touches no register.
  std::vector<Fault> Take(std::uint16_t start, std::uint16_t count, std::uint8_t function = 0);

 private:
  // The faults of a register: for every request that touches it, for its reads only and for its
  // writes only.
  struct RegisterFaults {
    std::vector<Fault> any;
    std::vector<Fault> reads;
    std::vector<Fault> writes;
  };

  mutable std::mutex m_mutex;
  std::deque<std::vector<Fault>> m_queue;
  std::map<std::uint16_t, RegisterFaults> m_byRegister;
  std::vector<Fault> m_always;
};

}  // namespace sim
