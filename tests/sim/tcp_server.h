#pragma once

// Modbus TCP for the simulated converter: a listener and one thread per connection, any number
// of connections at once, each served in order of its requests.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/responder.h"
#include "sim/stop_signal.h"

namespace sim {

class TcpServer {
 public:
  explicit TcpServer(Responder& responder);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens on bindAddress:port (port 0: any free port) and starts accepting. Returns the bound
  // port, or 0 with `error` set.
  std::uint16_t Start(const std::string& bindAddress, std::uint16_t port, std::string& error);
  // Closes the listener and every connection; joins every thread. Idempotent.
  void Stop();
  // Connections open at this moment.
  int OpenConnections() const { return m_open.load(); }
  // Connections accepted since the server was made. A client's connect completes in the kernel
  // before the accept, so a test that waits for a connection to end waits for its accept first.
  int AcceptedConnections() const { return m_accepted.load(); }

 private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> finished{false};
  };

  void AcceptLoop();
  void Serve(int fd, int id, Connection& self);
  void ReapFinishedLocked();

  Responder& m_responder;
  StopSignal m_stop;
  int m_listenFd = -1;
  std::thread m_acceptThread;
  std::mutex m_mutex;
  std::list<std::unique_ptr<Connection>> m_connections;
  std::atomic<int> m_open{0};
  std::atomic<int> m_accepted{0};
  int m_nextId = 1;  // accept thread only
};

}  // namespace sim
