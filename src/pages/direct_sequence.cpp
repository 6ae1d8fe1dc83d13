/*
 * Makes a direct command's register writes: WriteInTurn writes each through the held claim with
 * its pause. DirectJobWorker runs one posted job at a time on its own thread: Post stores job and
 * claim under the mutex and wakes it, and each pass takes them out under that lock and runs them
 * outside it.
 */
#include "pages/direct_sequence.h"

#include <thread>
#include <utility>

bool PauseHere(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
  return true;
}

bool WriteInTurn(PendingCommandSlot::Claim& claim, const PendingCommandSlot::Writer& write,
                 std::span<const RegisterWrite> writes, std::chrono::milliseconds pause,
                 const SequencePause& sleep) {
  for (const RegisterWrite& w : writes) {
    if (claim.Write(write, w.reg, w.value) != 0) return false;
    if (pause.count() > 0 && !sleep(pause)) return false;
  }
  return true;
}

DirectJobWorker::DirectJobWorker(std::string name)
    : m_worker(std::move(name), [this](platform::Worker& self) { Pass(self); }) {}

bool DirectJobWorker::Post(PendingCommandSlot::Claim claim, Job job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_entry) return false;
    m_entry = Entry{std::move(claim), std::move(job)};
  }
  m_worker.Wake();
  return true;
}

void DirectJobWorker::Pass(platform::Worker& self) {
  if (!self.WaitWake()) return;
  std::optional<Entry> entry;
  {
    std::lock_guard lock(m_mutex);
    // Swapping empties m_entry, so Post accepts the next job while this one runs.
    entry.swap(m_entry);
  }
  // The claim frees the slot when the job is over, unless the job gave it back before.
  if (entry) entry->job(entry->claim, self);
}
