#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "pages/pending_command_slot.h"
#include "platform/thread/worker.h"

// A short sequence of single-register writes that a command makes itself while it holds its
// page's slot (a direct claim), one after the other with a pause after each.

struct RegisterWrite {
  std::uint16_t reg;
  std::uint16_t value;
};

// Pauses between the writes; false when the pause was cut short (the program is closing).
using SequencePause = std::function<bool(std::chrono::milliseconds)>;

// A pause of the UI thread (it is never cut short).
bool PauseHere(std::chrono::milliseconds pause);

// Writes `writes` in order through `claim`, pausing `pause` after every write that succeeds
// (the last one included); stops at the first write that fails or pause that is cut short,
// leaving the rest unwritten. True when every write succeeded.
bool WriteInTurn(PendingCommandSlot::Claim& claim, const PendingCommandSlot::Writer& write,
                 std::span<const RegisterWrite> writes, std::chrono::milliseconds pause,
                 const SequencePause& sleep = PauseHere);

// A worker that makes the writes of one direct command at a time off the UI thread, so that the
// window goes on painting through the command's transactions and pauses. The UI thread claims
// its page's slot and hands the claim over with the job; the claim ends with the job, or with
// the worker for a job that never started.
//
//   PendingCommandSlot::Claim claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
//   if (!claim) { busy box; return; }
//   m_jobs->Post(std::move(claim), [this](PendingCommandSlot::Claim& c, platform::Worker& self) {
//     WriteInTurn(c, write, writes, pause, [&self](auto p) { return self.Sleep(p); });
//   });
class DirectJobWorker {
 public:
  // The job's pauses go through `self`, so that closing the program cuts them short.
  using Job = std::function<void(PendingCommandSlot::Claim& claim, platform::Worker& self)>;

  // Starts the worker's thread, named `name`.
  explicit DirectJobWorker(std::string name);
  // Stops and joins the worker: a job under way ends at its next pause.
  ~DirectJobWorker() = default;
  DirectJobWorker(const DirectJobWorker&) = delete;
  DirectJobWorker& operator=(const DirectJobWorker&) = delete;

  // Hands `job` over with the claim that covers it. False, and the claim given back at once,
  // while an earlier job has not been taken up yet.
  bool Post(PendingCommandSlot::Claim claim, Job job);

 private:
  struct Entry {
    PendingCommandSlot::Claim claim;
    Job job;
  };

  void Pass(platform::Worker& self);

  std::mutex m_mutex;
  std::optional<Entry> m_entry;
  // Last: starts once the rest is ready and, going first, is joined before a job left waiting
  // gives its claim back.
  platform::Worker m_worker;
};
