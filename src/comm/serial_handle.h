#pragma once

#include <memory>

#include "comm/shared_slot.h"
#include "platform/serial/serial_port.h"

namespace comm {

// The open COM port, shared between the user-interface thread that opens and closes it and the
// threads that run transactions on it. A transaction takes its own reference for its whole
// duration (Get), so closing the port here never pulls the descriptor from under a read: the
// device is closed when the last reference is dropped.
class SerialHandle {
 public:
  using PortPtr = std::shared_ptr<platform::serial::Port>;

  // The open port, or null when none is open.
  PortPtr Get() const { return m_port.Get(); }
  // Installs a newly opened port (replacing and releasing any earlier one).
  void Set(PortPtr port) { m_port.Exchange(std::move(port)); }
  // Releases the port; the device closes once no transaction holds it any more. Returns false
  // when no port was open.
  bool Close() { return m_port.Exchange(nullptr) != nullptr; }

 private:
  SharedSlot<platform::serial::Port> m_port;
};

// The program's one COM port, opened and closed by the main dialog, used by the master and the
// pages' own serial paths.
extern SerialHandle g_hCom;

}  // namespace comm
