#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/thread/stop_flag.h"
#include "platform/thread/wake_gate.h"

namespace platform {

// A named thread that runs one pass of its loop body again and again until it is asked to
// stop. Sleeps and waits inside the body end early when a stop is requested, so stopping never
// has to wait out a long sleep. The destructor requests the stop and joins.
//
//   Worker w("poll", [this](Worker& self) {
//     ReadOnce();
//     self.Sleep(std::chrono::milliseconds(1000));
//   });
class Worker {
 public:
  using Pass = std::function<void(Worker&)>;

  // Starts the thread at once. `name` is shown by debuggers (the first 15 bytes on Linux).
  Worker(std::string name, Pass pass);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Asks the loop to end after the current pass; wakes every sleep and wait of the worker.
  void RequestStop();
  // RequestStop() and join. Safe to call more than once and from several threads. Called from
  // the worker itself it only requests the stop (a thread cannot join itself); the owner's
  // Stop() or the destructor joins later. The worker must not be destroyed from its own pass.
  void Stop();
  bool StopRequested() const { return m_stop.Requested(); }

  // Called from inside the pass. Sleeps for `duration`; false when a stop cut it short.
  bool Sleep(std::chrono::milliseconds duration) { return m_stop.SleepFor(duration); }

  // The worker's own wake gate, for one-shot workers that wait for a job between runs:
  // in the pass, `if (!self.WaitWake()) return;`, and from elsewhere `worker.Wake()`.
  void Wake() { m_gate.Wake(); }
  bool WaitWake() { return m_gate.Wait(); }
  WakeGate& Gate() { return m_gate; }

  const std::string& Name() const { return m_name; }
  bool IsCurrentThread() const {
    return std::this_thread::get_id() == m_threadId.load(std::memory_order_acquire);
  }

 private:
  void Run();

  std::string m_name;
  Pass m_pass;
  StopFlag m_stop;
  WakeGate m_gate;
  // Set by the thread itself as it starts: reading m_thread's id would race with a join.
  std::atomic<std::thread::id> m_threadId{};
  std::mutex m_joinMutex;  // two callers of Stop() must not join at once
  std::thread m_thread;    // last: starts after every other member is ready
};

}  // namespace platform
