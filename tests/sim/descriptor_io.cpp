/*
 * Carries a responder's reply plan out on a socket or terminal descriptor, with every wait bounded
 * and broken off by the stop signal. RunPlan walks the steps in order. When the caller passes a
 * `later` queue, Later steps are filed there sorted by due time, and the queue is drained by
 * SendDue before each Send and all through a Hold. Without the queue, Later steps are slept
 * through and written inline. The queue is the caller's, so bytes left in it outlive the plan.
 */
#include "sim/descriptor_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

namespace sim {

namespace {

// This bounds each single wait for writability, not the whole write. A peer that takes a few bytes
// per wait keeps WriteAll going.
constexpr int kWriteWaitMs = 2000;

}  // namespace

std::string ErrnoText(const std::string& what) {
  // This reads errno when called, so call it right after the failing call.
  return what + ": " + std::error_code(errno, std::generic_category()).message();
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, bool isSocket, const StopSignal& stop) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Polling the stop descriptor too lets raising stop wake the wait.
    pollfd p[2] = {{fd, POLLOUT, 0}, {stop.Fd(), POLLIN, 0}};
    const int ready = poll(p, 2, kWriteWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    // A timeout, a raised stop, or an error, hangup or invalid descriptor all give up.
    if (ready <= 0 || stop.Raised() || (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      return false;
    }
    const std::uint8_t* at = bytes.data() + done;
    const std::size_t left = bytes.size() - done;
    const ssize_t n = isSocket ? send(fd, at, left, MSG_NOSIGNAL) : write(fd, at, left);
    if (n < 0) {
      // A full non-blocking descriptor goes back to poll for room.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void CloseWithReset(int fd) {
  // Linger on with a zero timeout makes close reset the connection and drop unsent bytes.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
}

bool SendDue(int fd, std::vector<TimedSend>& later, bool isSocket, const StopSignal& stop,
             std::chrono::milliseconds grace) {
  // The queue is sorted by due time, so this stops at the first entry not yet due. Each sent entry
  // is erased from the front.
  while (!later.empty() && later.front().due + grace <= std::chrono::steady_clock::now()) {
    if (!WriteAll(fd, later.front().bytes, isSocket, stop)) return false;
    later.erase(later.begin());
  }
  return true;
}

namespace {

// Waits `duration` (finer than StopSignal::Sleep), sending what falls due in `later` meanwhile.
PlanOutcome Hold(int fd, std::chrono::microseconds duration, bool isSocket, const StopSignal& stop,
                 std::vector<TimedSend>* later) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (!stop.Raised()) {
    if (later != nullptr && !SendDue(fd, *later, isSocket, stop, {})) {
      return stop.Raised() ? PlanOutcome::Stopped : PlanOutcome::Failed;
    }
    // Sleeps until the sooner of the Hold's end and the next queued due time.
    const auto until =
        later != nullptr && !later->empty() ? std::min(deadline, later->front().due) : deadline;
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      // Reaching a due time before the deadline loops back to send it.
      if (until == deadline) return PlanOutcome::Done;
      continue;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>((left - seconds) / std::chrono::nanoseconds(1))};
    pollfd p{stop.Fd(), POLLIN, 0};
    // The stop descriptor wakes ppoll, and an interrupt loops. Any other error ends the Hold as
    // Stopped.
    if (ppoll(&p, 1, &wait, nullptr) < 0 && errno != EINTR) break;
  }
  return PlanOutcome::Stopped;
}

}  // namespace

PlanOutcome RunPlan(int fd, const ReplyPlan& plan, bool isSocket, const StopSignal& stop,
                    std::vector<TimedSend>* later) {
  for (const ReplyStep& step : plan) {
    // Bytes already due go out ahead of this Send's bytes, which keeps the stream in due order.
    if (step.kind == ReplyStep::Kind::Send && later != nullptr &&
        !SendDue(fd, *later, isSocket, stop, {})) {
      return stop.Raised() ? PlanOutcome::Stopped : PlanOutcome::Failed;
    }
    switch (step.kind) {
      case ReplyStep::Kind::Hold:
        if (const PlanOutcome held = Hold(fd, step.hold, isSocket, stop, later);
            held != PlanOutcome::Done) {
          return held;
        }
        break;
      case ReplyStep::Kind::Later:
        if (later != nullptr) {
          TimedSend timed{std::chrono::steady_clock::now() + step.wait, step.bytes};
          // upper_bound places the new entry after others with the same due time, so ties leave in
          // the order queued.
          const auto at =
              std::upper_bound(later->begin(), later->end(), timed.due,
                               [](auto due, const TimedSend& queued) { return due < queued.due; });
          later->insert(at, std::move(timed));
          break;
        }
        if (!stop.Sleep(step.wait)) return PlanOutcome::Stopped;
        if (!WriteAll(fd, step.bytes, isSocket, stop)) {
          return stop.Raised() ? PlanOutcome::Stopped : PlanOutcome::Failed;
        }
        break;
      case ReplyStep::Kind::Send:
        if (!WriteAll(fd, step.bytes, isSocket, stop)) {
          return stop.Raised() ? PlanOutcome::Stopped : PlanOutcome::Failed;
        }
        break;
      case ReplyStep::Kind::Wait:
        if (!stop.Sleep(step.wait)) return PlanOutcome::Stopped;
        break;
      case ReplyStep::Kind::Reset:
        // The caller drops the connection, and the rest of the plan is skipped.
        return PlanOutcome::Reset;
      case ReplyStep::Kind::Close:
        return PlanOutcome::Close;
    }
  }
  return PlanOutcome::Done;
}

}  // namespace sim
