#include "comm/serial_handle.h"

#include <utility>

namespace comm {

SerialHandle g_hCom;

SerialHandle::PortPtr SerialHandle::Get() const {
  std::lock_guard lock(m_mutex);
  return m_port;
}

void SerialHandle::Set(PortPtr port) {
  PortPtr previous;
  {
    std::lock_guard lock(m_mutex);
    previous = std::exchange(m_port, std::move(port));
  }
  // `previous` is released outside the lock: closing a device may take a while.
}

bool SerialHandle::Close() {
  PortPtr previous;
  {
    std::lock_guard lock(m_mutex);
    previous = std::exchange(m_port, nullptr);
  }
  return previous != nullptr;
}

}  // namespace comm
