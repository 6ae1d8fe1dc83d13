#include "comm/serial_read.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "comm/serial_handle.h"

namespace comm {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kFirstByteBudget{5000};
constexpr std::chrono::milliseconds kSilenceBudget{1000};
constexpr std::chrono::milliseconds kRetryPause{10};

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

uint32_t SerialRead(platform::serial::Port* port, uint8_t* buffer, uint32_t n) {
  if (n == 0) return 0;
  const bool usable = port != nullptr && port->IsOpen();
  uint32_t total = 0;
  bool reportedReady = false;
  auto deadline = Clock::now() + kFirstByteBudget;
  while (total < n) {
    if (usable) {
      const long got = port->Read(buffer + total, n - total);
      if (got > 0) {
        total += static_cast<uint32_t>(got);
        deadline = Clock::now() + kSilenceBudget;
        reportedReady = false;
        continue;
      }
    }
    const int leftMs = MillisecondsUntil(deadline);
    if (leftMs == 0) break;
    if (reportedReady) {
      // Readable but nothing to read: a device in trouble. Look again a little later rather
      // than asking poll() again at once.
      std::this_thread::sleep_for(std::min(kRetryPause, std::chrono::milliseconds(leftMs)));
      reportedReady = false;
      continue;
    }
    const int ready = usable ? port->WaitReadable(leftMs) : -1;
    if (ready < 0) {
      // A closed or failing port counts as a silent one: the rest of the budget passes without
      // a byte. Sleeping it out keeps the caller's timing and spins nothing.
      std::this_thread::sleep_until(deadline);
      break;
    }
    reportedReady = ready > 0;
  }
  return total;
}

uint32_t SerialRead(uint8_t* buffer, uint32_t n) {
  const SerialHandle::PortPtr port = g_hCom.Get();
  return SerialRead(port.get(), buffer, n);
}

}  // namespace comm
