#pragma once

#include <memory>
#include <mutex>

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
  PortPtr Get() const;
  // Installs a newly opened port (replacing and releasing any earlier one).
  void Set(PortPtr port);
  // Releases the port; the device closes once no transaction holds it any more. Returns false
  // when no port was open.
  bool Close();

 private:
  mutable std::mutex m_mutex;
  PortPtr m_port;
};

// The program's one COM port, opened and closed by the main dialog, used by the master and the
// pages' own serial paths.
extern SerialHandle g_hCom;

}  // namespace comm
