// The simulated converter's side of a firmware update, driven by a test that plays the tool: the
// upgrade text on the Modbus connection, the join to the test's server, the image and the answers.

#include "sim/firmware_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "sim/simulator.h"
#include "support/wait_until.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
namespace net = platform::net;

constexpr std::uint32_t kLoopback = 0x7F000001;

// Starts the simulator's TCP server on a system-chosen port, plus a listener that plays the tool's
// update server, and points the converter's joins at that listener.
class FirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A port of 0 means the start failed, and LastError says why.
    port = converter.StartTcp();
    ASSERT_NE(port, 0) << converter.LastError();
    ASSERT_TRUE(server.Listen(kLoopback, 0, 5));
    // This must come before any upgrade text, because each join copies the settings at the moment
    // its text arrives.
    converter.Update().SetServerPort(server.Port());
  }

  // Sends `text` raw on a Modbus connection; returns what came back within a second.
  std::string SendText(const std::string& text) {
    net::Socket link = net::Socket::CreateTcp();
    EXPECT_EQ(net::Connect(link, kLoopback, port, 1000), net::ConnectResult::Connected);
    EXPECT_EQ(net::Send(link.Fd(), text.data(), text.size()), static_cast<long>(text.size()));
    char reply[25] = {};
    // When no reply comes within a second, as with noise, the result is an empty string.
    if (net::WaitReadable(link.Fd(), 1000) != 1) return {};
    const long n = net::Receive(link.Fd(), reply, sizeof reply);
    return n > 0 ? std::string(reply, static_cast<std::size_t>(n)) : std::string();
  }

  // The converter's join, within a second; invalid when none came.
  net::Socket AcceptJoin() {
    // Waiting for the listener to become readable first means a missing join gives an invalid
    // socket instead of blocking in Accept.
    if (net::WaitReadable(server.Fd(), 1000) != 1) return {};
    return server.Accept();
  }

  Simulator converter;
  std::uint16_t port = 0;
  net::Listener server;
};

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Gives the same bytes on every call, so a received image can be compared with the one sent.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST_F(FirmwareUpdateTest, TheUpgradeTextBringsAJoinThatTakesTheImageAndAnswersInFiftyByteBlocks) {
  const std::vector<std::uint8_t> image = Pattern(10000);
  // With a size set, the image counts as whole at 10000 bytes instead of after a one-second pause.
  converter.Update().SetImageSize(image.size());
  EXPECT_EQ(SendText("UPK305172127.0.0.1"), "OK");
  net::Socket join = AcceptJoin();
  ASSERT_TRUE(join.Valid());
  EXPECT_EQ(converter.Update().UpgradeTexts(), std::vector<std::string>{"UPK305172127.0.0.1"});

  ASSERT_EQ(net::Send(join.Fd(), image.data(), image.size()), static_cast<long>(image.size()));
  ASSERT_TRUE(converter.Update().WaitForImages(1, 3s));
  EXPECT_EQ(converter.Update().Images()[0], image);

  std::string answers;
  // Five default answers of 50 bytes make 250 bytes; the loop keeps reading until it has them all
  // or two seconds pass quietly, because blocks may arrive merged or split.
  while (answers.size() < 5 * FirmwareUpdate::kAnswerSize &&
         net::WaitReadable(join.Fd(), 2000) == 1) {
    char chunk[256];
    const long n = net::Receive(join.Fd(), chunk, sizeof chunk);
    if (n <= 0) break;
    answers.append(chunk, static_cast<std::size_t>(n));
  }
  ASSERT_EQ(answers.size(), 5 * FirmwareUpdate::kAnswerSize);
  // The first 16 bytes are the 15-character first answer followed by the zero padding of its
  // block.
  EXPECT_EQ(answers.substr(0, 16), std::string("Receive file OK") + '\0');
  // The count rises only after each write returns, so it can lag behind the bytes already received
  // here.
  EXPECT_TRUE(test::WaitUntil([&] { return converter.Update().AnswersSent() == 5; }, 1s));
}

TEST_F(FirmwareUpdateTest, NoiseAndAWrongPasswordGetNoAnswerAndNoJoin) {
  // The three texts are the password with one digit changed, the right password with a text that
  // is no address, and text without the password.
  for (const char* text : {"UPK305173127.0.0.1", "UPK305172no address", "not a frame at all"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SendText(text), "");
  }
  EXPECT_FALSE(AcceptJoin().Valid());
  EXPECT_EQ(converter.Update().Joins(), 0);
}

TEST_F(FirmwareUpdateTest, FaultsLeaveTheJoinOutOrCutItShort) {
  // A fault stays set for later upgrade texts until another SetFault replaces it.
  converter.Update().SetFault(FirmwareUpdate::Fault::NoConnectBack);
  EXPECT_EQ(SendText("UPK305172127.0.0.1"), "OK");
  EXPECT_FALSE(AcceptJoin().Valid());

  // CloseMidway also counts as slow, so the join reads with a small receive buffer and the tool's
  // sends back up.
  converter.Update().SetFault(FirmwareUpdate::Fault::CloseMidway, 8192);
  EXPECT_EQ(SendText("UPK305172127.0.0.1"), "OK");
  net::Socket join = AcceptJoin();
  ASSERT_TRUE(join.Valid());
  // Sends until the converter's drop reaches the sender (bounded by the send time-out).
  ASSERT_TRUE(join.SetSendTimeout(2000));
  const std::vector<std::uint8_t> block = Pattern(65536);
  std::size_t sent = 0;
  int error = 0;
  // The 64 MiB cap bounds the loop if the drop never shows up as an error.
  while (error == 0 && sent < (64u << 20)) {
    const long n = net::Send(join.Fd(), block.data(), block.size());
    if (n < 0) error = net::LastError();
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  // The converter closes with a zero linger, which resets the connection instead of closing it in
  // order.
  EXPECT_TRUE(error == net::kWsaEConnReset || error == net::kWsaEShutdown) << error;
  ASSERT_TRUE(converter.Update().WaitForImages(1, 3s));
  // One read can overshoot 8192 bytes, so the image may hold more than that.
  EXPECT_GE(converter.Update().Images()[0].size(), 8192u);
  // Bytes still in flight when the join dropped were never taken in, so the image is shorter than
  // what was sent.
  EXPECT_LT(converter.Update().Images()[0].size(), sent);
}

TEST_F(FirmwareUpdateTest, TheModelCodeAndKindShortcutsSetTheRegistersTheHandshakeReads) {
  converter.Update().SetModelCode("XYZ999");
  converter.Update().SetKind(1955);
  // Each register holds two characters, the first in the high byte, so six characters fill
  // registers 17 to 19.
  EXPECT_EQ(converter.Registers().Get(17), ('X' << 8) | 'Y');
  EXPECT_EQ(converter.Registers().Get(19), ('9' << 8) | '9');
  // Register 20 keeps the value the simulator's store already had.
  EXPECT_EQ(converter.Registers().Get(20), ('2' << 8) | '0');  // the serial goes on unchanged
  EXPECT_EQ(converter.Registers().Get(706), 1955);
}

}  // namespace
}  // namespace sim
