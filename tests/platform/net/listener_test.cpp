/*
 * Tests the TCP listener on 127.0.0.1. A port of 0 lets the kernel choose, and Port() reports the
 * choice. SO_REUSEADDR is set, an accepted socket reports its peer and is blocking and
 * close-on-exec, and a failed Listen leaves the object closed with a mapped error. Connections are
 * made with the same module's Connect and WaitReadable.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/loopback_pair.h"
#include "platform/net/socket.h"

namespace platform::net {
namespace {

using test::kLoopback;

TEST(ListenerTest, AcceptsAConnectionOnTheChosenPortWithThePeersAddress) {
  Listener listener;
  ASSERT_TRUE(listener.Listen(kLoopback, 0, 5));
  ASSERT_NE(listener.Port(), 0);
  int reuse = 0;
  socklen_t length = sizeof reuse;
  // The listener sets SO_REUSEADDR itself; the test reads the option back from the kernel.
  ASSERT_EQ(getsockopt(listener.Fd(), SOL_SOCKET, SO_REUSEADDR, &reuse, &length), 0);
  EXPECT_EQ(reuse, 1);

  Socket client = Socket::CreateTcp();
  ASSERT_EQ(Connect(client, kLoopback, listener.Port(), 2000), ConnectResult::Connected);
  sockaddr_in local{};
  length = sizeof local;
  // getsockname gives the client's kernel-chosen port, which Accept must report as the peer's
  // port.
  ASSERT_EQ(getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&local), &length), 0);

  // Readiness is waited for first because Accept does not block, as the next test shows.
  ASSERT_EQ(WaitReadable(listener.Fd(), 2000), 1);
  uint32_t peerIpv4 = 0;
  uint16_t peerPort = 0;
  Socket accepted = listener.Accept(&peerIpv4, &peerPort);
  ASSERT_TRUE(accepted.Valid());
  EXPECT_EQ(peerIpv4, kLoopback);
  EXPECT_EQ(peerPort, ntohs(local.sin_port));
  EXPECT_TRUE(fcntl(accepted.Fd(), F_GETFD) & FD_CLOEXEC);
  // The accepted socket is left blocking, unlike the client end that Connect made.
  EXPECT_FALSE(fcntl(accepted.Fd(), F_GETFL) & O_NONBLOCK);
}

TEST(ListenerTest, AcceptWithNothingPendingReturnsAtOnce) {
  Listener listener;
  ASSERT_TRUE(listener.Listen(kLoopback, 0, 5));
  // With nothing pending, Accept gives an invalid socket at once and records the would-block error
  // instead of waiting.
  EXPECT_FALSE(listener.Accept().Valid());
  EXPECT_EQ(LastError(), kWsaEWouldBlock);
}

TEST(ListenerTest, FailuresSayWhyAndLeaveTheListenerClosed) {
  Listener first;
  ASSERT_TRUE(first.Listen(kLoopback, 0, 5));
  const struct {
    uint32_t ipv4;
    uint16_t port;
    int error;
  } cases[] = {
      {kLoopback, first.Port(), kWsaEAddressInUse},  // SO_REUSEADDR does not share a listener
      {0xCB007101, 0, kWsaEAddressNotAvailable},     // 203.0.113.1, no address of this PC
  };
  for (const auto& c : cases) {
    // A fresh listener for each case; after the failure it must hold no socket and report port 0.
    Listener second;
    EXPECT_FALSE(second.Listen(c.ipv4, c.port, 5));
    EXPECT_EQ(LastError(), c.error);
    EXPECT_FALSE(second.Sock().Valid());
    EXPECT_EQ(second.Port(), 0);
  }
}

TEST(ListenerTest, ThePortCanBeListenedOnAgainAfterClose) {
  Listener listener;
  ASSERT_TRUE(listener.Listen(kLoopback, 0, 5));
  const uint16_t port = listener.Port();
  Socket client = Socket::CreateTcp();
  ASSERT_EQ(Connect(client, kLoopback, port, 2000), ConnectResult::Connected);
  ASSERT_EQ(WaitReadable(listener.Fd(), 2000), 1);
  Socket accepted = listener.Accept();
  accepted.Close();  // leaves the server side in TIME_WAIT
  listener.Close();
  Listener again;
  // The port is listened on again while the old server side is in TIME_WAIT, which the listener's
  // SO_REUSEADDR allows. LastError is printed if it fails.
  EXPECT_TRUE(again.Listen(kLoopback, port, 5)) << LastError();
}

}  // namespace
}  // namespace platform::net
