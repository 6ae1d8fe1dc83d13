/*
 * Translates errno values into the Winsock numbers used for socket errors and keeps each thread's
 * last such error. SetLastErrno converts the value and stores it in a thread-local slot, and
 * LastError reads that slot back. Because the slot is per thread, a failure on one thread never
 * changes what another thread reads.
 */
#include <cerrno>

#include "platform/net/last_error.h"
#include "platform/net/socket.h"

namespace platform::net {

namespace {

// Each thread starts at kNoError until a failure on that thread stores something else.
thread_local int t_lastError = kNoError;

}  // namespace

int ToWinsockError(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return kNoError;
    case EINTR:
      return kWsaEInterrupted;
    case EBADF:
      return kWsaEBadHandle;
    case EACCES:
    // Both kinds of permission refusal map to the one Winsock access error.
    case EPERM:
      return kWsaEAccess;
    case EFAULT:
      return kWsaEFault;
    case EINVAL:
      return kWsaEInvalid;
    case EMFILE:
    case ENFILE:
      return kWsaETooManySockets;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return kWsaEWouldBlock;
    case EINPROGRESS:
      return kWsaEInProgress;
    case EALREADY:
      return kWsaEAlready;
    case ENOTSOCK:
      return kWsaENotSocket;
    case EDESTADDRREQ:
      return kWsaEDestinationRequired;
    case EMSGSIZE:
      return kWsaEMessageSize;
    case ENOPROTOOPT:
      return kWsaENoProtocolOption;
    case EPROTONOSUPPORT:
      return kWsaEProtocolNotSupported;
#if EOPNOTSUPP != ENOTSUP
    // Kept only when distinct from EOPNOTSUPP, for the same reason.
    case ENOTSUP:
#endif
    case EOPNOTSUPP:
      return kWsaEOperationNotSupported;
    case EAFNOSUPPORT:
      return kWsaEAddressFamilyNotSupported;
    case EADDRINUSE:
      return kWsaEAddressInUse;
    case EADDRNOTAVAIL:
      return kWsaEAddressNotAvailable;
    case ENETDOWN:
      return kWsaENetDown;
    case ENETUNREACH:
      return kWsaENetUnreachable;
    case ENETRESET:
      return kWsaENetReset;
    case ECONNABORTED:
      return kWsaEConnAborted;
    case ECONNRESET:
      return kWsaEConnReset;
    case ENOBUFS:
    // Both buffer and memory exhaustion become Winsock's no-buffer error.
    case ENOMEM:
      return kWsaENoBuffers;
    case EISCONN:
      return kWsaEIsConnected;
    case ENOTCONN:
      return kWsaENotConnected;
    // Linux says EPIPE where Winsock says the socket was shut down for sending.
    case EPIPE:
    case ESHUTDOWN:
      return kWsaEShutdown;
    case ETIMEDOUT:
      return kWsaETimedOut;
    case ECONNREFUSED:
      return kWsaEConnRefused;
    case EHOSTDOWN:
      return kWsaEHostDown;
    case EHOSTUNREACH:
      return kWsaEHostUnreachable;
    default:
      return 20000 + errnoValue;
  }
}

int LastError() {
  return t_lastError;
}

namespace detail {

void SetLastErrno(int errnoValue) {
  // The conversion happens here, once, so LastError only returns the stored number.
  t_lastError = ToWinsockError(errnoValue);
}

}  // namespace detail

}  // namespace platform::net
