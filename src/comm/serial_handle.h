#pragma once

#include <memory>

#include "comm/shared_slot.h"
#include "platform/serial/serial_port.h"

namespace comm {

// The open COM port, shared between the user-interface thread that opens and closes it and the
// threads that run transactions on it. A transaction takes its own reference for its whole
// duration (Get), so closing the port here never pulls the descriptor from under a read. Closing
// interrupts the port: a transaction waiting on it ends its wait at once, and the device is let
// go at once (it can be opened again straight away); the descriptor itself is closed when the
// last reference is dropped.
class SerialHandle {
 public:
  using PortPtr = std::shared_ptr<platform::serial::Port>;

  // The open port, or null when none is open.
  PortPtr Get() const { return m_port.Get(); }
  // Installs a newly opened port (replacing and releasing any earlier one).
  void Set(PortPtr port) { m_port.Exchange(std::move(port)); }
  // Releases the port and interrupts it (see above). Returns false when no port was open.
  bool Close() {
    const PortPtr port = m_port.Exchange(nullptr);
    if (port) port->Interrupt();
    return port != nullptr;
  }

 private:
  SharedSlot<platform::serial::Port> m_port;
};

// The program's one COM port, opened and closed by the main dialog, used by the master and the
// pages' own serial paths.
extern SerialHandle g_hCom;

}  // namespace comm
