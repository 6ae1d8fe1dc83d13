#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace ui {

// Work handed to the UI thread. Any thread pushes; the UI thread watches WakeFd() for
// readability and then runs what was queued. Only our own mutex and an eventfd stand between
// the threads, so a hand-over never goes through the toolkit's internal queues.
class TaskQueue {
 public:
  TaskQueue();
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  void Push(std::function<void()> task);
  // Makes WakeFd() readable without a task (a waiting loop re-checks its condition).
  void Wake();
  int WakeFd() const { return m_fd; }
  // UI thread: consumes the wake and runs the tasks queued so far, in order. Tasks pushed while
  // these run wait for the next call.
  void RunPending();

 private:
  int m_fd = -1;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
};

}  // namespace ui
