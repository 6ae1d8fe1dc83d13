/*
 * Runs the update server on the backend's descriptor watches. It accepts converters into two
 * lists: m_open holds the watched connections, and m_connections holds the joins the transfer
 * thread reads through Connections(), guarded by m_mutex. Every notification first passes a
 * per-connection read allowance and a server-wide log-line allowance. Input beyond them is
 * discarded, and a connection that spends its discard allowance is unwatched until its second is
 * over. A failed accept pauses the listener in the same way. OnTick resumes both, and the page
 * runs it when asked through ScheduleServerTick by TickAt.
 */
#include "update/server_socket.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/ui/backend.h"
#include "update/update_log.h"
#include "update/update_page.h"

comm::SharedSlot<serverSocket> g_serverSocket;

namespace net = platform::net;

serverSocket::serverSocket(ui::Backend& backend, Update* page, std::uint16_t port)
    : m_pUpdate(page), m_backend(backend), m_port(port) {}

serverSocket::~serverSocket() = default;

int serverSocket::Listen(std::uint32_t ipv4) {
  // On failure nothing is watched; the platform error goes back to OnBnClickedCreateServer, which
  // tells address errors from others.
  if (!m_listener.Listen(ipv4, m_port, kBacklog)) return net::LastError();
  net::Socket& socket = m_listener.Sock();
  socket.SetSendTimeout(kTimeoutMs);
  socket.SetReceiveTimeout(kTimeoutMs);
  socket.SetSendBufferSize(kSendBufferBytes);
  socket.SetReceiveBufferSize(kReceiveBufferBytes);
  m_boundPort.store(m_listener.Port());
  WatchListener();
  return net::kNoError;
}

void serverSocket::WatchListener() {
  // A weak pointer makes a notification arriving after the server has let go do nothing;
  // weak_from_this needs the server to be owned by a shared_ptr.
  std::weak_ptr<serverSocket> self = weak_from_this();
  m_listenWatch = m_backend.WatchFd(m_listener.Fd(), [self](unsigned) {
    if (const auto server = self.lock()) server->OnAccept();
  });
}

void serverSocket::Watch(const std::shared_ptr<CClientSocket>& connection) {
  std::weak_ptr<serverSocket> self = weak_from_this();
  std::weak_ptr<CClientSocket> weakConnection = connection;
  connection->m_watchId =
      m_backend.WatchFd(connection->Fd(), [self, weakConnection](unsigned events) {
        const auto server = self.lock();
        const auto joined = weakConnection.lock();
        if (server && joined) server->OnConnectionNotify(joined, events);
      });
}

void serverSocket::Close() {
  // The watch goes before the listener closes, so no notification is delivered for a closed
  // descriptor.
  if (m_listenWatch != 0) m_backend.UnwatchFd(std::exchange(m_listenWatch, 0));
  m_acceptPaused = false;
  m_listener.Close();
  for (const auto& connection : m_open) {
    if (connection->m_watchId != 0) m_backend.UnwatchFd(std::exchange(connection->m_watchId, 0));
    connection->Shutdown();
  }
  m_open.clear();
  m_paused.clear();
  m_openCount.store(0);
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

void serverSocket::RemoveFinishedConnections() {
  // Taken out under the lock, let go outside it.
  std::list<std::shared_ptr<CClientSocket>> removed;
  // Declared after `removed`, so the lock is released before `removed`'s destructor lets the
  // connections go.
  std::lock_guard lock(m_mutex);
  for (auto it = m_connections.begin(); it != m_connections.end();) {
    const auto next = std::next(it);
    // Served or answered joins leave only the joined list; they stay in m_open, watched, until
    // CloseEndedJoins or Drop ends them.
    if ((*it)->m_served.load() || (*it)->m_answered.load()) {
      // `next` was taken first because `it` now belongs to `removed`, and advancing it would walk
      // that list.
      removed.splice(removed.end(), m_connections, it);
    }
    it = next;
  }
}

void serverSocket::OnAccept() {
  std::uint32_t peer = 0;
  net::Socket accepted = m_listener.Accept(&peer);
  if (!accepted.Valid()) {
    if (net::LastError() == net::kWsaEWouldBlock) return;  // nothing pending after all
    // Out of descriptors, say: the join stays pending, and the watch would report it again at
    // once, for ever. The server stops listening for a while and then tries again.
    m_backend.UnwatchFd(std::exchange(m_listenWatch, 0));
    m_acceptPaused = true;
    m_acceptResumeAt = Clock::now() + std::chrono::milliseconds(kAcceptRetryMs);
    TickAt(m_acceptResumeAt);
    return;
  }
  if (m_open.size() >= kMaxConnections && !MakeRoomFor(peer)) {
    // A peer that joins again and again while the places are taken writes into the log as one
    // that sends without end does.
    if (TakeLogLine(Clock::now())) {
      g_updateLog.AddString(net::Ipv4ToText(peer) + "join refused: too many connections!");
    }
    return;  // closed as it goes
  }
  // A new join clears the update-ended flag that ClientSocketThread waits on before it trims the
  // joined list.
  if (const auto flags = g_clientSocket.Get()) flags->m_closed.store(0);
  m_acceptCount.fetch_add(1);
  auto connection = std::make_shared<CClientSocket>(std::move(accepted), peer);
  Watch(connection);
  // The connection goes into m_open for watching here and into m_connections, under the lock, for
  // the transfer thread.
  m_open.push_back(connection);
  m_openCount.store(static_cast<int>(m_open.size()));
  {
    std::lock_guard lock(m_mutex);
    m_connections.push_back(connection);
  }
  // Its line counts among the log's lines of the second, as a refused one's does: peers that
  // join and go again and again would otherwise write into the log without end.
  const bool logged = TakeLogLine(Clock::now());
  if (m_pUpdate != nullptr) m_pUpdate->OnDeviceJoin(peer, logged);
}

bool serverSocket::MakeRoomFor(std::uint32_t peer) {
  // Only a peer that has answered the handshake may take a place. The connection that leaves is
  // the earliest joined one that is neither served nor answered, and among those the first that
  // has sent data is preferred. With A (silent) then B (sent data), B leaves.
  if (m_pUpdate == nullptr || !m_pUpdate->AnsweredHandshake(peer)) return false;
  std::shared_ptr<CClientSocket> leaving;
  for (const auto& connection : m_open) {  // in the order of joining
    if (connection->m_served.load() || m_pUpdate->AnsweredHandshake(connection->Peer())) continue;
    if (connection->m_sentData) {
      leaving = connection;
      break;
    }
    if (!leaving) leaving = connection;
  }
  if (!leaving) return false;
  leaving->Shutdown();
  Drop(leaving);
  return true;
}

void serverSocket::OnConnectionNotify(const std::shared_ptr<CClientSocket>& connection,
                                      unsigned events) {
  const auto now = Clock::now();
  // Short-circuit: a connection over its reads spends no log line.
  if (connection->MayRead(now) && TakeLogLine(now)) {
    if (!connection->OnNotify(events)) Drop(connection);
    return;
  }
  // Beyond what the log takes.
  if ((events & ui::fd_event::HangUp) != 0) {
    // Gone, with more than its share still unread: not waited for.
    connection->OnClose();
    Drop(connection);
    return;
  }
  // Discarded rather than left queued: a close behind it would otherwise wait for every byte
  // before it to be read, a line at a time.
  switch (connection->DiscardInput(now)) {
    case CClientSocket::Discard::Done:
      return;
    case CClientSocket::Discard::AllowanceSpent:
      Pause(connection);
      return;
    case CClientSocket::Discard::Closed:
      connection->OnClose();
      Drop(connection);
      return;
  }
}

// Lines are counted in one-second windows, each starting at the first call after the previous
// window ended; once kLinesPerSecond lines are taken, calls return false until that second is
// over.
bool serverSocket::TakeLogLine(Clock::time_point now) {
  if (now >= m_linesWindowStart + std::chrono::seconds(1)) {
    m_linesWindowStart = now;
    m_linesInWindow = 0;
  }
  if (m_linesInWindow >= kLinesPerSecond) return false;
  ++m_linesInWindow;
  return true;
}

void serverSocket::Pause(const std::shared_ptr<CClientSocket>& connection) {
  // The watch id is reset to 0 so Drop does not unwatch it a second time.
  m_backend.UnwatchFd(std::exchange(connection->m_watchId, 0));
  m_paused.push_back({connection, connection->ReadsRenewAt()});
  TickAt(connection->ReadsRenewAt());
}

void serverSocket::CloseEndedJoins() {
  std::vector<std::shared_ptr<CClientSocket>> ended;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& connection : m_open) {
      const bool listed =
          std::find(m_connections.begin(), m_connections.end(), connection) != m_connections.end();
      // Connections taken off the joined list, or already sent an image, are ended in order.
      if (!listed || connection->m_served.load()) ended.push_back(connection);
    }
  }
  // End and Drop run outside the lock because Drop takes m_mutex itself.
  for (const auto& connection : ended) {
    connection->End();
    Drop(connection);
  }
}

void serverSocket::Drop(const std::shared_ptr<CClientSocket>& connection) {
  if (connection->m_watchId != 0) m_backend.UnwatchFd(std::exchange(connection->m_watchId, 0));
  m_open.erase(std::remove(m_open.begin(), m_open.end(), connection), m_open.end());
  // The connection also leaves m_paused, so OnTick never watches a dropped connection again.
  m_paused.erase(std::remove_if(m_paused.begin(), m_paused.end(),
                                [&](const Paused& p) { return p.connection == connection; }),
                 m_paused.end());
  m_openCount.store(static_cast<int>(m_open.size()));
  std::lock_guard lock(m_mutex);
  m_connections.remove(connection);
}

void serverSocket::TickAt(Clock::time_point when) {
  // Only an earlier deadline replaces a pending one; a later one is asked for again by OnTick,
  // which reschedules every deadline still waiting.
  if (m_tickPending && m_tickAt <= when) return;
  m_tickPending = true;
  m_tickAt = when;
  // Rounding up keeps the tick from coming before `when`; a deadline already past still waits 1
  // ms.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  if (m_pUpdate != nullptr)
    m_pUpdate->ScheduleServerTick(static_cast<int>(std::max<long long>(1, wait)));
}

void serverSocket::OnTick() {
  // Cleared first so the TickAt calls at the end can schedule the next tick.
  m_tickPending = false;
  const auto now = Clock::now();
  if (m_acceptPaused && now >= m_acceptResumeAt) {
    m_acceptPaused = false;
    // A listener closed meanwhile by Close has no descriptor and is not watched again.
    if (m_listener.Fd() >= 0) WatchListener();
  }
  std::vector<Paused> due;
  // Entries still waiting go first; those due are moved out and watched again.
  const auto firstLater = std::partition(m_paused.begin(), m_paused.end(),
                                         [&](const Paused& p) { return p.until > now; });
  due.assign(std::make_move_iterator(firstLater), std::make_move_iterator(m_paused.end()));
  m_paused.erase(firstLater, m_paused.end());
  for (const Paused& p : due) Watch(p.connection);

  if (m_acceptPaused) TickAt(m_acceptResumeAt);
  for (const Paused& p : m_paused) TickAt(p.until);
}
