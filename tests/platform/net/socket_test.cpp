/*
 * Tests the socket wrapper and the free functions around it on real loopback connections. It
 * covers descriptor ownership and moves, socket options read back from the kernel, bounded connect
 * and wait, send and receive results, draining, and the unacknowledged-byte count. Errors are
 * checked through LastError() in the mapped numbers, not raw errno. Most tests build a
 * LoopbackPair, whose client end Connect leaves non-blocking.
 */
#include "platform/net/socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/loopback_pair.h"

namespace platform::net {
namespace {

using test::kLoopback;
using test::LoopbackPair;

int IntOption(int fd, int level, int name) {
  // Preset to -1 so a failed getsockopt does not pass for a real value; the failure is also
  // flagged.
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(getsockopt(fd, level, name, &value, &length), 0);
  return value;
}

TEST(SocketTest, OwnsItsDescriptorAndClosesItOnExec) {
  Socket socket = Socket::CreateTcp();
  ASSERT_TRUE(socket.Valid());
  const int fd = socket.Fd();
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

  Socket moved(std::move(socket));
  // A moved-from socket no longer owns the descriptor.
  EXPECT_FALSE(socket.Valid());
  EXPECT_EQ(moved.Fd(), fd);

  Socket other = Socket::CreateTcp();
  const int otherFd = other.Fd();
  moved = std::move(other);  // closes the descriptor it held
  EXPECT_EQ(moved.Fd(), otherFd);
  // fcntl fails on the first descriptor, which shows that the move assignment closed it.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);

  // Release hands the descriptor over without closing it, so the test closes it itself.
  const int released = moved.Release();
  EXPECT_FALSE(moved.Valid());
  EXPECT_EQ(fcntl(released, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  close(released);
}

TEST(SocketTest, OptionsReachTheKernel) {
  Socket socket = Socket::CreateTcp();
  ASSERT_TRUE(socket.Valid());
  const int fd = socket.Fd();

  ASSERT_TRUE(socket.SetSendTimeout(100));
  ASSERT_TRUE(socket.SetReceiveTimeout(5000));
  timeval tv{};
  socklen_t length = sizeof tv;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, &length), 0);
  // The millisecond values end up in a timeval; 100 ms becomes 0 s and 100000 us.
  EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 100);
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &length), 0);
  EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 5000);
  // A negative time-out is rejected and reported as invalid.
  EXPECT_FALSE(socket.SetSendTimeout(-1));
  EXPECT_EQ(LastError(), kWsaEInvalid);

  // Linux doubles what it is asked for (bookkeeping) and caps it at its own maximum.
  ASSERT_TRUE(socket.SetSendBufferSize(8192));
  ASSERT_TRUE(socket.SetReceiveBufferSize(8192));
  // Only a lower bound is checked, because the kernel adjusts the size it is given.
  EXPECT_GE(IntOption(fd, SOL_SOCKET, SO_SNDBUF), 8192);
  EXPECT_GE(IntOption(fd, SOL_SOCKET, SO_RCVBUF), 8192);
  // A size above the kernel's maximum is still accepted.
  EXPECT_TRUE(socket.SetSendBufferSize(1048576));

  ASSERT_TRUE(socket.SetReuseAddress(true));
  EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_REUSEADDR), 1);
  ASSERT_TRUE(socket.SetNoDelay(true));
  // Only a non-zero value is checked for an enabled TCP_NODELAY.
  EXPECT_NE(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);
  ASSERT_TRUE(socket.SetNoDelay(false));
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 0);

  ASSERT_TRUE(socket.SetLingerZero());
  linger lingerValue{};
  length = sizeof lingerValue;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerValue, &length), 0);
  // Linger on with a zero time makes Close send a reset; LoopbackPair::ResetServer relies on it.
  EXPECT_EQ(lingerValue.l_onoff, 1);
  EXPECT_EQ(lingerValue.l_linger, 0);

  ASSERT_TRUE(socket.SetNonBlocking(true));
  EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
  ASSERT_TRUE(socket.SetNonBlocking(false));
  EXPECT_FALSE(fcntl(fd, F_GETFL) & O_NONBLOCK);
}

TEST(SocketTest, OptionsOnAnInvalidSocketFailWithBadHandle) {
  Socket invalid;
  // Calls on a socket that holds no descriptor fail, and LastError reports a bad handle.
  EXPECT_FALSE(invalid.SetNonBlocking(true));
  EXPECT_EQ(LastError(), kWsaEBadHandle);
  EXPECT_FALSE(invalid.SetReceiveTimeout(100));
  EXPECT_EQ(LastError(), kWsaEBadHandle);
  EXPECT_FALSE(invalid.SetLingerZero());
  EXPECT_EQ(LastError(), kWsaEBadHandle);
}

TEST(ConnectTest, ConnectsToAListenerAndLeavesTheSocketNonBlocking) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.server.Valid());
  // Connect leaves the client non-blocking even after it succeeds.
  EXPECT_TRUE(fcntl(pair.client.Fd(), F_GETFL) & O_NONBLOCK);
}

TEST(ConnectTest, ARefusedConnectFailsAndIsNeverConnected) {
  // A port held by a socket that is bound but not listening: no listener, and no other test
  // can take it meanwhile.
  Socket holder = Socket::CreateTcp();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  // Port 0 in the address lets the kernel pick a free port.
  ASSERT_EQ(bind(holder.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  // The chosen port is read back to aim the connect at it.
  ASSERT_EQ(getsockname(holder.Fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);

  Socket socket = Socket::CreateTcp();
  EXPECT_EQ(Connect(socket, kLoopback, ntohs(address.sin_port), 2000), ConnectResult::Failed);
  EXPECT_EQ(LastError(), kWsaEConnRefused);
}

TEST(ConnectTest, NoAnswerWithinTheBoundIsTimedOut) {
  // A listener that never accepts and has a backlog of 0 takes one connection; the kernel then
  // drops further SYNs, so the next connect hangs until its bound.
  Listener listener;
  // Backlog 0 with no Accept calls: the queue fills after the first connection.
  ASSERT_TRUE(listener.Listen(kLoopback, 0, 0));
  std::vector<Socket> queued;
  ConnectResult result = ConnectResult::Connected;
  // Up to 16 attempts, stopping at the first one that does not connect; each gets 300 ms.
  for (int i = 0; i < 16 && result == ConnectResult::Connected; ++i) {
    queued.push_back(Socket::CreateTcp());
    result = Connect(queued.back(), kLoopback, listener.Port(), 300);
  }
  EXPECT_EQ(result, ConnectResult::TimedOut);
  // The time-out is also recorded as the last error.
  EXPECT_EQ(LastError(), kWsaETimedOut);
}

TEST(ConnectTest, AnInvalidSocketFails) {
  Socket invalid;
  // With an invalid socket the port does not matter; the call fails before any connect.
  EXPECT_EQ(Connect(invalid, kLoopback, 502, 100), ConnectResult::Failed);
  EXPECT_EQ(LastError(), kWsaEBadHandle);
}

TEST(WaitTest, ANegativeOrClosedDescriptorIsAnError) {
  // A negative descriptor gives -1 from both waits.
  EXPECT_EQ(WaitReadable(-1, 100), -1);
  EXPECT_EQ(WaitWritable(-1, 100), -1);
  Socket socket = Socket::CreateTcp();
  const int stale = socket.Fd();
  socket.Close();
  EXPECT_EQ(WaitReadable(stale, 100), -1);
  EXPECT_EQ(LastError(), kWsaEBadHandle);
}

TEST(WaitTest, ASilentPeerTimesOutAfterTheBound) {
  LoopbackPair pair;
  const auto start = std::chrono::steady_clock::now();
  // Longer than one 1-s slice: the wait must go on after the first.
  EXPECT_EQ(WaitReadable(pair.client.Fd(), 1300), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1300));
  // A zero bound only checks once and reports nothing readable.
  EXPECT_EQ(WaitReadable(pair.client.Fd(), 0), 0);
}

TEST(WaitTest, DataArrivingInALaterSliceIsSeen) {
  LoopbackPair pair;
  std::thread late([&] {
    // 1200 ms falls after the first 1-s slice, so only a wait that goes on into a later slice sees
    // the byte.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    Send(pair.server.Fd(), "x", 1);
  });
  EXPECT_EQ(WaitReadable(pair.client.Fd(), 5000), 1);
  late.join();
}

TEST(WaitTest, WritableUntilThePeerStopsTakingData) {
  LoopbackPair pair;
  EXPECT_EQ(WaitWritable(pair.client.Fd(), 1000), 1);
  // Small buffers make the connection fill after less data.
  ASSERT_TRUE(pair.client.SetSendBufferSize(4096));
  ASSERT_TRUE(pair.server.SetReceiveBufferSize(4096));
  std::vector<char> chunk(65536, 'x');
  long sent = 0;
  // Sends 64 KiB chunks until Send fails, at most 1000 times.
  for (int i = 0; i < 1000 && sent >= 0; ++i) sent = Send(pair.client.Fd(), chunk.data(), 65536);
  ASSERT_EQ(sent, -1);
  EXPECT_EQ(LastError(), kWsaEWouldBlock);
  // Once the buffers are full and the peer does not read, the socket stays unwritable for the
  // whole 300 ms.
  EXPECT_EQ(WaitWritable(pair.client.Fd(), 300), 0);
}

TEST(TransferTest, ReceiveGetsWhatWasSentAndZeroOnAnOrderlyClose) {
  LoopbackPair pair;
  char buffer[16] = {};
  EXPECT_EQ(Receive(pair.client.Fd(), buffer, sizeof buffer), -1);  // non-blocking, nothing yet
  EXPECT_EQ(LastError(), kWsaEWouldBlock);

  ASSERT_EQ(Send(pair.server.Fd(), "hello", 5), 5);
  ASSERT_EQ(WaitReadable(pair.client.Fd(), 2000), 1);
  ASSERT_EQ(Receive(pair.client.Fd(), buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  pair.server.Close();
  EXPECT_EQ(WaitReadable(pair.client.Fd(), 2000), 1);
  // After an orderly close the client's end is readable and Receive returns 0.
  EXPECT_EQ(Receive(pair.client.Fd(), buffer, sizeof buffer), 0);
}

TEST(TransferTest, APeerResetIsReadableAndReportedAsReset) {
  LoopbackPair pair;
  pair.ResetServer();
  char buffer[4];
  // A reset is readable too, but Receive reports -1 with a reset error rather than 0.
  EXPECT_EQ(Receive(pair.client.Fd(), buffer, sizeof buffer), -1);
  EXPECT_EQ(LastError(), kWsaEConnReset);
}

TEST(TransferTest, SendingToAResetPeerFailsWithoutSigpipe) {
  LoopbackPair pair;
  pair.ResetServer();
  // Reaching the next line at all shows that no SIGPIPE ended the process.
  long sent = 0;
  // Up to three sends, stopping at the first failure.
  for (int i = 0; i < 3 && sent >= 0; ++i) sent = Send(pair.client.Fd(), "x", 1);
  EXPECT_EQ(sent, -1);
  const int error = LastError();
  // Any of the three mapped errors is accepted for the first failure after the reset.
  EXPECT_TRUE(error == kWsaEConnReset || error == kWsaEShutdown || error == kWsaEConnAborted)
      << error;
  // Once the reset has been reported, the socket has nothing left to write to.
  EXPECT_EQ(Send(pair.client.Fd(), "x", 1), -1);
  // Further sends fail with the shut-down error.
  EXPECT_EQ(LastError(), kWsaEShutdown);
}

TEST(TransferTest, SendAfterShutdownFailsWithShutDown) {
  LoopbackPair pair;
  // Shutting down the client's sending side makes its own later sends fail.
  Shutdown(pair.client.Fd());
  EXPECT_EQ(Send(pair.client.Fd(), "x", 1), -1);
  EXPECT_EQ(LastError(), kWsaEShutdown);
}

TEST(TransferTest, ShutdownWakesAPeerWaitingInReceive) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.server.SetReceiveTimeout(10000));  // bounds the test if the wake is lost
  long received = -2;
  std::thread waiting([&] {
    char buffer[4];
    received = Receive(pair.server.Fd(), buffer, sizeof buffer);
  });
  // The pause gives the thread time to block in Receive before the shutdown arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Shutdown(pair.client.Fd());
  waiting.join();
  // The peer's shutdown reaches the blocked Receive as an orderly end, so it returns 0.
  EXPECT_EQ(received, 0);
}

TEST(TransferTest, DrainInputDiscardsWhatIsQueuedWithoutBlocking) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.client.SetNonBlocking(false));  // draining must not rely on the mode
  // With nothing queued, draining returns 0 and does not block, even on this blocking socket.
  EXPECT_EQ(DrainInput(pair.client.Fd()), 0u);

  const std::string stale(10000, 's');
  ASSERT_EQ(Send(pair.server.Fd(), stale.data(), stale.size()), 10000);
  int queued = 0;
  // Polls FIONREAD every 5 ms, for about 2 s at most, until all 10000 bytes have arrived.
  for (int i = 0; i < 400 && queued < 10000; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ioctl(pair.client.Fd(), FIONREAD, &queued), 0);
  }
  ASSERT_EQ(queued, 10000);
  // The drain returns the number of bytes it discarded; a second drain finds nothing.
  EXPECT_EQ(DrainInput(pair.client.Fd()), 10000u);
  EXPECT_EQ(DrainInput(pair.client.Fd()), 0u);

  ASSERT_EQ(Send(pair.server.Fd(), "fresh", 5), 5);
  char buffer[16] = {};
  // Data sent after the drain is received in full.
  EXPECT_EQ(Receive(pair.client.Fd(), buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "fresh");
}

// Fills the connection from `fd` until it takes no more; the bytes sent.
std::size_t FillUntilFull(int fd) {
  const std::vector<char> chunk(65536, 'u');
  std::size_t sent = 0;
  // n starts at 0 so the loop runs at least once; it ends at the first failed Send, and a 0 return
  // adds nothing.
  for (long n = 0; n >= 0;) {
    n = Send(fd, chunk.data(), chunk.size());
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  // The fill must end because the buffers are full, not because of another error.
  EXPECT_EQ(LastError(), kWsaEWouldBlock);
  return sent;
}

TEST(UnacknowledgedTest, CountsWhatThePeerHasNotTakenDownToNothing) {
  LoopbackPair pair;
  // A new connection has nothing in flight.
  EXPECT_EQ(UnacknowledgedBytes(pair.client.Fd()), 0);
  const std::size_t sent = FillUntilFull(pair.client.Fd());
  const long waiting = UnacknowledgedBytes(pair.client.Fd());
  EXPECT_GT(waiting, 0);
  // Some of what was sent may already sit in the peer's receive buffer, so the count in flight
  // cannot exceed what was sent.
  EXPECT_LE(static_cast<std::size_t>(waiting), sent);

  // The peer reads it all and closes in order: nothing is left unacknowledged, and the close
  // is no failure.
  std::size_t received = 0;
  std::vector<char> buffer(65536);
  // Each wait allows up to 5 s, and the loop stops once every byte sent has been read.
  while (received < sent && WaitReadable(pair.server.Fd(), 5000) == 1) {
    const long n = Receive(pair.server.Fd(), buffer.data(), buffer.size());
    ASSERT_GT(n, 0);
    received += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(received, sent);
  pair.server.Close();
  ASSERT_EQ(WaitReadable(pair.client.Fd(), 2000), 1);
  long left = -1;
  // Polls for up to about 2 s, because the last acknowledgements can arrive after the close is
  // readable.
  for (int i = 0; i < 400 && left != 0; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    left = UnacknowledgedBytes(pair.client.Fd());
  }
  EXPECT_EQ(left, 0);
}

TEST(UnacknowledgedTest, AResetWithBytesStillOnTheirWayIsAFailureWhoeverReadTheError) {
  // Runs once with the pending error left in place and once with a Receive reading it first.
  for (const bool errorReadElsewhere : {false, true}) {
    SCOPED_TRACE(errorReadElsewhere ? "error read by a receive" : "error not read");
    LoopbackPair pair;
    FillUntilFull(pair.client.Fd());
    ASSERT_GT(UnacknowledgedBytes(pair.client.Fd()), 0);
    pair.ResetServer();
    if (errorReadElsewhere) {
      char byte = 0;
      // This Receive reads the socket's pending reset before UnacknowledgedBytes is called.
      ASSERT_EQ(Receive(pair.client.Fd(), &byte, 1), -1);
      ASSERT_EQ(LastError(), kWsaEConnReset);
    }
    // In both runs, bytes still unacknowledged when the reset came make the result -1 with a reset
    // error.
    EXPECT_EQ(UnacknowledgedBytes(pair.client.Fd()), -1);
    EXPECT_EQ(LastError(), kWsaEConnReset);
  }
}

TEST(UnacknowledgedTest, NoConnectedSocketIsAFailure) {
  EXPECT_EQ(UnacknowledgedBytes(-1), -1);
  EXPECT_EQ(LastError(), kWsaEBadHandle);
  Listener listener;
  ASSERT_TRUE(listener.Listen(kLoopback, 0, 1));
  // A listening socket has no connection, so the count fails too.
  EXPECT_EQ(UnacknowledgedBytes(listener.Fd()), -1);
}

}  // namespace
}  // namespace platform::net
