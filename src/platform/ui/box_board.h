#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/message_box.h"

namespace ui {

// The message boxes of one backend: open, answered, released. A caller blocks on its own box
// until the box has an answer; Shutdown() answers every open box with its safe answer and makes
// every later box return at once, so that workers sitting in a box can be joined.
class BoxBoard {
 public:
  struct Record {
    std::uint64_t id = 0;
    BoxRequest request;
    const void* owner = nullptr;  // the owner window, null for none
    const void* top = nullptr;    // the owner's top window, whose input the box blocks
    std::optional<Answer> answer;
    bool released = false;  // answered by shutdown or the owner's end, not by the engineer
  };

  // `changed` runs after every open, answer and release, on the thread that caused it, with no
  // lock held.
  explicit BoxBoard(std::function<void()> changed) : m_changed(std::move(changed)) {}

  // A new open box; 0 when shut down (the caller answers SafeAnswer itself).
  std::uint64_t Open(const BoxRequest& request, const void* owner, const void* top);
  // Gives an open box its answer; false when it has one already or is unknown.
  bool Answer(std::uint64_t id, ui::Answer answer);
  bool IsDone(std::uint64_t id) const;
  // Blocks until the box has an answer, then forgets it and returns the answer.
  ui::Answer Wait(std::uint64_t id);
  // Answers with the safe answer, as released, every open box of `owner` (a window that ends).
  void ReleaseOwner(const void* owner);
  void Shutdown();
  bool IsShutDown() const;
  bool BlocksInput(const void* top) const;

  std::vector<Record> Open() const;     // open boxes, oldest first
  std::vector<Record> Journal() const;  // every box since the start, oldest first

 private:
  Record* Find(std::uint64_t id);
  void Changed();

  std::function<void()> m_changed;
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_shutDown = false;
  std::uint64_t m_nextId = 1;
  std::vector<Record> m_records;
};

}  // namespace ui
