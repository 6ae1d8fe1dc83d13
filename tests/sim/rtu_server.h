#pragma once

// Modbus RTU for the simulated converter on a terminal: either a new pseudo-terminal whose
// slave side the tool opens as its serial port, or an existing tty (a serial port, or one end
// of a socat pty pair). Requests end where their function code says they end, or, when it
// does not tell, at a silence on the line; a frame whose CRC does not fit is dropped.

#include <string>
#include <thread>

#include "sim/responder.h"
#include "sim/stop_signal.h"

namespace sim {

class RtuServer {
 public:
  explicit RtuServer(Responder& responder);
  ~RtuServer();
  RtuServer(const RtuServer&) = delete;
  RtuServer& operator=(const RtuServer&) = delete;

  // Creates a pseudo-terminal in raw mode and serves its master side. Returns the slave's path,
  // or an empty string with `error` set.
  std::string StartPty(std::string& error);
  // Serves an existing tty at `baud` (8N1, raw). False with `error` set on failure.
  bool StartSerial(const std::string& path, int baud, std::string& error);
  // Closes the terminal and joins the thread. Idempotent.
  void Stop();

 private:
  void Loop();
  void HandleFrame(const Bytes& frame);

  Responder& m_responder;
  StopSignal m_stop;
  int m_fd = -1;      // the side the simulator reads and writes
  int m_keepFd = -1;  // the pty's slave side, held open so that the master never sees a hang-up
                      // while the tool has the port closed
  std::thread m_thread;
};

}  // namespace sim
