#pragma once

// A Modbus TCP gateway in front of a converter (the simulator, or any Modbus TCP server), over
// real sockets, that misbehaves as some sites' gateways do: it copies every reply (right behind
// it, late on a timer of its own, late while holding the next request back, or on timers with
// random delays), sends an odd frame or noise in front of some replies, and resets the
// connection after so many replies. Its side towards the tool leaves Nagle's rule on unless told
// otherwise, so that a copy may wait for the tool's acknowledgement or go with the next reply.
//
// It serves one request at a time, as a gateway to a serial line does: a request is passed on,
// its reply sent back, and only then the next request taken. Each connection of the tool gets a
// connection of its own to the converter.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/stop_signal.h"

namespace sim {

struct GatewayBehaviour {
  enum class Copies {
    None,
    RightBehind,      // each reply sent twice, the copy in a send of its own right after it
    Late,             // the copy `late` after its reply, on a timer of its own
    LateHoldingNext,  // the copy `late` after its reply; the next request is taken after it
    RandomLate,       // the copy after a random delay up to `late`, on a timer of its own
  };
  Copies copies = Copies::None;
  std::chrono::milliseconds late{0};
  bool nagle = true;  // Nagle's rule on the side towards the tool
  // The connection reset (RST) after this many replies on it; 0: never.
  int resetEvery = 0;
  // In front of every so many block replies (function 7): an odd frame, the reply with one data
  // byte changed, or, with `oddRelabelled`, the reply under transaction id 00 63; 0: none.
  int oddEvery = 0;
  bool oddRelabelled = false;
  // In front of every so many replies: a few bytes of noise; 0: none.
  int noiseEvery = 0;
  unsigned seed = 1;
};

class GatewayProxy {
 public:
  GatewayProxy(std::uint16_t converterPort, GatewayBehaviour behaviour);
  ~GatewayProxy();  // Stop()
  GatewayProxy(const GatewayProxy&) = delete;
  GatewayProxy& operator=(const GatewayProxy&) = delete;

  // Listens on 127.0.0.1:port (0: any free port). The bound port, or 0 with `error` set.
  std::uint16_t Start(std::uint16_t port, std::string& error);
  void Stop();

  // Connections accepted, replies passed on, and copies sent, since Start.
  int Connections() const { return m_connections.load(); }
  long Replies() const { return m_replies.load(); }
  long Copies() const { return m_copies.load(); }

 private:
  struct Connection;
  void AcceptLoop();
  void Serve(int fd, Connection& self);

  const std::uint16_t m_converterPort;
  const GatewayBehaviour m_behaviour;
  StopSignal m_stop;
  int m_listenFd = -1;
  std::thread m_acceptThread;
  std::mutex m_mutex;
  std::list<std::unique_ptr<Connection>> m_open;
  std::atomic<int> m_connections{0};
  std::atomic<long> m_replies{0};
  std::atomic<long> m_copies{0};
};

}  // namespace sim
