// The TCP link against a bare peer on 127.0.0.1, so that each test controls exactly what the
// other end does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_test_support.h"
#include "comm/tcp_link.h"
#include "platform/net/socket.h"
#include "support/wait_until.h"

namespace comm {
namespace {

using namespace std::chrono_literals;
using namespace comm::testing;
namespace net = platform::net;

class TcpLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_listener.Listen(kLoopback, 0, 4));
    m_link = std::make_unique<TcpLink>(m_listener.Port());
  }

  MessageOwner Owner() {
    return [this](const std::string& text) { m_messages.push_back(text); };
  }

  // Connects the link and returns the peer's end of the connection.
  net::Socket ConnectPeer() {
    EXPECT_EQ(m_link->Connect(false, kLoopback, Owner()), 0);
    return AcceptPeer();
  }

  net::Socket AcceptPeer(int timeoutMs = 3000) {
    if (net::WaitReadable(m_listener.Fd(), timeoutMs) != 1) return net::Socket();
    return m_listener.Accept();
  }

  static void SendRaw(net::Socket& peer, const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(net::Send(peer.Fd(), bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  }

  static std::vector<uint8_t> ReceiveRaw(net::Socket& peer, size_t length) {
    std::vector<uint8_t> bytes(length);
    size_t got = 0;
    while (got < length && net::WaitReadable(peer.Fd(), 2000) == 1) {
      const long n = net::Receive(peer.Fd(), bytes.data() + got, length - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

  net::Listener m_listener;
  std::unique_ptr<TcpLink> m_link;
  std::vector<std::string> m_messages;
};

TEST_F(TcpLinkTest, ConnectResumesTheWorkerAndDisconnectPausesIt) {
  EXPECT_TRUE(m_link->ReconnectPaused());
  net::Socket peer = ConnectPeer();
  ASSERT_TRUE(peer.Valid());
  EXPECT_EQ(m_link->m_ipv4.load(), kLoopback);
  EXPECT_FALSE(m_link->ReconnectPaused());
  EXPECT_TRUE(m_messages.empty());

  EXPECT_EQ(m_link->Connect(true, kLoopback, Owner()), 1);
  EXPECT_TRUE(m_link->ReconnectPaused());
  // The peer sees the connection end.
  uint8_t byte = 0;
  ASSERT_EQ(net::WaitReadable(peer.Fd(), 2000), 1);
  EXPECT_EQ(net::Receive(peer.Fd(), &byte, 1), 0);
}

TEST_F(TcpLinkTest, SendAndReceiveMoveWholeFrames) {
  net::Socket peer = ConnectPeer();
  const std::vector<uint8_t> request = {0, 1, 0, 0, 0, 6, 1, 3, 0, 32, 0, 2};
  EXPECT_EQ(m_link->Send(request.data(), 12), 12);
  EXPECT_EQ(ReceiveRaw(peer, 12), request);

  SendRaw(peer, {1, 2, 3, 4});
  uint8_t buffer[4] = {};
  EXPECT_EQ(m_link->Receive(buffer, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(TcpLinkTest, ReplyInTwoChunksIsReceivedWhole) {
  net::Socket peer = ConnectPeer();
  std::thread sender([&] {
    SendRaw(peer, {1, 2, 3, 4, 5});
    std::this_thread::sleep_for(200ms);
    SendRaw(peer, {6, 7, 8, 9, 10, 11, 12});
  });
  uint8_t buffer[12] = {};
  EXPECT_EQ(m_link->Receive(buffer, 12), 12);
  sender.join();
  EXPECT_EQ(buffer[11], 12);
}

TEST_F(TcpLinkTest, ShortAndMissingRepliesEndAfterTheirWaits) {
  net::Socket peer = ConnectPeer();
  uint8_t buffer[12] = {};
  auto start = Clock::now();
  EXPECT_EQ(m_link->Receive(buffer, 12), 0);  // nothing within 1000 ms
  EXPECT_GE(MsSince(start), 950);

  SendRaw(peer, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  start = Clock::now();
  EXPECT_EQ(m_link->Receive(buffer, 12), 9);  // the rest never comes: 999 ms of silence
  EXPECT_GE(MsSince(start), 950);
}

TEST_F(TcpLinkTest, BadArgumentsAndAMissingSocketFail) {
  uint8_t buffer[4] = {};
  EXPECT_EQ(m_link->Send(nullptr, 4), -1);
  EXPECT_EQ(m_link->Send(buffer, 0), -1);
  EXPECT_EQ(m_link->Receive(nullptr, 4), -1);
  EXPECT_EQ(m_link->Receive(buffer, -1), -1);
  // Never connected: no socket to wait on.
  EXPECT_EQ(m_link->Send(buffer, 4), -1);
  EXPECT_EQ(m_link->Receive(buffer, 4), -1);
  EXPECT_EQ(TcpLink::WaitReadable(-1, 10), -1);
  EXPECT_EQ(TcpLink::WaitWritable(-1, 10), -1);
  // The busy bytes are free again after every failure.
  EXPECT_EQ(m_link->m_sendBusy.load(), 0);
  EXPECT_EQ(m_link->m_recvBusy.load(), 0);
}

TEST_F(TcpLinkTest, PeerCloseFailsTheReceive) {
  net::Socket peer = ConnectPeer();
  SendRaw(peer, {1, 2, 3});
  peer.Close();
  uint8_t buffer[12] = {};
  EXPECT_EQ(m_link->Receive(buffer, 12), -1);  // even after some bytes
  EXPECT_EQ(m_link->m_reconnectRequested.load(), 0);
}

TEST_F(TcpLinkTest, BusyByteHeldElsewhereFailsAfterItsBudget) {
  net::Socket peer = ConnectPeer();
  uint8_t buffer[4] = {1, 2, 3, 4};
  m_link->m_sendBusy.store(1);
  const auto start = Clock::now();
  EXPECT_EQ(m_link->Send(buffer, 4), -1);
  EXPECT_GE(MsSince(start), 900);
  EXPECT_EQ(m_link->m_sendBusy.load(), 1);  // not the failing caller's to clear

  // The budget is per call: a send that finds the byte free works at once, however long
  // earlier calls waited.
  m_link->m_sendBusy.store(0);
  EXPECT_EQ(m_link->Send(buffer, 4), 4);
  m_link->m_recvBusy.store(1);
  EXPECT_EQ(m_link->Receive(buffer, 4), -1);
  m_link->m_recvBusy.store(0);
  SendRaw(peer, {9, 9, 9, 9});
  EXPECT_EQ(m_link->Receive(buffer, 4), 4);
}

TEST_F(TcpLinkTest, ResetIsServedByTheWorkerOnANewConnection) {
  net::Socket peer = ConnectPeer();
  ASSERT_TRUE(peer.SetLingerZero());
  peer.Close();

  uint8_t buffer[12] = {};
  EXPECT_EQ(m_link->Receive(buffer, 12), 0);
  EXPECT_EQ(m_link->m_reconnectRequested.load(), 1);
  EXPECT_EQ(m_link->m_sendBusy.load(), 1);
  EXPECT_EQ(m_link->m_recvBusy.load(), 1);

  // Within about a second the worker remakes the connection to the same address and frees both
  // directions.
  net::Socket remade = AcceptPeer(4000);
  ASSERT_TRUE(remade.Valid());
  ASSERT_TRUE(test::WaitUntil([&] { return m_link->m_reconnectRequested.load() == 0; }, 3000ms));
  EXPECT_EQ(m_link->m_sendBusy.load(), 0);
  EXPECT_EQ(m_link->m_recvBusy.load(), 0);
  const uint8_t request[3] = {7, 8, 9};
  EXPECT_EQ(m_link->Send(request, 3), 3);
  EXPECT_EQ(ReceiveRaw(remade, 3), (std::vector<uint8_t>{7, 8, 9}));
}

TEST_F(TcpLinkTest, PausedWorkerLeavesAResetAloneUntilTheNextConnect) {
  net::Socket peer = ConnectPeer();
  EXPECT_EQ(m_link->Connect(true, kLoopback, Owner()), 1);
  m_link->m_reconnectRequested.store(1);
  m_link->m_sendBusy.store(1);
  m_link->m_recvBusy.store(1);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(m_link->m_reconnectRequested.load(), 1);
  EXPECT_EQ(net::WaitReadable(m_listener.Fd(), 0), 0);  // nobody dialled in

  // A connect makes a fresh connection: the old reset no longer concerns it.
  net::Socket fresh = ConnectPeer();
  ASSERT_TRUE(fresh.Valid());
  EXPECT_EQ(m_link->m_reconnectRequested.load(), 0);
  const uint8_t byte = 5;
  EXPECT_EQ(m_link->Send(&byte, 1), 1);
}

TEST_F(TcpLinkTest, DrainDiscardsWaitingInputAndNoticesAReset) {
  net::Socket peer = ConnectPeer();
  SendRaw(peer, {0xEE, 0xEE, 0xEE});
  ASSERT_TRUE(test::WaitUntil([&] { return m_link->DrainInput() == 3; }, 2000ms));
  EXPECT_EQ(m_link->DrainInput(), 0u);
  SendRaw(peer, {1});
  uint8_t byte = 0;
  EXPECT_EQ(m_link->Receive(&byte, 1), 1);
  EXPECT_EQ(byte, 1);

  ASSERT_TRUE(peer.SetLingerZero());
  peer.Close();
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        m_link->DrainInput();
        return m_link->m_reconnectRequested.load() == 1;
      },
      2000ms));
}

// Waiting for input: what is already there is taken at once; otherwise the wait ends as soon as
// bytes come, or after its time with nothing; a peer that closes ends it at once.
TEST_F(TcpLinkTest, AwaitInputReturnsAsSoonAsBytesCome) {
  using Input = comm::TcpLink::Input;
  net::Socket peer = ConnectPeer();
  std::vector<uint8_t> taken;
  auto start = Clock::now();
  EXPECT_EQ(m_link->AwaitInput(300, taken), Input::Quiet);
  EXPECT_GE(MsSince(start), 250);
  EXPECT_TRUE(taken.empty());

  SendRaw(peer, {1, 2, 3});
  ASSERT_TRUE(test::WaitUntil(
      [&] { return m_link->AwaitInput(0, taken) == Input::Came && taken.size() >= 3; }, 2000ms));
  EXPECT_EQ(taken, (std::vector<uint8_t>{1, 2, 3}));

  std::thread later([&] {
    std::this_thread::sleep_for(200ms);
    SendRaw(peer, {4, 5});
  });
  taken.clear();
  start = Clock::now();
  EXPECT_EQ(m_link->AwaitInput(20000, taken), Input::Came);
  later.join();
  EXPECT_LT(MsSince(start), 10000);
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        m_link->AwaitInput(0, taken);
        return taken.size() >= 2;
      },
      2000ms));
  EXPECT_EQ(taken, (std::vector<uint8_t>{4, 5}));

  peer.Close();
  taken.clear();
  start = Clock::now();
  EXPECT_EQ(m_link->AwaitInput(20000, taken), Input::Failed);
  EXPECT_LT(MsSince(start), 10000);
  EXPECT_TRUE(taken.empty());
}

TEST_F(TcpLinkTest, DisconnectDuringAReceiveEndsItSafely) {
  net::Socket peer = ConnectPeer();
  std::atomic<int> result{99};
  std::thread receiver([&] {
    uint8_t buffer[12];
    result = m_link->Receive(buffer, 12);
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_link->Connect(true, kLoopback, Owner()), 1);
  receiver.join();
  EXPECT_EQ(result.load(), -1);  // the connection closed under it
}

TEST_F(TcpLinkTest, ATrickleEndsAtTheReceivesOverallBound) {
  // One byte every 400 ms: each byte comes well inside the 999-ms chunk wait, and 12 bytes would
  // take 4.8 s, beyond the 2012 ms that a receive of 12 bytes may take in all.
  net::Socket peer = ConnectPeer();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    for (uint8_t k = 1; k <= 12 && !done.load(); ++k) {
      std::this_thread::sleep_for(400ms);
      SendRaw(peer, {k});
    }
  });
  uint8_t buffer[12] = {};
  const auto start = Clock::now();
  const int got = m_link->Receive(buffer, 12);
  const long long elapsed = MsSince(start);
  done.store(true);
  sender.join();
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 12);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(TcpLink::ReceiveBoundMs(12), 2012);
  EXPECT_GE(elapsed, TcpLink::ReceiveBoundMs(12) - 100);
  EXPECT_LT(elapsed, TcpLink::ReceiveBoundMs(12) + 1000);
}

// The receive that goes on behind another transaction's reply: what comes is taken, and the
// wait ends by the bound of the receive it goes on with.
TEST_F(TcpLinkTest, ReceivingOnEndsByTheFirstReceivesBound) {
  net::Socket peer = ConnectPeer();
  uint8_t buffer[12] = {};
  SendRaw(peer, {1, 2, 3});
  EXPECT_EQ(m_link->ReceiveMore(buffer, 3, Clock::now(), 12), 3);
  EXPECT_EQ(buffer[2], 3);

  // 1800 ms of the 2012 gone: about 200 ms are left to wait.
  auto start = Clock::now();
  EXPECT_EQ(m_link->ReceiveMore(buffer, 12, start - 1800ms, 12), 0);
  EXPECT_GE(MsSince(start), 150);
  EXPECT_LT(MsSince(start), 900);

  start = Clock::now();
  EXPECT_EQ(m_link->ReceiveMore(buffer, 12, start - 3000ms, 12), 0);
  EXPECT_LT(MsSince(start), 300);
}

TEST(TcpLinkBound, IsTheFirstByteAndOneChunkWaitAndTheBytesAt9600Baud) {
  EXPECT_EQ(TcpLink::ReceiveBoundMs(1), 2001);    // 1.04 ms, rounded up
  EXPECT_EQ(TcpLink::ReceiveBoundMs(13), 2013);   // 13.5 ms
  EXPECT_EQ(TcpLink::ReceiveBoundMs(209), 2217);  // 217.7 ms: a record block
}

TEST_F(TcpLinkTest, ShutdownEndsAReceiveAndABusyByteWaitAtOnceAndForGood) {
  net::Socket peer = ConnectPeer();
  std::atomic<int> received{99};
  std::atomic<int> sent{99};
  std::atomic<long long> receiveMs{0};
  std::atomic<long long> sendMs{0};
  std::jthread receiver([&] {
    uint8_t buffer[12];
    const auto start = Clock::now();
    received = m_link->Receive(buffer, 12);
    receiveMs = MsSince(start);
  });
  // A send that finds its busy byte held waits for it (up to 1000 polls of 1 ms).
  m_link->m_sendBusy.store(1);
  std::jthread sender([&] {
    const uint8_t byte = 1;
    const auto start = Clock::now();
    sent = m_link->Send(&byte, 1);
    sendMs = MsSince(start);
  });
  ASSERT_TRUE(test::WaitUntil([&] { return m_link->m_recvBusy.load() == 1; }, 2000ms));
  std::this_thread::sleep_for(100ms);
  m_link->Shutdown();
  receiver.join();
  sender.join();
  EXPECT_EQ(received.load(), -1);
  EXPECT_EQ(sent.load(), -1);
  EXPECT_LT(receiveMs.load(), 900);  // not the 1000-ms wait for a first byte
  EXPECT_LT(sendMs.load(), 900);     // nor the busy byte's 1000 polls

  EXPECT_TRUE(m_link->IsShutDown());
  EXPECT_TRUE(m_link->ReconnectPaused());
  // Nothing connects it again, and it says nothing about it.
  EXPECT_EQ(m_link->Connect(false, kLoopback, Owner()), -1);
  EXPECT_TRUE(m_messages.empty());
  EXPECT_FALSE(AcceptPeer(300).Valid());
  m_link->m_sendBusy.store(0);
  const uint8_t byte = 1;
  EXPECT_EQ(m_link->Send(&byte, 1), -1);
  m_link->Shutdown();  // again: nothing happens
}

TEST_F(TcpLinkTest, RefusedConnectIsAFailure) {
  const uint16_t port = m_listener.Port();
  m_listener.Close();  // nobody listens there any more
  TcpLink link(port);
  EXPECT_EQ(link.Connect(false, kLoopback, Owner()), -1);
  EXPECT_EQ(m_messages, std::vector<std::string>{"Failed to connect to the target host!"});
  EXPECT_TRUE(link.ReconnectPaused());

  // The main dialog's automatic attempts stay silent.
  link.m_retryCount.store(2);
  EXPECT_EQ(link.Connect(false, kLoopback, Owner()), -1);
  EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(TcpLinkTest, ConnectTimeOutSaysWaitTimeoutUnlessRetrying) {
  // A listener whose accept queue is full drops further connection attempts unanswered.
  net::Listener full;
  ASSERT_TRUE(full.Listen(kLoopback, 0, 0));
  std::vector<net::Socket> queued;
  for (int i = 0; i < 8; ++i) {
    net::Socket s = net::Socket::CreateTcp();
    const net::ConnectResult r = net::Connect(s, kLoopback, full.Port(), 300);
    queued.push_back(std::move(s));
    if (r == net::ConnectResult::TimedOut) break;
  }
  TcpLink link(full.Port());
  const auto start = Clock::now();
  EXPECT_EQ(link.Connect(false, kLoopback, Owner()), -1);
  EXPECT_GE(MsSince(start), 450);
  EXPECT_EQ(m_messages, std::vector<std::string>{"Wait Timeout!"});

  link.m_retryCount.store(1);
  EXPECT_EQ(link.Connect(false, kLoopback, Owner()), -1);
  EXPECT_EQ(m_messages.size(), 1u);
}

}  // namespace
}  // namespace comm
