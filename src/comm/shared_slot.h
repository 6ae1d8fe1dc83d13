#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace comm {

// One object shared between a thread that replaces it (opening, closing, reconnecting) and
// threads that use it: a user takes its own reference for as long as it works with the object,
// so a replacement never destroys it under that user.
template <typename T>
class SharedSlot {
 public:
  std::shared_ptr<T> Get() const {
    std::lock_guard lock(m_mutex);
    return m_object;
  }

  // Installs `next` and hands back the previous object; the caller lets go of it outside the
  // lock (closing a device may take a while).
  std::shared_ptr<T> Exchange(std::shared_ptr<T> next) {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_object, std::move(next));
  }

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<T> m_object;
};

}  // namespace comm
