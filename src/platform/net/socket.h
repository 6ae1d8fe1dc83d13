#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// Socket errors as the Winsock numbers that the tool's rules and messages use.
enum WinsockError : int {
  kNoError = 0,
  kWsaEInterrupted = 10004,
  kWsaEBadHandle = 10009,
  kWsaEAccess = 10013,
  kWsaEFault = 10014,
  kWsaEInvalid = 10022,
  kWsaETooManySockets = 10024,
  kWsaEWouldBlock = 10035,
  kWsaEInProgress = 10036,
  kWsaEAlready = 10037,
  kWsaENotSocket = 10038,
  kWsaEMessageSize = 10040,
  kWsaEAddressInUse = 10048,
  kWsaEAddressNotAvailable = 10049,
  kWsaENetDown = 10050,
  kWsaENetUnreachable = 10051,
  kWsaENetReset = 10052,
  kWsaEConnAborted = 10053,
  kWsaEConnReset = 10054,
  kWsaENoBuffers = 10055,
  kWsaEIsConnected = 10056,
  kWsaENotConnected = 10057,
  kWsaEShutdown = 10058,
  kWsaETimedOut = 10060,
  kWsaEConnRefused = 10061,
  kWsaEHostUnreachable = 10065,
};

// Maps an errno value to its Winsock number (0 only for 0; an errno without a counterpart
// maps to 10000 + errno, so it is never mistaken for success or for a known case).
int ToWinsockError(int errnoValue);
// The calling thread's last socket error, as a Winsock number: set by every call of this
// header that fails, cleared by none.
int LastError();

// An owned socket descriptor: closed by the destructor, movable, not copyable.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : m_fd(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A new IPv4 TCP socket (close-on-exec); invalid on failure (see LastError()).
  static Socket CreateTcp();

  bool Valid() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  int Release();
  void Close();

  bool SetNonBlocking(bool nonBlocking);
  bool SetSendTimeout(int ms);
  bool SetReceiveTimeout(int ms);
  bool SetSendBufferSize(int bytes);
  bool SetReceiveBufferSize(int bytes);
  bool SetReuseAddress(bool on);
  bool SetNoDelay(bool on);
  // Close with a reset (RST) instead of an orderly FIN.
  bool SetLingerZero();

 private:
  int m_fd = -1;
};

enum class ConnectResult { Connected, Failed, TimedOut };

// Connects a non-blocking socket to `ipv4` (host byte order) and `port`, waiting at most
// `timeoutMs`. The outcome is read from SO_ERROR: a refused or unreachable peer is Failed,
// never Connected.
ConnectResult Connect(Socket& socket, uint32_t ipv4, uint16_t port, int timeoutMs);

// Waits until the descriptor is readable / writable: 1 ready, 0 time-out, -1 error (also for a
// negative descriptor, or a peer that hung up before anything could be read or written).
// The wait is made in slices (1 s for reading, 5 s for writing) as the link's rules count them.
int WaitReadable(int fd, int timeoutMs);
int WaitWritable(int fd, int timeoutMs);

// One send()/recv() call: bytes moved, 0 for an orderly close (recv), -1 on error (LastError()).
// Send never raises SIGPIPE.
long Send(int fd, const void* data, size_t length);
long Receive(int fd, void* buffer, size_t length);
// Reads and discards whatever input is already waiting, without blocking; bytes discarded.
size_t DrainInput(int fd);
// Shuts both directions down (an orderly close that wakes a peer's pending receive).
void Shutdown(int fd);

// A listening TCP socket.
class Listener {
 public:
  // Binds to `ipv4` (host byte order; 0 for any) and `port` (0 for a free one), SO_REUSEADDR
  // on, and listens. False on failure (LastError()).
  bool Listen(uint32_t ipv4, uint16_t port, int backlog);
  // The next pending connection, or an invalid socket. Non-blocking when the listener is.
  Socket Accept(uint32_t* peerIpv4 = nullptr, uint16_t* peerPort = nullptr);
  uint16_t Port() const;  // the bound port, also when 0 was asked
  Socket& Sock() { return m_socket; }
  int Fd() const { return m_socket.Fd(); }
  void Close() { m_socket.Close(); }

 private:
  Socket m_socket;
};

// The PC's own IPv4 addresses (host byte order), non-loopback ones first; empty when the
// interfaces cannot be listed.
std::vector<uint32_t> LocalIpv4Addresses();

// "a.b.c.d" from / to an address in host byte order (first field most significant).
std::string Ipv4ToText(uint32_t ipv4);
bool ParseIpv4(std::string_view text, uint32_t* ipv4);

}  // namespace platform::net
