/*
 * Builds the fault list for each simulated request from three sources, all guarded by one mutex: a
 * FIFO of per-request entries, a map from register to faults split into any, reads and writes, and
 * a list applied to every request. Take is the only call that changes the queue. It pops at most
 * one entry, then appends the matching register faults in ascending register order, and ends with
 * the every-request list. The setters replace whole lists, so only the last call for a register
 * and kind counts.
 */
#include "sim/fault_plan.h"

#include <utility>

#include "sim/modbus_codec.h"

namespace sim {

// A `requests` of zero or less queues nothing, and each entry gets its own copy of `faults`.
void FaultPlan::QueueNext(std::vector<Fault> faults, int requests) {
  std::lock_guard lock(m_mutex);
  for (int i = 0; i < requests; ++i) m_queue.push_back(faults);
}

std::size_t FaultPlan::Queued() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size();
}

void FaultPlan::SetForRegister(std::uint16_t reg, std::vector<Fault> faults) {
  std::lock_guard lock(m_mutex);
  // operator[] creates the register's entry if it is absent; this replaces only `any` and leaves
  // that register's read and write lists as they are.
  m_byRegister[reg].any = std::move(faults);
}

void FaultPlan::SetForReadsOf(std::uint16_t reg, std::vector<Fault> faults) {
  std::lock_guard lock(m_mutex);
  m_byRegister[reg].reads = std::move(faults);
}

void FaultPlan::SetForWritesOf(std::uint16_t reg, std::vector<Fault> faults) {
  std::lock_guard lock(m_mutex);
  m_byRegister[reg].writes = std::move(faults);
}

void FaultPlan::ClearRegister(std::uint16_t reg) {
  std::lock_guard lock(m_mutex);
  // One erase drops all three lists of the register.
  m_byRegister.erase(reg);
}

void FaultPlan::SetForEveryRequest(std::vector<Fault> faults) {
  std::lock_guard lock(m_mutex);
  m_always = std::move(faults);
}

void FaultPlan::Clear() {
  std::lock_guard lock(m_mutex);
  m_queue.clear();
  m_byRegister.clear();
  m_always.clear();
}

std::vector<Fault> FaultPlan::Take(std::uint16_t start, std::uint16_t count,
                                   std::uint8_t function) {
  std::lock_guard lock(m_mutex);
  std::vector<Fault> faults;
  // With an empty queue nothing is popped, but register and every-request faults still apply.
  if (!m_queue.empty()) {
    faults = std::move(m_queue.front());
    m_queue.pop_front();
  }
  if (count > 0) {
    // Widening to 32 bits keeps the sum from wrapping: start 65535 and count 2 give 65536, which
    // is past every 16-bit key.
    const std::uint32_t last = std::uint32_t{start} + count - 1;
    // The map is ordered, so lower_bound visits only keys from start to last in ascending order;
    // start 101 and count 100 give last 200, which reaches 135.
    for (auto it = m_byRegister.lower_bound(start); it != m_byRegister.end() && it->first <= last;
         ++it) {
      const RegisterFaults& r = it->second;
      faults.insert(faults.end(), r.any.begin(), r.any.end());
      // A function that is none of the three, such as the default 0, collects only the `any`
      // lists.
      if (function == kFnReadHolding) faults.insert(faults.end(), r.reads.begin(), r.reads.end());
      if (function == kFnWriteSingle || function == kFnWriteMultiple) {
        faults.insert(faults.end(), r.writes.begin(), r.writes.end());
      }
    }
  }
  faults.insert(faults.end(), m_always.begin(), m_always.end());
  return faults;
}

}  // namespace sim
