#pragma once

#include <atomic>
#include <chrono>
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
// connections' answers arrive too; the transfer thread takes the list to send on, and takes the
// joins of an update that has ended out of it, under the list's lock.
//
// The server is open to the whole network, so it guards the program against stray and hostile
// peers: a connection whose peer has closed goes at once, with its descriptor; at most
// kMaxConnections are open at a time and a join beyond them is refused, unless a converter that
// answered the update's handshake joins: a peer that did not answer it then gives up its place
// (MakeRoomFor); the answers make at most
// CClientSocket::kReadsPerSecond log lines a second on one connection and, with the joins and the
// refused joins, kLinesPerSecond on all together; beyond them a join is taken without its line,
// and what a connection sends is discarded (within the connection's own allowance, after which
// it is left alone for the rest of its second); and when
// accepting fails (the process out of descriptors, say), the server stops listening for
// kAcceptRetryMs instead of being told of the same pending join again and again. Watches held back
// like this are taken up again by the page's server timer (Update::ScheduleServerTick).
class serverSocket : public std::enable_shared_from_this<serverSocket> {
 public:
  // Socket options of the listening socket, which its connections take over.
  static constexpr int kTimeoutMs = 100;
  static constexpr int kSendBufferBytes = 1048576;
  static constexpr int kReceiveBufferBytes = 524288;
  static constexpr int kBacklog = 5;
  // The page serves ten converters; the rest is slack for converters that join again.
  static constexpr std::size_t kMaxConnections = 16;
  // Ten converters answer a handful of times each at the end of an update.
  static constexpr int kLinesPerSecond = 100;
  static constexpr int kAcceptRetryMs = 500;
  using Clock = std::chrono::steady_clock;

  // `port`: where converters join (6000; 0 takes any free port). `page` is told of every join
  // and keeps the server's timer.
  serverSocket(ui::Backend& backend, Update* page, std::uint16_t port);
  ~serverSocket();
  serverSocket(const serverSocket&) = delete;
  serverSocket& operator=(const serverSocket&) = delete;

  // UI thread: opens the listening socket at `ipv4` (host order) and starts taking joins.
  // Returns 0, or the Winsock error of the step that failed.
  int Listen(std::uint32_t ipv4);
  // UI thread: stops listening and ends every connection it accepted.
  void Close();
  // UI thread: the server timer; watches whose pause is over are taken up again.
  void OnTick();

  // The bound port (0 before Listen succeeded).
  std::uint16_t Port() const { return m_boundPort.load(); }
  // Connections accepted since the server was made; never decreased.
  int AcceptCount() const { return m_acceptCount.load(); }
  // Connections open now, joined or taken out of the list but not yet closed.
  int OpenCount() const { return m_openCount.load(); }
  // The joined connections, in the order of joining.
  std::vector<std::shared_ptr<CClientSocket>> Connections() const;
  // Takes out of the list the joins whose update has ended: those that a transfer has served and
  // those that have given all their answers. The converters that joined since stay listed for
  // the next image. A connection taken out stays open, and its answers are still logged, until
  // its converter closes it, the server is closed or the next update begins (CloseEndedJoins).
  void RemoveFinishedConnections();
  // UI thread: a new update begins. The joins of the updates before it end, so that they leave
  // their places to this one's converters: those taken out of the list, and those that a transfer
  // has served. Joins that wait for an image stay.
  void CloseEndedJoins();

  Update* const m_pUpdate;

 private:
  struct Paused {
    std::shared_ptr<CClientSocket> connection;
    Clock::time_point until;
  };

  // UI thread: a converter is joining.
  void OnAccept();
  // UI thread, every place taken and a join from `peer` pending: when `peer` answered the latest
  // handshake pass, the join of a peer that did not (and is not being sent an image) ends, so
  // that the converter has its place: one that has sent something goes first, as no converter
  // speaks before its image; else the one joined longest. False when nobody went.
  bool MakeRoomFor(std::uint32_t peer);
  void OnConnectionNotify(const std::shared_ptr<CClientSocket>& connection, unsigned events);
  // Whether the server may add another line to the log at `now` (answers, joins and refused
  // joins together); when it may, the line is counted.
  bool TakeLogLine(Clock::time_point now);
  // Leaves the connection alone until its second is over.
  void Pause(const std::shared_ptr<CClientSocket>& connection);
  void WatchListener();
  void Watch(const std::shared_ptr<CClientSocket>& connection);
  // The connection has ended: no longer watched, listed or held; its descriptor is closed
  // as soon as a transfer under way lets go of it too.
  void Drop(const std::shared_ptr<CClientSocket>& connection);
  // Asks the page's timer for a tick at `when` at the latest.
  void TickAt(Clock::time_point when);

  ui::Backend& m_backend;
  const std::uint16_t m_port;
  std::atomic<std::uint16_t> m_boundPort{0};
  std::atomic<int> m_acceptCount{0};
  std::atomic<int> m_openCount{0};

  // UI thread only.
  platform::net::Listener m_listener;
  int m_listenWatch = 0;
  bool m_acceptPaused = false;
  Clock::time_point m_acceptResumeAt{};
  std::vector<std::shared_ptr<CClientSocket>> m_open;  // accepted, not yet closed
  std::vector<Paused> m_paused;                        // open, read up for their second
  bool m_tickPending = false;
  Clock::time_point m_tickAt{};
  // The second that the log lines of all connections are counted in, and those of it.
  Clock::time_point m_linesWindowStart{};
  int m_linesInWindow = 0;

  mutable std::mutex m_mutex;
  std::list<std::shared_ptr<CClientSocket>> m_connections;
};

// The update server; empty until "3-Create Server" has made one.
extern comm::SharedSlot<serverSocket> g_serverSocket;
