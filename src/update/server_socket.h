#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/shared_slot.h"
#include "platform/net/socket.h"
#include "update/client_socket.h"

namespace ui {
class Backend;
}
class Update;

// The update server: a listening socket that converters join, and the list of joined
// connections that the image goes to.
//
// It listens and accepts on the UI thread (the backend's descriptor watch), where the joined
// connections' answers arrive too; the transfer thread takes the list to send on and empties it
// when an update has ended, under the list's lock.
class serverSocket : public std::enable_shared_from_this<serverSocket> {
 public:
  // Socket options of the listening socket, which its connections take over.
  static constexpr int kTimeoutMs = 100;
  static constexpr int kSendBufferBytes = 1048576;
  static constexpr int kReceiveBufferBytes = 524288;
  static constexpr int kBacklog = 5;

  // `port`: where converters join (6000; 0 takes any free port).
  serverSocket(ui::Backend& backend, Update* page, std::uint16_t port);
  ~serverSocket();
  serverSocket(const serverSocket&) = delete;
  serverSocket& operator=(const serverSocket&) = delete;

  // UI thread: opens the listening socket at `ipv4` (host order) and starts taking joins.
  // Returns 0, or the Winsock error of the step that failed.
  int Listen(std::uint32_t ipv4);
  // UI thread: stops listening and ends every connection it accepted.
  void Close();

  // The bound port (0 before Listen succeeded).
  std::uint16_t Port() const { return m_boundPort.load(); }
  // Connections accepted since the server was made; never decreased.
  int AcceptCount() const { return m_acceptCount.load(); }
  // The joined connections, in the order of joining.
  std::vector<std::shared_ptr<CClientSocket>> Connections() const;
  // Empties the list of joined connections. A connection taken out stays open, and its answers
  // are still logged, until its converter closes it or the server is closed.
  void RemoveAllConnections();

  Update* const m_pUpdate;

 private:
  // UI thread: a converter is joining.
  void OnAccept();
  void OnConnectionNotify(const std::shared_ptr<CClientSocket>& connection, unsigned events);

  ui::Backend& m_backend;
  const std::uint16_t m_port;
  std::atomic<std::uint16_t> m_boundPort{0};
  std::atomic<int> m_acceptCount{0};

  // UI thread only.
  platform::net::Listener m_listener;
  int m_listenWatch = 0;
  std::vector<std::shared_ptr<CClientSocket>> m_open;  // watched, not yet closed

  mutable std::mutex m_mutex;
  std::list<std::shared_ptr<CClientSocket>> m_connections;
};

// The update server; empty until "3-Create Server" has made one.
extern comm::SharedSlot<serverSocket> g_serverSocket;
