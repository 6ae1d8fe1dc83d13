#include "update/server_socket.h"

#include <algorithm>
#include <utility>

#include "platform/ui/backend.h"
#include "update/update_page.h"

comm::SharedSlot<serverSocket> g_serverSocket;

namespace net = platform::net;

serverSocket::serverSocket(ui::Backend& backend, Update* page, std::uint16_t port)
    : m_pUpdate(page), m_backend(backend), m_port(port) {}

serverSocket::~serverSocket() = default;

int serverSocket::Listen(std::uint32_t ipv4) {
  if (!m_listener.Listen(ipv4, m_port, kBacklog)) return net::LastError();
  net::Socket& socket = m_listener.Sock();
  socket.SetSendTimeout(kTimeoutMs);
  socket.SetReceiveTimeout(kTimeoutMs);
  socket.SetSendBufferSize(kSendBufferBytes);
  socket.SetReceiveBufferSize(kReceiveBufferBytes);
  m_boundPort.store(m_listener.Port());
  std::weak_ptr<serverSocket> self = weak_from_this();
  m_listenWatch = m_backend.WatchFd(m_listener.Fd(), [self](unsigned) {
    if (const auto server = self.lock()) server->OnAccept();
  });
  return net::kNoError;
}

void serverSocket::Close() {
  if (m_listenWatch != 0) m_backend.UnwatchFd(std::exchange(m_listenWatch, 0));
  m_listener.Close();
  for (const auto& connection : m_open) {
    m_backend.UnwatchFd(std::exchange(connection->m_watchId, 0));
    connection->Shutdown();
  }
  m_open.clear();
  std::list<std::shared_ptr<CClientSocket>> joined;
  {
    std::lock_guard lock(m_mutex);
    joined.swap(m_connections);
  }
  for (const auto& connection : joined) connection->Shutdown();
}

std::vector<std::shared_ptr<CClientSocket>> serverSocket::Connections() const {
  std::lock_guard lock(m_mutex);
  return {m_connections.begin(), m_connections.end()};
}

void serverSocket::RemoveAllConnections() {
  // Taken out under the lock, let go outside it: a connection whose converter has closed
  // already ends here.
  std::list<std::shared_ptr<CClientSocket>> removed;
  std::lock_guard lock(m_mutex);
  removed.swap(m_connections);
}

void serverSocket::OnAccept() {
  std::uint32_t peer = 0;
  net::Socket accepted = m_listener.Accept(&peer);
  if (!accepted.Valid()) return;  // nothing pending after all
  if (const auto flags = g_clientSocket.Get()) flags->m_closed.store(0);
  m_acceptCount.fetch_add(1);
  auto connection = std::make_shared<CClientSocket>(std::move(accepted), peer);
  std::weak_ptr<serverSocket> self = weak_from_this();
  std::weak_ptr<CClientSocket> weakConnection = connection;
  connection->m_watchId =
      m_backend.WatchFd(connection->Fd(), [self, weakConnection](unsigned events) {
        const auto server = self.lock();
        const auto joined = weakConnection.lock();
        if (server && joined) server->OnConnectionNotify(joined, events);
      });
  m_open.push_back(connection);
  {
    std::lock_guard lock(m_mutex);
    m_connections.push_back(connection);
  }
  if (m_pUpdate != nullptr) m_pUpdate->OnDeviceJoin(peer);
}

void serverSocket::OnConnectionNotify(const std::shared_ptr<CClientSocket>& connection,
                                      unsigned events) {
  if (connection->OnNotify(events)) return;
  // Closed: no more notifications. The descriptor stays open while the list still holds the
  // connection, so that a transfer to it fails as a transfer rather than on a stale descriptor.
  m_backend.UnwatchFd(std::exchange(connection->m_watchId, 0));
  m_open.erase(std::remove(m_open.begin(), m_open.end(), connection), m_open.end());
}
