/*
 * Holds at most one TCP server and one RTU server, each created on demand and all sharing the
 * single Responder, so the register store, faults, record stores and log behave the same on both
 * transports. A start method builds its server, starts it and only then publishes it under
 * m_mutex, so a failed start leaves nothing behind but the text in m_lastError. Stop takes both
 * servers out under the lock, clears the port and path, and then stops the servers and the
 * firmware update outside it.
 */
#include "sim/simulator.h"

#include "sim/rtu_server.h"
#include "sim/tcp_server.h"

namespace sim {

Simulator::Simulator() {
  // Block reads and the record stream are answered from the record stores, and bytes that arrive
  // with no Modbus meaning go, with their connection number, to the firmware update.
  m_records.ServeOn(m_responder);
  m_responder.SetRawHandler(
      [this](const Bytes& bytes, int connection) { return m_update.OnRawText(bytes, connection); });
}

Simulator::~Simulator() {
  Stop();
}

std::uint16_t Simulator::StartTcp(std::uint16_t port, const std::string& bindAddress) {
  std::lock_guard lock(m_mutex);
  if (m_tcp) {
    m_lastError = "Modbus TCP is already served on port " + std::to_string(m_tcpPort);
    return 0;
  }
  auto server = std::make_unique<TcpServer>(m_responder);
  const std::uint16_t bound = server->Start(bindAddress, port, m_lastError);
  // The server is destroyed here when it fails to bind; Start has already written the reason into
  // m_lastError.
  if (bound == 0) return 0;
  m_tcp = std::move(server);
  m_tcpPort = bound;
  // The firmware update is told which address TCP is bound to.
  m_update.SetLocalAddress(bindAddress);
  return bound;
}

std::string Simulator::StartRtu() {
  std::lock_guard lock(m_mutex);
  if (m_rtu) {
    m_lastError = "Modbus RTU is already served on " + m_rtuPath;
    return {};
  }
  auto server = std::make_unique<RtuServer>(m_responder);
  std::string path = server->StartPty(m_lastError);
  // An empty path means StartPty failed and has already closed its descriptors.
  if (path.empty()) return {};
  m_rtu = std::move(server);
  m_rtuPath = path;
  return path;
}

bool Simulator::StartSerial(const std::string& path, int baud) {
  std::lock_guard lock(m_mutex);
  if (m_rtu) {
    m_lastError = "Modbus RTU is already served on " + m_rtuPath;
    return false;
  }
  auto server = std::make_unique<RtuServer>(m_responder);
  if (!server->StartSerial(path, baud, m_lastError)) return false;
  m_rtu = std::move(server);
  m_rtuPath = path;
  return true;
}

void Simulator::Stop() {
  std::unique_ptr<TcpServer> tcp;
  std::unique_ptr<RtuServer> rtu;
  {
    std::lock_guard lock(m_mutex);
    tcp = std::move(m_tcp);
    rtu = std::move(m_rtu);
    m_tcpPort = 0;
    m_rtuPath.clear();
  }
  // The servers are stopped after the lock is released, so accessors such as TcpPort() return 0 or
  // an empty path at once instead of waiting on the joins.
  if (tcp) tcp->Stop();
  if (rtu) rtu->Stop();
  m_update.Stop();
}

std::uint16_t Simulator::TcpPort() const {
  std::lock_guard lock(m_mutex);
  return m_tcpPort;
}

std::string Simulator::RtuPath() const {
  std::lock_guard lock(m_mutex);
  return m_rtuPath;
}

int Simulator::OpenTcpConnections() const {
  std::lock_guard lock(m_mutex);
  return m_tcp ? m_tcp->OpenConnections() : 0;
}

int Simulator::AcceptedTcpConnections() const {
  std::lock_guard lock(m_mutex);
  return m_tcp ? m_tcp->AcceptedConnections() : 0;
}

std::string Simulator::LastError() const {
  std::lock_guard lock(m_mutex);
  return m_lastError;
}

}  // namespace sim
