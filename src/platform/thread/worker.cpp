#include "platform/thread/worker.h"

#include <pthread.h>

#include <utility>

namespace platform {

namespace {
constexpr std::size_t kMaxThreadNameBytes = 15;  // the kernel's limit, without the NUL
}  // namespace

Worker::Worker(std::string name, Pass pass)
    : m_name(std::move(name)), m_pass(std::move(pass)), m_thread(&Worker::Run, this) {}

Worker::~Worker() {
  if (IsCurrentThread()) {
    // Destroyed from its own pass: joining would deadlock. Nothing sound is left to do but let
    // the thread go; the owner broke the rule in the header.
    RequestStop();
    m_thread.detach();
    return;
  }
  Stop();
}

void Worker::RequestStop() {
  m_stop.Request();
  m_gate.Stop();
}

void Worker::Stop() {
  RequestStop();
  if (IsCurrentThread()) return;
  std::lock_guard<std::mutex> lock(m_joinMutex);
  if (m_thread.joinable()) m_thread.join();
}

void Worker::Run() {
  m_threadId.store(std::this_thread::get_id(), std::memory_order_release);
  pthread_setname_np(pthread_self(), m_name.substr(0, kMaxThreadNameBytes).c_str());
  while (!StopRequested()) m_pass(*this);
}

}  // namespace platform
