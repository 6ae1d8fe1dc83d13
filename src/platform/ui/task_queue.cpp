#include "platform/ui/task_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ui {

TaskQueue::TaskQueue() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_fd < 0) {
    // Without it no work could reach the UI thread; nothing sensible can go on.
    std::perror("ui::TaskQueue eventfd");
    std::abort();
  }
}

TaskQueue::~TaskQueue() {
  close(m_fd);
}

void TaskQueue::Push(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  Wake();
}

void TaskQueue::Wake() {
  const std::uint64_t one = 1;
  // A full counter (never in practice) still leaves the descriptor readable.
  [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void TaskQueue::RunPending() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(m_fd, &count, sizeof count);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(m_mutex);
    batch.swap(m_tasks);
  }
  for (auto& task : batch) task();
}

}  // namespace ui
