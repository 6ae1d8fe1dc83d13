// The update server against stray and hostile peers on the engineer's network: peers that
// connect and close again and again, that join beyond the page's converters, that cannot be
// accepted, that send without end, and converters that stall in the middle of the image.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "update/client_socket.h"
#include "update/update_log.h"
#include "update_fixture.h"

namespace update_test {
namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr char kRefused[] = "127.0.0.1join refused: too many connections!";

// The process's open descriptors.
int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count - 1;  // without the one that lists them
}

// The highest descriptor number open now.
int HighestDescriptor() {
  int highest = 2;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') highest = std::max(highest, std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  return highest;
}

// Processor time of the whole process, in seconds.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

class HostilePeerTest : public UpdateTest {
 protected:
  // The page with its server on 127.0.0.1 and no converter.
  void Listening() {
    OpenOnTheTab(1);
    ASSERT_TRUE(CreateServer());
  }

  net::Socket Join() {
    net::Socket peer = net::Socket::CreateTcp();
    EXPECT_EQ(net::Connect(peer, kLoopback, ServerPort(), 3000), net::ConnectResult::Connected);
    return peer;
  }

  int OpenCount() const { return g_serverSocket.Get()->OpenCount(); }
  int AcceptCount() const { return g_serverSocket.Get()->AcceptCount(); }

  // The answers logged so far (each read is one line ending in a line feed).
  int Answers() const {
    const auto lines = Log();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return !l.empty() && l.back() == '\n';
    }));
  }
};

TEST_F(HostilePeerTest, ManyConnectCloseCyclesLeaveTheDescriptorCountFlat) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  const int before = OpenDescriptors();
  constexpr int kCycles = 1000;
  for (int i = 0; i < kCycles; ++i) {
    net::Socket peer = Join();
    // Accepted before it goes, so that every cycle reaches the server.
    ASSERT_TRUE(WaitFor([&] { return AcceptCount() == i + 1; })) << "cycle " << i;
    peer.Close();
    ASSERT_TRUE(WaitFor([&] { return OpenCount() < 4; })) << "cycle " << i;
  }
  EXPECT_TRUE(WaitFor([&] { return OpenCount() == 0 && Joined() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= before; }))
      << OpenDescriptors() << " open, " << before << " before";

  // Still serving: a converter joins and stays joined.
  net::Socket converter = Join();
  EXPECT_TRUE(WaitFor([&] { return Joined() == 1 && AcceptCount() == kCycles + 1; }));
}

TEST_F(HostilePeerTest, AJoinBeyondSixteenIsRefusedAndLoggedAndAPlaceThatFreesIsTakenAgain) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  const int limit = static_cast<int>(serverSocket::kMaxConnections);
  std::vector<net::Socket> joined;
  for (int i = 0; i < limit; ++i) {
    joined.push_back(Join());
    ASSERT_TRUE(WaitFor([&] { return AcceptCount() == i + 1; }));
  }
  net::Socket refused = Join();
  ASSERT_TRUE(WaitForLog(kRefused));
  // The refused peer is let go at once.
  ASSERT_EQ(net::WaitReadable(refused.Fd(), 5000), 1);
  char byte = 0;
  EXPECT_LE(net::Receive(refused.Fd(), &byte, 1), 0);
  EXPECT_EQ(AcceptCount(), limit);
  EXPECT_EQ(Joined(), limit);
  EXPECT_EQ(CountInLog("127.0.0.1join"), limit);

  joined.front().Close();
  ASSERT_TRUE(WaitFor([&] { return OpenCount() == limit - 1; }));
  net::Socket again = Join();
  EXPECT_TRUE(WaitFor([&] { return AcceptCount() == limit + 1 && Joined() == limit; }));
  EXPECT_EQ(CountInLog(kRefused), 1);
}

// Peers that join and go again and again, while there is room for them or while every place
// is taken: each join is a line of its own, and all of them count in the server's share.
struct JoinFlood {
  const char* name;
  bool placesTaken;
  const char* line;
};

class JoinFloodTest : public HostilePeerTest, public ::testing::WithParamInterface<JoinFlood> {};

TEST_P(JoinFloodTest, MakesNoMoreLinesThanTheServersShare) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  const int limit = static_cast<int>(serverSocket::kMaxConnections);
  std::vector<net::Socket> joined;
  if (GetParam().placesTaken) {
    for (int i = 0; i < limit; ++i) joined.push_back(Join());
    ASSERT_TRUE(WaitFor([&] { return AcceptCount() == limit; }));
  }
  const int acceptedBefore = AcceptCount();
  const auto start = Clock::now();
  constexpr int kAttempts = 1000;
  for (int i = 0; i < kAttempts; ++i) {
    net::Socket peer = Join();
    if (GetParam().placesTaken) {
      // Let go by the server before the next attempt.
      ASSERT_EQ(net::WaitReadable(peer.Fd(), 5000), 1) << "attempt " << i;
    } else {
      // Accepted before it goes, so that every attempt reaches the server.
      ASSERT_TRUE(WaitFor([&] { return AcceptCount() == acceptedBefore + i + 1; })) << i;
    }
  }
  const double seconds = Seconds(Clock::now() - start);
  const int lines = CountInLog(GetParam().line);
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, serverSocket::kLinesPerSecond * (static_cast<int>(seconds) + 2)) << seconds;
  EXPECT_LT(lines, kAttempts) << "too few attempts in too long a time to show anything";
  EXPECT_TRUE(WaitFor([&] { return OpenCount() == static_cast<int>(joined.size()); }));
}

INSTANTIATE_TEST_SUITE_P(Joins, JoinFloodTest,
                         ::testing::Values(JoinFlood{"Accepted", false, "127.0.0.1join"},
                                           JoinFlood{"Refused", true, kRefused}),
                         [](const ::testing::TestParamInfo<JoinFlood>& info) {
                           return std::string(info.param.name);
                         });

// The descriptor that listens on `port` of 127.0.0.1 in this process, or -1.
int ListeningDescriptor(std::uint16_t port) {
  for (int fd = 0; fd <= HighestDescriptor(); ++fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t flagLength = sizeof listening;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET && ntohs(address.sin_port) == port &&
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagLength) == 0 && listening) {
      return fd;
    }
  }
  return -1;
}

TEST_F(HostilePeerTest, AnAcceptThatFailsDoesNotSpinAndTheJoinIsTakenOnceItCan) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  // A join waits in the listener's queue while the server's descriptor is made to report
  // something to accept that accept() refuses (a connected socket with data in it stands in
  // for the listener), as it does when the process is out of descriptors. Running the process
  // itself out of descriptors would fail the sanitizers' own checks, which need a pipe.
  const int listener = ListeningDescriptor(ServerPort());
  ASSERT_GE(listener, 0);
  const int kept = dup(listener);
  ASSERT_GE(kept, 0);
  int pair[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  ASSERT_EQ(dup2(pair[0], listener), listener);
  // The listening socket itself stays open (kept), so the join lands in its queue.
  net::Socket peer = Join();
  // Over a stretch of the server failing to accept, the process stays nearly idle.
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = Clock::now();
  std::this_thread::sleep_for(1500ms);
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall = Seconds(Clock::now() - wallBefore);
  const int acceptedMeanwhile = AcceptCount();

  ASSERT_EQ(dup2(kept, listener), listener);
  for (const int fd : {kept, pair[0], pair[1]}) close(fd);
  EXPECT_EQ(acceptedMeanwhile, 0);
  EXPECT_LT(cpu, 0.25 * wall) << cpu << " s of processor time in " << wall << " s";
  // Serving goes on: the join that waited is taken.
  EXPECT_TRUE(WaitFor([&] { return AcceptCount() == 1; }));
  EXPECT_TRUE(WaitForLog("127.0.0.1join"));
}

TEST_F(HostilePeerTest, AGarbageFloodKeepsTheLogBoundedAndTheProcessorFree) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  net::Socket flooder = Join();
  ASSERT_TRUE(WaitForLog("127.0.0.1join"));
  const auto joined = Clock::now();
  ASSERT_TRUE(flooder.SetNonBlocking(true));
  const std::vector<char> garbage(65536, 'x');
  std::size_t flooded = 0;
  const double cpuBefore = ProcessCpuSeconds();
  const auto wallBefore = Clock::now();
  while (Clock::now() - wallBefore < 2s) {
    const long n = net::Send(flooder.Fd(), garbage.data(), garbage.size());
    if (n > 0) {
      flooded += static_cast<std::size_t>(n);
    } else {
      net::WaitWritable(flooder.Fd(), 50);
    }
  }
  const double cpu = ProcessCpuSeconds() - cpuBefore;
  const double wall = Seconds(Clock::now() - wallBefore);
  const int answers = Answers();
  const double seconds = Seconds(Clock::now() - joined);

  EXPECT_GT(flooded, 0u);
  EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of processor time in " << wall << " s";
  // Read on, but no more than its share a second.
  EXPECT_GE(answers, CClientSocket::kReadsPerSecond);
  EXPECT_LE(answers, CClientSocket::kReadsPerSecond * (static_cast<int>(seconds) + 2));
  EXPECT_LE(page->ListBoxCount(up::kLog), UpdateLog::kMaxLines);

  // Gone with much still unread: dropped without reading the rest.
  flooder.SetLingerZero();
  flooder.Close();
  EXPECT_TRUE(WaitFor([&] { return OpenCount() == 0 && Joined() == 0; }, 5s));
}

TEST_F(HostilePeerTest, TheLogKeepsItsLatestLines) {
  OpenOnTheTab(1);
  const int total = UpdateLog::kMaxLines + 1500;
  for (int i = 0; i < total; ++i) g_updateLog.AddString("line " + std::to_string(i));
  EXPECT_EQ(page->ListBoxCount(up::kLog), UpdateLog::kMaxLines);
  EXPECT_EQ(page->ListBoxLine(up::kLog, 0), "line 1500");
  EXPECT_EQ(page->ListBoxLine(up::kLog, UpdateLog::kMaxLines - 1),
            "line " + std::to_string(total - 1));
}

TEST_F(HostilePeerTest, TwoStalledConvertersBesideTwoGoodOnesCostTheTransferOneWait) {
  sim::Simulator third;
  sim::Simulator fourth;
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second, &third, &fourth}));
  // Larger than every buffer on the way, so that each stall holds the transfer up: the third
  // takes nothing at all, the fourth stops after a few megabytes.
  const std::string image = Image(12 << 20);
  for (sim::Simulator* c : {&converter, &second, &third, &fourth}) {
    c->Update().SetImageSize(image.size());
  }
  third.Update().SetFault(sim::FirmwareUpdate::Fault::Stall, 0);
  fourth.Update().SetFault(sim::FirmwareUpdate::Fault::Stall, 5 << 20);
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"},
                                        {&converter, &second, &third, &fourth}));
  ChooseImage("VendaKW_APP_v0123.bin", image);
  ASSERT_TRUE(page->IsEnabled(up::kUpdateNow));

  const auto start = Clock::now();
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  ASSERT_TRUE(WaitFor([&] { return Page().m_transferDone.load() == 1; }, 60s));
  const double took = Seconds(Clock::now() - start);

  for (sim::Simulator* c : {&converter, &second}) {
    ASSERT_TRUE(c->Update().WaitForImages(1, 5s));
    EXPECT_EQ(c->Update().Images()[0], AsBytes(image));
  }
  for (const char* stalled : {"127.0.0.3", "127.0.0.4"}) {
    EXPECT_EQ(
        CountInLog(std::string(stalled) + " Connection down: Binary file transfer error:10060 "), 1)
        << stalled;
  }
  EXPECT_GT(fourth.Update().BytesReceived(), 0u);
  // Their joins are ended: each stalled converter finds its connection gone and keeps the part
  // it took, and the server holds the two good ones at most.
  for (sim::Simulator* c : {&third, &fourth}) {
    ASSERT_TRUE(c->Update().WaitForImages(1, 10s));
    EXPECT_LT(c->Update().Images()[0].size(), image.size());
  }
  EXPECT_TRUE(WaitFor([&] { return OpenCount() <= 2; }));
  // One wait for both, not one each (which would take two bounds and more).
  const double bound = Update::kStallMs / 1000.0;
  EXPECT_GE(took, bound - 1.0);
  EXPECT_LT(took, 1.8 * bound) << "the stalls were waited for one after the other";
}

// A converter that takes a little now and then: far too slow to finish in the test's time, but
// never without a further block for the stall time.
struct SlowPace {
  const char* name;
  std::chrono::milliseconds pause;
  std::size_t readBytes;
};

class SlowConverterTest : public HostilePeerTest, public ::testing::WithParamInterface<SlowPace> {};

TEST_P(SlowConverterTest, BesideAGoodOneNeitherHoldsItUpNorIsLeftBehind) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
  // Larger than the send buffer on the way, so that the slow converter would hold a transfer
  // that sent each block to both before the next.
  const std::string image = Image(4 << 20);
  for (sim::Simulator* c : {&converter, &second}) c->Update().SetImageSize(image.size());
  second.Update().SetReadPause(GetParam().pause, GetParam().readBytes);
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1", "127.0.0.2"}, {&converter, &second}));
  ChooseImage("VendaKW_APP_v0123.bin", image);

  const auto start = Clock::now();
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  ASSERT_TRUE(converter.Update().WaitForImages(1, 60s));
  const double took = Seconds(Clock::now() - start);
  EXPECT_EQ(converter.Update().Images()[0], AsBytes(image));
  // The good converter alone needs a fraction of a second.
  const double bound = Update::kStallMs / 1000.0;
  EXPECT_LT(took, bound / 2) << "held up by the slow one";

  // The slow one goes on taking its image past the stall time and is not left behind.
  const std::size_t slowHad = second.Update().BytesReceived();
  while (Seconds(Clock::now() - start) < bound + 2.0) std::this_thread::sleep_for(100ms);
  EXPECT_GT(second.Update().BytesReceived(), slowHad);
  EXPECT_EQ(CountInLog("127.0.0.2 Connection down: Binary file transfer error:10060 "), 0);
  EXPECT_EQ(Page().m_transferDone.load(), 0);
  EXPECT_TRUE(second.Update().Images().empty());
  EXPECT_EQ(CountInLog(kSuccess), 0) << "the slow one has not got its image yet";
}

INSTANTIATE_TEST_SUITE_P(
    Paces, SlowConverterTest,
    ::testing::Values(SlowPace{"FourKiBEvery300ms", 300ms, 4096},
                      SlowPace{"FourKiBEvery800ms", 800ms, 4096},
                      SlowPace{"AllItCanEvery3s", 3s, sim::FirmwareUpdate::kMaxRead}),
    [](const ::testing::TestParamInfo<SlowPace>& info) { return std::string(info.param.name); });

TEST_F(HostilePeerTest, ConvertersThatAreAllAlikeSlowAreWaitedForPastTheStallTime) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
  // Neither holds the other up: a slow network is no reason to give up on a converter.
  const std::string image = Image(10 << 20);
  for (sim::Simulator* c : {&converter, &second}) {
    c->Update().SetImageSize(image.size());
    c->Update().SetReadPause(50ms, 32768);
  }
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1", "127.0.0.2"}, {&converter, &second}));
  ChooseImage("VendaKW_APP_v0123.bin", image);

  const auto start = Clock::now();
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  ASSERT_TRUE(WaitFor([&] { return Page().m_transferDone.load() == 1; }, 120s));
  const double took = Seconds(Clock::now() - start);
  for (sim::Simulator* c : {&converter, &second}) {
    ASSERT_TRUE(c->Update().WaitForImages(1, 60s));
    EXPECT_EQ(c->Update().Images()[0], AsBytes(image));
  }
  EXPECT_EQ(CountInLog(kSuccess), 1);
  ASSERT_GT(took, Update::kStallMs / 1000.0) << "too quick to show anything";
}

TEST_F(HostilePeerTest, FifteenFloodersTogetherMakeNoMoreLinesThanTheServersShare) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  constexpr int kFlooders = 15;
  std::vector<net::Socket> flooders;
  for (int i = 0; i < kFlooders; ++i) {
    flooders.push_back(Join());
    ASSERT_TRUE(flooders.back().SetNonBlocking(true));
  }
  ASSERT_TRUE(WaitFor([&] { return AcceptCount() == kFlooders; }));
  const auto joined = Clock::now();
  const std::vector<char> garbage(65536, 'x');
  while (Clock::now() - joined < 3s) {
    bool sent = false;
    for (const net::Socket& flooder : flooders) {
      sent = net::Send(flooder.Fd(), garbage.data(), garbage.size()) > 0 || sent;
    }
    if (!sent) net::WaitWritable(flooders.front().Fd(), 20);
  }
  const int answers = Answers();
  const double seconds = Seconds(Clock::now() - joined);

  // Read on, but no more lines than the server's share a second for all of them together,
  // against 20 a second for each when each counted alone.
  EXPECT_GE(answers, serverSocket::kLinesPerSecond);
  EXPECT_LE(answers, serverSocket::kLinesPerSecond * (static_cast<int>(seconds) + 2));
  EXPECT_LE(page->ListBoxCount(up::kLog), UpdateLog::kMaxLines);
  EXPECT_EQ(OpenCount(), kFlooders);

  // Each goes with much still on its way: let go at once all the same.
  flooders.clear();
  EXPECT_TRUE(WaitFor([&] { return OpenCount() == 0 && Joined() == 0; }, 20s));
}

TEST_F(HostilePeerTest, APeerThatQueuedMegabytesAndClosedIsLetGoAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Listening());
  const int before = OpenDescriptors();
  net::Socket peer = Join();
  ASSERT_TRUE(WaitForLog("127.0.0.1join"));
  ASSERT_TRUE(peer.SetSendBufferSize(4 << 20));
  ASSERT_TRUE(peer.SetNonBlocking(true));
  // As much as the way to the server holds, until megabytes wait in the peer's own queue.
  constexpr int kQueued = 2 << 20;
  const std::vector<char> garbage(65536, 'x');
  int unsent = 0;
  const auto since = Clock::now();
  while (unsent < kQueued && Clock::now() - since < 20s) {
    if (net::Send(peer.Fd(), garbage.data(), garbage.size()) <= 0) {
      net::WaitWritable(peer.Fd(), 20);
    }
    ASSERT_EQ(ioctl(peer.Fd(), TIOCOUTQ, &unsent), 0);
  }
  ASSERT_GE(unsent, kQueued);
  peer.Close();

  // Read a line at a time, the queue would keep its place for the better part of an hour.
  EXPECT_TRUE(WaitFor([&] { return OpenCount() == 0 && Joined() == 0; }, 20s));
  EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() <= before; }))
      << OpenDescriptors() << " open, " << before << " before";
}

}  // namespace
}  // namespace update_test
