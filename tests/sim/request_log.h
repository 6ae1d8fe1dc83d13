#pragma once

// What the simulated converter received: one record per request frame it took in, in order of
// arrival, for tests to assert on. Thread-safe; a test may wait for records with a bound.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/modbus_codec.h"

namespace sim {

enum class Transport { Tcp, Rtu };

struct RequestRecord {
  Transport transport = Transport::Tcp;
  int connection = 0;               // TCP: 1 for the first connection accepted, and so on;
                                    // RTU: 0
  std::uint16_t transactionId = 0;  // TCP only
  std::uint8_t unit = 0;            // unit id (TCP) or slave address (RTU)
  std::uint8_t function = 0;
  std::uint16_t start = 0;            // first register, register of a single write, block index
  std::uint16_t count = 0;            // registers read or written
  std::vector<std::uint16_t> values;  // values written
  Bytes frame;                        // the request as received, header and CRC included
  std::uint8_t exception = 0;         // exception code the simulator answered with, 0 for none
  std::chrono::steady_clock::time_point time;
};

class RequestLog {
 public:
  void Add(RequestRecord record);
  std::vector<RequestRecord> Records() const;
  std::size_t Size() const;
  void Clear();
  // True once at least `n` records are in the log; false if `timeout` passed first.
  bool WaitFor(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_added;
  std::vector<RequestRecord> m_records;
};

}  // namespace sim
