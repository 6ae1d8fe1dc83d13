// The transfer end to end: converters handshaken and joined, the image chosen, "6-Update Now",
// the image received byte for byte, the answers that end the update, and the ways it fails.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "update/client_socket.h"
#include "update_fixture.h"

namespace update_test {
namespace {

namespace net = platform::net;

constexpr char kFailed[] = "Update failed: file transfer error!";
constexpr char kWaitHmi[] =
    "Please wait HMI to enter home page, which indicates updating accomplished！";
constexpr char kBinName[] = "VendaKW_APP_v0123.bin";

// The answers as the page logs them.
std::vector<std::string> AnswerLines(const std::vector<std::string>& answers) {
  std::vector<std::string> lines;
  for (const std::string& a : answers) lines.push_back(a + "\n");
  return lines;
}

class TransferTest : public UpdateTest {
 protected:
  // One converter handshaken and joined, and `image` chosen as `name`.
  void ReadyWithImage(const std::string& name, const std::string& image) {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
    converter.Update().SetImageSize(image.size());
    ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1"}, {&converter}));
    ChooseImage(name, image);
    ASSERT_TRUE(page->IsEnabled(up::kUpdateNow));
  }

  // Ten converters at 127.0.0.1 to 127.0.0.10 in rows 1 to 10, all checked, and the server
  // made: `converter` and the nine `others`, each taking an image of `imageSize` bytes.
  void TenConvertersReady(std::array<sim::Simulator, Update::kRows - 1>& others,
                          std::size_t imageSize) {
    converters = {&converter};
    for (sim::Simulator& other : others) converters.push_back(&other);
    ASSERT_NO_FATAL_FAILURE(
        StartConverters(std::vector<sim::Simulator*>(converters.begin() + 1, converters.end())));
    ASSERT_NO_FATAL_FAILURE(OpenOnTheTab(port));
    for (int row = 0; row < Update::kRows; ++row) {
      ASSERT_TRUE(
          backend.Type(*page, up::kDeviceIp[row], ("127.0.0." + std::to_string(row + 1)).c_str()));
    }
    ASSERT_TRUE(backend.Click(*page, up::kCheckAll));
    ASSERT_TRUE(CreateServer());
    for (sim::Simulator* c : converters) {
      c->Update().SetServerPort(ServerPort());
      c->Update().SetImageSize(imageSize);
    }
  }

  // TenConvertersReady, the ten handshaken and joined, and an update of `image` to its end.
  void TenConvertersUpdatedOnce(std::array<sim::Simulator, Update::kRows - 1>& others,
                                const std::string& image) {
    ASSERT_NO_FATAL_FAILURE(TenConvertersReady(others, image.size()));
    ASSERT_TRUE(RunHandshake());
    ASSERT_TRUE(WaitFor([&] { return Joined() == Update::kRows; }));
    ChooseImage(kBinName, image);
    ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
    ASSERT_TRUE(WaitFor([&] { return CountInLog(kListEmptied) == 1; }, 30s));
  }

  // "6-Update Now" and the transfer to its end.
  void UpdateNow() {
    ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
    EXPECT_FALSE(page->IsEnabled(up::kChooseFirmware));
    ASSERT_TRUE(WaitFor([&] { return Page().m_transferDone.load() == 1; }, 30s));
  }

  // A peer of the test's own joins the server, from `from` (127.0.0.1 by default): accepted once
  // this returns.
  net::Socket JoinAsPeer(const char* from = nullptr) {
    const int accepted = g_serverSocket.Get()->AcceptCount();
    net::Socket peer = net::Socket::CreateTcp();
    if (from != nullptr) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      EXPECT_EQ(inet_pton(AF_INET, from, &local.sin_addr), 1) << from;
      EXPECT_EQ(bind(peer.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0)
          << from;
    }
    EXPECT_EQ(net::Connect(peer, 0x7F000001, ServerPort(), 1000), net::ConnectResult::Connected);
    EXPECT_TRUE(WaitFor([&] { return g_serverSocket.Get()->AcceptCount() == accepted + 1; }));
    return peer;
  }

  // What a peer of the test's own receives, until it has `size` bytes or nothing comes for 5 s.
  static std::string Receive(const net::Socket& peer, std::size_t size) {
    std::string received;
    while (received.size() < size && net::WaitReadable(peer.Fd(), 5000) == 1) {
      char chunk[8192];
      const long n = net::Receive(peer.Fd(), chunk, sizeof chunk);
      if (n <= 0) break;
      received.append(chunk, static_cast<std::size_t>(n));
    }
    return received;
  }

  std::vector<sim::Simulator*> converters;  // of TenConvertersReady
};

TEST_F(TransferTest, TheImageGoesToTheConverterWholeAndItsFifthAnswerEndsTheUpdate) {
  const std::string image = Image(2 * Update::kBlockSize + 1808);
  ASSERT_NO_FATAL_FAILURE(ReadyWithImage(kBinName, image));
  EXPECT_EQ(page->GetText(up::kFirmwarePath), folder.File(kBinName));
  EXPECT_FALSE(page->IsEnabled(up::kSendPassword));
  ASSERT_NO_FATAL_FAILURE(UpdateNow());

  ASSERT_TRUE(converter.Update().WaitForImages(1, 5s));
  EXPECT_EQ(converter.Update().Images()[0], AsBytes(image));
  ASSERT_TRUE(WaitForLog(kListEmptied));
  // The converter may answer before the transfer has logged its end.
  const auto log = Log();
  const auto success = std::find(log.begin(), log.end(), kSuccess);
  ASSERT_NE(success, log.end());
  EXPECT_EQ(*std::next(success), kWaitHmi);
  std::vector<std::string> answers;
  std::copy_if(log.begin(), log.end(), std::back_inserter(answers),
               [](const std::string& line) { return line.back() == '\n'; });
  EXPECT_EQ(answers, AnswerLines({"Receive file OK", "Check file OK", "Erase flash OK",
                                  "Write flash OK", "Update OK"}));
  EXPECT_EQ(log.back(), kListEmptied);
  EXPECT_EQ(Joined(), 0);
  EXPECT_TRUE(page->IsEnabled(up::kSendPassword));
  EXPECT_FALSE(page->IsEnabled(up::kUpdateNow));
  EXPECT_EQ(Page().m_joinState.load(), 0);
  EXPECT_EQ(Page().m_handshakePhase.load(), 0);
  EXPECT_EQ(Page().m_sendRequested.load(), 0);
  EXPECT_EQ(BoxTexts().size(), 1u);  // "Server established ..." only
}

struct EndCase {
  const char* name;
  int answers;
  bool ends;
};

TEST_F(TransferTest, TheImagesKindSetsHowManyAnswersEndTheUpdate) {
  const EndCase cases[] = {
      {"Venda_U1_V0100.hex", 8, true},
      {"Venda_U1_V0100.hex", 7, false},
      {"VendaKW_APP_v0123.bin", 4, false},
  };
  std::size_t images = 0;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.answers));
    TearDown();
    converter.Stop();
    converter.Log().Clear();
    std::vector<std::string> answers;
    for (int i = 1; i <= c.answers; ++i) answers.push_back("step " + std::to_string(i));
    converter.Update().SetAnswers(answers);
    const std::string image = Image(Update::kBlockSize);  // exactly one block
    ASSERT_NO_FATAL_FAILURE(ReadyWithImage(c.name, image));
    ASSERT_NO_FATAL_FAILURE(UpdateNow());
    ASSERT_TRUE(converter.Update().WaitForImages(++images, 5s));
    EXPECT_EQ(converter.Update().Images().back(), AsBytes(image));
    ASSERT_TRUE(WaitForLog("step " + std::to_string(c.answers) + "\n"));
    if (c.ends) {
      EXPECT_TRUE(WaitForLog(kListEmptied, 3s));
    } else {
      EXPECT_FALSE(WaitForLog(kListEmptied, 1500ms));
      EXPECT_EQ(Joined(), 1);
    }
  }
}

TEST_F(TransferTest, TwoConvertersTakeTheImageSideBySide) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
  second.Update().SetKind(1955);
  const std::string image = Image(3 * Update::kBlockSize);
  for (sim::Simulator* c : {&converter, &second}) c->Update().SetImageSize(image.size());
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1", "127.0.0.2"}, {&converter, &second}));
  // 623: non-standard for the first kind, official for the second.
  ChooseImage("VendaKW_APP_v0623.bin", image);
  ASSERT_NO_FATAL_FAILURE(UpdateNow());

  for (sim::Simulator* c : {&converter, &second}) {
    ASSERT_TRUE(c->Update().WaitForImages(1, 5s));
    EXPECT_EQ(c->Update().Images()[0], AsBytes(image));
  }
  EXPECT_EQ(CountInLog(kSuccess), 1);
  ASSERT_TRUE(WaitForLog(kListEmptied));
  // Both converters' answers are logged, also those that come after the first one's fifth.
  EXPECT_TRUE(WaitFor([&] { return CountInLog("Update OK\n") == 2; }));
}

TEST_F(TransferTest, TenRowsCheckedAllAtOnceAreHandshakenInTurnAndAllTakeTheImage) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  const std::string image = Image(Update::kBlockSize + 1);
  converter.Update().SetImageSize(image.size());
  // Every row at the one simulated converter, which joins once for each handshake.
  for (int row = 0; row < Update::kRows; ++row) {
    ASSERT_TRUE(backend.Type(*page, up::kDeviceIp[row], "127.0.0.1"));
  }
  ASSERT_TRUE(backend.Click(*page, up::kCheckAll));
  ASSERT_TRUE(CreateServer({&converter}));
  ASSERT_TRUE(RunHandshake());
  ASSERT_TRUE(WaitFor([&] { return Joined() == Update::kRows; }));
  EXPECT_EQ(CountInLog("UPK305172127.0.0.1"), Update::kRows);
  for (int row = 0; row < Update::kRows; ++row) EXPECT_EQ(Page().m_deviceState[row].load(), 1);

  ChooseImage(kBinName, image);
  ASSERT_NO_FATAL_FAILURE(UpdateNow());
  ASSERT_TRUE(converter.Update().WaitForImages(Update::kRows, 5s));
  for (const sim::Bytes& received : converter.Update().Images()) {
    EXPECT_EQ(received, AsBytes(image));
  }
  EXPECT_EQ(CountInLog(kSuccess), 1);
  EXPECT_TRUE(WaitForLog(kListEmptied));
}

TEST_F(TransferTest, ThreeUpdatesInARowReachAllTenConvertersEachTime) {
  std::array<sim::Simulator, Update::kRows - 1> others;
  const std::string image = Image(10000);
  ASSERT_NO_FATAL_FAILURE(TenConvertersReady(others, image.size()));

  // Each converter stays joined after its update until the tool lets go; the next update must
  // find room for all ten all the same.
  for (int update = 1; update <= 3; ++update) {
    SCOPED_TRACE("update " + std::to_string(update));
    ASSERT_TRUE(RunHandshake());
    ASSERT_TRUE(WaitFor([&] { return Joined() == Update::kRows; }))
        << Joined() << " joined, " << CountInLog("127.0.0.1join refused: too many connections!")
        << " refused";
    EXPECT_EQ(g_serverSocket.Get()->OpenCount(), Update::kRows);
    ChooseImage(kBinName, image);
    ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
    ASSERT_TRUE(WaitFor([&] { return CountInLog(kSuccess) == update; }, 30s));
    for (sim::Simulator* c : converters) {
      ASSERT_TRUE(c->Update().WaitForImages(static_cast<std::size_t>(update), 5s));
      EXPECT_EQ(c->Update().Images().back(), AsBytes(image));
    }
    ASSERT_TRUE(WaitFor([&] { return CountInLog(kListEmptied) == update; }));
  }
  EXPECT_EQ(CountInLog(kFailed), 0);
}

// A peer that comes and goes while ten converters wait for their second update: a stray one that
// connects and closes, or a converter that drops its join and joins again.
struct ComingAndGoing {
  const char* name;
  bool joinsAgain;
};

class ComingAndGoingTest : public TransferTest,
                           public ::testing::WithParamInterface<ComingAndGoing> {};

TEST_P(ComingAndGoingTest, LeavesTheOthersJoinedAndTheNextUpdateReachesThemAll) {
  std::array<sim::Simulator, Update::kRows - 1> others;
  const std::string image = Image(10000);
  ASSERT_NO_FATAL_FAILURE(TenConvertersUpdatedOnce(others, image));

  // The ten join for the next update; then the peer comes, and goes.
  ASSERT_TRUE(RunHandshake());
  ASSERT_TRUE(WaitFor([&] { return Joined() == Update::kRows; }));
  net::Socket peer = JoinAsPeer();
  peer.Close();
  // The transfer thread has seen the close.
  ASSERT_TRUE(WaitFor([&] { return CountInLog(kListEmptied) == 2; }));
  if (GetParam().joinsAgain) peer = JoinAsPeer();
  const int joined = Update::kRows + (GetParam().joinsAgain ? 1 : 0);
  EXPECT_EQ(Joined(), joined);

  ChooseImage(kBinName, image);
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  if (GetParam().joinsAgain) {
    EXPECT_EQ(Receive(peer, image.size()), image);
  }
  ASSERT_TRUE(WaitFor([&] { return CountInLog(kSuccess) == 2 || CountInLog(kFailed) > 0; }, 30s));
  EXPECT_EQ(CountInLog(kFailed), 0) << BoxTexts().back();
  for (sim::Simulator* c : converters) {
    ASSERT_TRUE(c->Update().WaitForImages(2, 5s));
    EXPECT_EQ(c->Update().Images().back(), AsBytes(image));
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, ComingAndGoingTest,
                         ::testing::Values(ComingAndGoing{"AStrayPeer", false},
                                           ComingAndGoing{"AConverterThatJoinsAgain", true}),
                         [](const ::testing::TestParamInfo<ComingAndGoing>& info) {
                           return std::string(info.param.name);
                         });

// Peers that took places on the server between two updates, none of them a converter that
// answers the next handshake: after an update of ten converters, which then restart and leave,
// fifteen peers join from 127.0.0.100 to 127.0.0.114. Then "5-Send password", and the ten join
// again.
struct EarlierPeers {
  const char* name;
  bool sendJunk;  // each sends a line of printable junk and reads nothing
  bool stay;      // it keeps its connection open; else it closes it again
  bool boot;      // a converter upgraded from boot joined before them and waits for its image
};

void PrintTo(const EarlierPeers& peers, std::ostream* out) {
  *out << peers.name;
}

class EarlierPeersTest : public TransferTest, public ::testing::WithParamInterface<EarlierPeers> {};

TEST_P(EarlierPeersTest, LeaveRoomForAllTenConvertersOfTheNextUpdate) {
  const EarlierPeers& before = GetParam();
  constexpr int kPeers = 15;
  std::array<sim::Simulator, Update::kRows - 1> others;
  const std::string image = Image(10000);
  ASSERT_NO_FATAL_FAILURE(TenConvertersUpdatedOnce(others, image));
  for (sim::Simulator* c : converters) {
    ASSERT_TRUE(c->Update().WaitForImages(1, 5s));
    c->Update().Stop();  // restarts with its new firmware
  }
  const auto server = g_serverSocket.Get();
  ASSERT_TRUE(WaitFor([&] { return server->OpenCount() == 0; }));

  net::Socket boot;
  if (before.boot) boot = JoinAsPeer("127.0.0.99");
  std::vector<net::Socket> peers;
  for (int i = 0; i < kPeers; ++i) {
    const std::string address = "127.0.0." + std::to_string(100 + i);
    peers.push_back(JoinAsPeer(address.c_str()));
    const std::string junk = "GET /" + address + " HTTP/1.0 ~~~~~~~~";
    if (before.sendJunk) {
      ASSERT_EQ(net::Send(peers.back().Fd(), junk.data(), junk.size()),
                static_cast<long>(junk.size()));
      ASSERT_TRUE(WaitForLog(junk + "\n"));
    }
    if (!before.stay) peers.back().Close();
  }
  const int holding = (before.stay ? kPeers : 0) + (before.boot ? 1 : 0);
  ASSERT_TRUE(WaitFor([&] { return server->OpenCount() == holding; }));

  const int accepted = server->AcceptCount();
  ASSERT_TRUE(RunHandshake());
  ASSERT_TRUE(WaitFor([&] { return server->AcceptCount() == accepted + Update::kRows; }))
      << server->AcceptCount() - accepted << " converters taken";
  EXPECT_LE(server->OpenCount(), static_cast<int>(serverSocket::kMaxConnections));
  ChooseImage(kBinName, image);
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  if (before.boot) {
    const std::string received = Receive(boot, image.size());
    EXPECT_EQ(received.size(), image.size());
    EXPECT_TRUE(received == image);
  }
  ASSERT_TRUE(WaitFor([&] { return CountInLog(kSuccess) == 2 || CountInLog(kFailed) > 0; }, 30s));
  EXPECT_EQ(CountInLog(kFailed), 0) << BoxTexts().back();
  for (sim::Simulator* c : converters) {
    ASSERT_TRUE(c->Update().WaitForImages(2, 5s));
    EXPECT_EQ(c->Update().Images().back(), AsBytes(image));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Before, EarlierPeersTest,
    ::testing::Values(EarlierPeers{"JunkSenders", true, true, false},
                      EarlierPeers{"SilentHolders", false, true, false},
                      EarlierPeers{"PeersThatJoinedAndClosed", false, false, false},
                      EarlierPeers{"JunkSendersAfterAConverterFromBoot", true, true, true}),
    [](const ::testing::TestParamInfo<EarlierPeers>& info) {
      return std::string(info.param.name);
    });

TEST_F(TransferTest, AConverterOnASlowLinkBesideNineFastOnesGetsItsWholeImage) {
  // A steady 400 KB/s beside converters that take whatever comes: the image is large enough that
  // the slow one is far behind the others for longer than the stall time (about 15 s) once the
  // buffers on its way are full, and finishes its image in about 20 s, at its own pace.
  constexpr std::size_t kReadBytes = 4096;
  constexpr auto kReadPause = 10ms;
  const std::string image = Image(8 << 20);
  std::array<sim::Simulator, Update::kRows - 1> others;
  ASSERT_NO_FATAL_FAILURE(TenConvertersReady(others, image.size()));
  sim::Simulator& slow = others.back();  // 127.0.0.10
  slow.Update().SetReadPause(kReadPause, kReadBytes);
  ASSERT_TRUE(RunHandshake());
  ASSERT_TRUE(WaitFor([&] { return Joined() == Update::kRows; }));
  ChooseImage(kBinName, image);
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));

  // The fast ones have theirs long before the slow one, which is not waited for.
  for (sim::Simulator* c : converters) {
    if (c == &slow) continue;
    ASSERT_TRUE(c->Update().WaitForImages(1, 30s));
    EXPECT_EQ(c->Update().Images()[0], AsBytes(image));
  }
  EXPECT_LT(slow.Update().BytesReceived(), image.size() / 2) << "the fast ones waited for it";
  ASSERT_TRUE(WaitFor([&] { return Page().m_transferDone.load() == 1; }, 120s));
  ASSERT_TRUE(slow.Update().WaitForImages(1, 5s));
  EXPECT_EQ(slow.Update().Images()[0], AsBytes(image));
  EXPECT_EQ(CountInLog(kSuccess), 1);
  EXPECT_EQ(CountInLog(kFailed), 0);
  EXPECT_EQ(CountInLog("127.0.0.10 Connection down: Binary file transfer error:10060 "), 0);
}

// A converter that has been handed the whole image (it fits in the buffers on the way) and
// dies or hangs before it has taken it.
struct LostCase {
  const char* name;
  sim::FirmwareUpdate::Fault fault;
  const char* error;
};

class LostImageTest : public TransferTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostImageTest, IsReportedAndNoSuccessIsShown) {
  const std::string image = Image(1 << 20);
  converter.Update().SetReadPause(10ms, 4096);
  converter.Update().SetFault(GetParam().fault, 256 << 10);
  ASSERT_NO_FATAL_FAILURE(ReadyWithImage(kBinName, image));
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  ASSERT_TRUE(WaitFor([&] { return Page().m_transferDone.load() == 1; }, 30s));

  const std::string box =
      std::string("Connection down: Binary file transfer error:") + GetParam().error + " ";
  EXPECT_EQ(CountInLog("127.0.0.1 " + box), 1);
  EXPECT_EQ(BoxTexts().back(), box);
  EXPECT_EQ(CountInLog(kFailed), 1);
  EXPECT_EQ(CountInLog(kSuccess), 0);
  EXPECT_EQ(CountInLog(kWaitHmi), 0);
  ASSERT_TRUE(converter.Update().WaitForImages(1, 5s));
  EXPECT_LT(converter.Update().Images()[0].size(), image.size());
  EXPECT_TRUE(page->IsEnabled(up::kSendPassword));
  EXPECT_TRUE(page->IsEnabled(up::kCreateServer));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LostImageTest,
    ::testing::Values(LostCase{"Reset", sim::FirmwareUpdate::Fault::CloseMidway, "10054"},
                      LostCase{"Hung", sim::FirmwareUpdate::Fault::Stall, "10060"}),
    [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

TEST_F(TransferTest, AConverterThatDropsTheConnectionInTheMiddleIsReportedNotTakenAsSuccess) {
  // Larger than every buffer on the way, so that the drop comes while the image is being sent.
  const std::string image = Image(8 << 20);
  converter.Update().SetFault(sim::FirmwareUpdate::Fault::CloseMidway, 65536);
  ASSERT_NO_FATAL_FAILURE(ReadyWithImage(kBinName, image));
  ASSERT_NO_FATAL_FAILURE(UpdateNow());

  EXPECT_EQ(CountInLog(kSuccess), 0);
  EXPECT_EQ(CountInLog(kFailed), 1);
  ASSERT_GE(BoxTexts().size(), 2u);
  const std::string box = BoxTexts().back();
  EXPECT_TRUE(box == "Connection down: Binary file transfer error:10054 " ||
              box == "Connection down: Binary file transfer error:10058 ")
      << box;
  EXPECT_EQ(CountInLog("127.0.0.1 " + box), 1);
  EXPECT_TRUE(page->IsEnabled(up::kSendPassword));
  EXPECT_TRUE(page->IsEnabled(up::kCreateServer));
  ASSERT_TRUE(converter.Update().WaitForImages(1, 5s));
  EXPECT_LT(converter.Update().Images()[0].size(), image.size());
}

TEST_F(TransferTest, OneConverterDroppingLeavesTheOtherItsWholeImageAndTheUpdateReportsTheFailure) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
  const std::string image = Image(8 << 20);
  converter.Update().SetFault(sim::FirmwareUpdate::Fault::CloseMidway, 65536);
  second.Update().SetImageSize(image.size());
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1", "127.0.0.2"}, {&converter, &second}));
  ChooseImage(kBinName, image);
  ASSERT_NO_FATAL_FAILURE(UpdateNow());

  ASSERT_TRUE(second.Update().WaitForImages(1, 5s));
  EXPECT_EQ(second.Update().Images()[0], AsBytes(image));
  EXPECT_EQ(CountInLog(kSuccess), 0);
  EXPECT_EQ(CountInLog(kFailed), 1);
  const auto log = Log();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.rfind("127.0.0.1 ", 0) == 0; }),
            1);
}

TEST_F(TransferTest, AConverterJoiningFromBootIsServedWithoutAVersionCheckAndEndsByClosing) {
  OpenOnTheTab(1);
  ASSERT_TRUE(CreateServer());
  net::Socket boot = net::Socket::CreateTcp();
  ASSERT_EQ(net::Connect(boot, 0x7F000001, ServerPort(), 1000), net::ConnectResult::Connected);
  ASSERT_TRUE(WaitForLog("127.0.0.1join"));
  ASSERT_TRUE(RunHandshake());  // with no row selected: only unlocks the choice
  const std::string image = Image(5000);
  ChooseImage("anything.img", image);
  EXPECT_TRUE(WaitForLog("Upgrade from boot, control the upgrade file by yourself"));
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  EXPECT_EQ(Receive(boot, image.size()), image);
  ASSERT_TRUE(WaitForLog(kSuccess));
  EXPECT_FALSE(WaitForLog(kListEmptied, 1200ms));
  boot.Close();
  EXPECT_TRUE(WaitForLog(kListEmptied, 3s));
}

TEST_F(TransferTest, AnImageThatCannotBeReadEndsInAFailure) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1"}, {&converter}));
  // Chosen and accepted, then gone before the transfer reads it.
  const std::string path = ChooseImage(kBinName, Image(100));
  ASSERT_TRUE(page->IsEnabled(up::kUpdateNow));
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(UpdateNow());
  EXPECT_EQ(BoxTexts().back(), "Failed to read the firmware file!");
  EXPECT_EQ(CountInLog(kFailed), 1);
  EXPECT_EQ(CountInLog(kSuccess), 0);
  EXPECT_TRUE(page->IsEnabled(up::kSendPassword));
  EXPECT_TRUE(page->IsEnabled(up::kCreateServer));
}

TEST_F(TransferTest, ATransferAfterTheListWasEmptiedFindsNobodyAndFails) {
  ASSERT_NO_FATAL_FAILURE(ReadyWithImage(kBinName, Image(100)));
  ASSERT_NO_FATAL_FAILURE(UpdateNow());
  ASSERT_TRUE(WaitForLog(kListEmptied));
  EXPECT_EQ(g_serverSocket.Get()->AcceptCount(), 1);  // still counts the earlier join
  backend.RunOnLoop([&] { Page().OnBnClickedUpdateNow(); });
  const std::string nobody = "Connection down: Binary file transfer error:10057 ";
  ASSERT_TRUE(WaitFor([&] { return BoxTexts().back() == nobody; }));
  EXPECT_TRUE(WaitForLog(kFailed));
  EXPECT_EQ(CountInLog(kSuccess), 1);
}

TEST_F(TransferTest, ClosingTheProgramDuringATransferEndsEverythingCleanly) {
  const std::string image = Image(8 << 20);
  converter.Update().SetReadPause(20ms);
  ASSERT_NO_FATAL_FAILURE(ReadyWithImage(kBinName, image));
  ASSERT_TRUE(backend.Click(*page, up::kUpdateNow));
  ASSERT_TRUE(WaitFor([&] { return converter.Update().BytesReceived() > 0; }, 5s));
  TearDown();  // the program closes while the server listens and the image is on its way
  EXPECT_FALSE(g_serverSocket.Get());
  EXPECT_FALSE(g_clientSocket.Get());
  EXPECT_TRUE(converter.Update().WaitForImages(1, 5s));  // the join saw the end
  EXPECT_LT(converter.Update().Images()[0].size(), image.size());
}

}  // namespace
}  // namespace update_test
