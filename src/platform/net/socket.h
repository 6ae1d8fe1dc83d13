#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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
  kWsaEDestinationRequired = 10039,
  kWsaEMessageSize = 10040,
  kWsaENoProtocolOption = 10042,
  kWsaEProtocolNotSupported = 10043,
  kWsaEOperationNotSupported = 10045,
  kWsaEAddressFamilyNotSupported = 10047,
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
  kWsaEHostDown = 10064,
  kWsaEHostUnreachable = 10065,
};

// Maps an errno value to its Winsock number (0 only for 0). An errno without a counterpart
// maps to 20000 + errno: beyond every Winsock number, so it is never mistaken for success or
// for a known case (10000 + errno would be: Linux numbers its errors differently, and EXFULL,
// 54, would read as a reset).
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

  // A new IPv4 TCP socket (close-on-exec, blocking); invalid on failure (see LastError()).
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

// Connects the socket to `ipv4` (host byte order) and `port`, waiting at most `timeoutMs`; the
// socket is made non-blocking and stays so. The outcome is read from SO_ERROR: a refused or
// unreachable peer is Failed (LastError() 10061, 10065 ...), never Connected; no answer within
// the bound is TimedOut (10060), and the caller closes the half-open socket.
ConnectResult Connect(Socket& socket, uint32_t ipv4, uint16_t port, int timeoutMs);

// Waits until the descriptor is readable / writable: 1 ready, 0 time-out, -1 error (a negative
// or closed descriptor, a failed wait). As with select(), a socket whose peer closed or reset the
// connection counts as readable: the next Receive() reports it (0, or -1 with 10054), which is
// how the link learns of a reset. For writing, a connection shut down in both directions with
// nothing left to write to is -1 (LastError() 10058). The wait is made in slices (1 s for
// reading, 5 s for writing) as the link's rules count them; a time-out of 0 or less only looks.
int WaitReadable(int fd, int timeoutMs);
int WaitWritable(int fd, int timeoutMs);
// Waits at most `timeoutMs` until one of `fds` is writable or has failed or hung up: the number
// of such descriptors, 0 when the time is up (also when a signal cut the wait short), -1 when
// the wait failed.
int WaitAnyWritable(std::span<const int> fds, int timeoutMs);

// One send()/recv() call: bytes moved, 0 for an orderly close (recv), -1 on error (LastError():
// 10054 reset, 10058 after a shutdown, 10035 nothing to move on a non-blocking socket ...).
// Send never raises SIGPIPE.
long Send(int fd, const void* data, size_t length);
long Receive(int fd, void* buffer, size_t length);
// Acknowledges what has been received at once, rather than after the delay that waits for a
// reply to carry the acknowledgement: a peer that holds small sends back until its last one is
// acknowledged (Nagle's rule) sends its next one at once. Where the system cannot, nothing.
void AcknowledgeNow(int fd);
// Reads and discards whatever input is already waiting, without blocking; bytes discarded.
size_t DrainInput(int fd);
// Of what was sent on a connected socket, the bytes that its peer has not yet acknowledged
// (still queued here or on their way to it): 0 once the peer's end holds every byte sent. -1
// when the connection has failed or ended, so that what it still held is lost (LastError(): the
// error that ended it; 10054 when it was reset and the error was read elsewhere), or `fd` is no
// connected socket.
long UnacknowledgedBytes(int fd);
// Shuts both directions down (an orderly close that wakes a peer's pending receive).
void Shutdown(int fd);

// A listening TCP socket.
class Listener {
 public:
  // Binds to `ipv4` (host byte order; 0 for any) and `port` (0 for a free one), SO_REUSEADDR
  // on, and listens; the listening socket is non-blocking (so that an accept after a readiness
  // notice never stalls the caller's thread) and replaces any earlier one. False on failure
  // (LastError(); 10048 port taken, 10049 not an address of this PC), the listener then closed.
  bool Listen(uint32_t ipv4, uint16_t port, int backlog);
  // The next pending connection (close-on-exec, blocking), or an invalid socket: at once with
  // 10035 when none is pending, unless the listening socket was made blocking again.
  Socket Accept(uint32_t* peerIpv4 = nullptr, uint16_t* peerPort = nullptr);
  uint16_t Port() const;  // the bound port, also when 0 was asked
  Socket& Sock() { return m_socket; }
  int Fd() const { return m_socket.Fd(); }
  void Close() { m_socket.Close(); }

 private:
  Socket m_socket;
};

// The IPv4 addresses of the PC's interfaces that are up (host byte order), each once,
// non-loopback ones first in interface order, loopback ones last; empty when the interfaces
// cannot be listed.
std::vector<uint32_t> LocalIpv4Addresses();

// "a.b.c.d" from / to an address in host byte order (first field most significant). Parsing is
// strict: four decimal fields 0-255 of digits only, without leading zeros (which some readers
// take for octal) or spaces; `*ipv4` is written only on success.
std::string Ipv4ToText(uint32_t ipv4);
bool ParseIpv4(std::string_view text, uint32_t* ipv4);

}  // namespace platform::net
