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
constexpr int kBitsPerByte = 10;  // 8N1: a start bit, eight data bits, a stop bit
constexpr int kUnconfiguredBaud = 9600;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool StopRequested(const platform::StopFlag* stop) {
  return stop != nullptr && stop->Requested();
}

}  // namespace

int SerialReadBoundMs(uint32_t n, int baud) {
  const long long rate = baud > 0 ? baud : kUnconfiguredBaud;
  const long long lineMs = (static_cast<long long>(n) * kBitsPerByte * 1000 + rate - 1) / rate;
  return static_cast<int>(kFirstByteBudget.count() + kSilenceBudget.count() + lineMs);
}

namespace {

// Reads up to `n` bytes: the first chunk is waited for until `firstDeadline`, each later one for
// the silence budget; nothing is waited for beyond `limit`.
uint32_t ReadWithin(platform::serial::Port* port, uint8_t* buffer, uint32_t n,
                    Clock::time_point firstDeadline, Clock::time_point limit,
                    const platform::StopFlag* stop) {
  if (n == 0) return 0;
  const bool usable = port != nullptr && port->IsOpen();
  uint32_t total = 0;
  bool reportedReady = false;
  auto deadline = std::min(firstDeadline, limit);
  while (total < n && !StopRequested(stop)) {
    // Bytes that keep coming (noise on the line) must not keep a reader that goes on and on past
    // its bound: past it, nothing more is taken.
    if (Clock::now() >= limit) break;
    if (usable) {
      const long got = port->Read(buffer + total, n - total);
      if (got > 0) {
        total += static_cast<uint32_t>(got);
        deadline = std::min(Clock::now() + kSilenceBudget, limit);
        reportedReady = false;
        continue;
      }
    }
    // Closed by the engineer while this read waited: the wait ends with it.
    if (port != nullptr && port->Interrupted()) break;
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
      if (port != nullptr && port->Interrupted()) break;
      // A closed or failing port counts as a silent one: the rest of the budget passes without
      // a byte. Sleeping it out keeps the caller's timing and spins nothing.
      if (stop != nullptr) {
        stop->SleepUntil(deadline);
      } else {
        std::this_thread::sleep_until(deadline);
      }
      break;
    }
    reportedReady = ready > 0;
  }
  return total;
}

Clock::time_point LimitOf(platform::serial::Port* port, Clock::time_point begun, uint32_t n) {
  const bool usable = port != nullptr && port->IsOpen();
  return begun + std::chrono::milliseconds(SerialReadBoundMs(n, usable ? port->Baud() : 0));
}

}  // namespace

uint32_t SerialRead(platform::serial::Port* port, uint8_t* buffer, uint32_t n,
                    const platform::StopFlag* stop) {
  const auto start = Clock::now();
  return ReadWithin(port, buffer, n, start + kFirstByteBudget, LimitOf(port, start, n), stop);
}

uint32_t SerialReadMore(platform::serial::Port* port, uint8_t* buffer, uint32_t n,
                        Clock::time_point begun, uint32_t first, const platform::StopFlag* stop) {
  return ReadWithin(port, buffer, n, Clock::now() + kSilenceBudget, LimitOf(port, begun, first),
                    stop);
}

uint32_t SerialRead(uint8_t* buffer, uint32_t n) {
  const SerialHandle::PortPtr port = g_hCom.Get();
  return SerialRead(port.get(), buffer, n);
}

}  // namespace comm
