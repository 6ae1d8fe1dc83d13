/*
 * Checks how errno values are turned into the error numbers the rest of the code tests against,
 * and that LastError() is kept per thread.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/net/socket.h"

namespace platform::net {
namespace {

TEST(ToWinsockErrorTest, MapsErrnoToTheNumbersTheLinkRulesTest) {
  const struct {
    int errnoValue;
    int winsock;
  } cases[] = {
      {0, kNoError},
      {ECONNRESET, kWsaEConnReset},
      {ETIMEDOUT, kWsaETimedOut},
      {ECONNABORTED, kWsaEConnAborted},
      {EPIPE, kWsaEShutdown},
      {ESHUTDOWN, kWsaEShutdown},
      {EHOSTUNREACH, kWsaEHostUnreachable},
      {ECONNREFUSED, kWsaEConnRefused},
      {EAGAIN, kWsaEWouldBlock},
      {EWOULDBLOCK, kWsaEWouldBlock},
      {EINPROGRESS, kWsaEInProgress},
      {EBADF, kWsaEBadHandle},
      {ENOTSOCK, kWsaENotSocket},
      {EADDRINUSE, kWsaEAddressInUse},
      {EADDRNOTAVAIL, kWsaEAddressNotAvailable},
      {ENETUNREACH, kWsaENetUnreachable},
      {ENOTCONN, kWsaENotConnected},
      {EINVAL, kWsaEInvalid},
  };
  for (const auto& c : cases) {
    // The errno is printed with each failure so a failing row can be identified.
    EXPECT_EQ(ToWinsockError(c.errnoValue), c.winsock) << "errno " << c.errnoValue;
  }
}

TEST(ToWinsockErrorTest, AnErrnoWithoutCounterpartIsNeverAKnownNumber) {
  // Linux's EXFULL is 54 and ENOSTR 60: read as 10000 + errno they would pass for a reset and a
  // time-out.
  for (int errnoValue : {ENOENT, EXFULL, ENOSTR, ENODATA, ENOPKG}) {
    const int mapped = ToWinsockError(errnoValue);
    // An errno with no counterpart is offset by 20000, so EXFULL gives 20054 and cannot match a
    // known number.
    EXPECT_EQ(mapped, 20000 + errnoValue);
    EXPECT_NE(mapped, kWsaEConnReset);
  }
}

TEST(LastErrorTest, IsKeptPerThread) {
  // Receive on -1 fails and sets this thread's last error.
  EXPECT_EQ(Receive(-1, nullptr, 0), -1);
  EXPECT_EQ(LastError(), kWsaEBadHandle);
  int otherBefore = -1;
  int otherAfter = -1;
  std::thread other([&] {
    // A new thread starts with no error, whatever the main thread recorded.
    otherBefore = LastError();
    Socket unconnected = Socket::CreateTcp();
    // Shutting down a socket that was never connected fails with not-connected in this thread
    // only.
    Shutdown(unconnected.Fd());
    otherAfter = LastError();
  });
  other.join();
  EXPECT_EQ(otherBefore, kNoError);
  EXPECT_EQ(otherAfter, kWsaENotConnected);
  // The main thread's value is unchanged by what the other thread did.
  EXPECT_EQ(LastError(), kWsaEBadHandle);
}

}  // namespace
}  // namespace platform::net
