// The upgrade handshake against simulated converters: the model code and kind read over Modbus
// TCP, the upgrade text, the joins that follow, and the converters that do not play along.

#include <chrono>
#include <string>
#include <vector>

#include "platform/net/socket.h"
#include "sim/fault.h"
#include "update_fixture.h"

namespace update_test {
namespace {

namespace net = platform::net;

constexpr char kStart[] = "*************UPDATE START***************";
constexpr char kText[] = "UPK305172127.0.0.1";

// The reads the converter was asked for: (first register, count).
std::vector<std::pair<int, int>> Reads(sim::Simulator& converter) {
  std::vector<std::pair<int, int>> reads;
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    if (r.function == 3) reads.emplace_back(r.start, r.count);
  }
  return reads;
}

TEST_F(UpdateTest, AHandshakenConverterIsCheckedToldTheServerAndJoins) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1"}, {&converter}));

  EXPECT_EQ(Reads(converter), (std::vector<std::pair<int, int>>{{17, 8}, {706, 1}}));
  EXPECT_EQ(converter.Update().UpgradeTexts(), std::vector<std::string>{kText});
  EXPECT_EQ(Page().m_deviceState[0].load(), 1);  // register 706 holds 65
  EXPECT_EQ(Page().m_handshakePhase.load(), 3);
  ASSERT_TRUE(WaitForLog("127.0.0.1join"));
  EXPECT_EQ(Log(), (std::vector<std::string>{kStart, kText, "127.0.0.1join"}));
  EXPECT_TRUE(WaitFor([&] { return Page().m_joinState.load() == 2; }));
  EXPECT_EQ(BoxTexts().size(), 1u);  // "Server established ..." only
}

TEST_F(UpdateTest, TwoConvertersAreHandshakenInRowOrderEachWithItsKind) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
  second.Update().SetKind(1955);
  // Row 1 holds the second converter, row 3 the first; row 2 is left out.
  ASSERT_TRUE(SelectRow(0, "127.0.0.2"));
  ASSERT_TRUE(ConfirmRow(1, "127.0.0.1"));
  ASSERT_TRUE(SelectRow(2, "127.0.0.1"));
  ASSERT_TRUE(CreateServer({&converter, &second}));
  ASSERT_TRUE(RunHandshake());
  ASSERT_TRUE(WaitFor([&] { return JoinLines() == 2; }));

  EXPECT_EQ(Page().m_deviceState[0].load(), 2);
  EXPECT_EQ(Page().m_deviceState[1].load(), 0);
  EXPECT_EQ(Page().m_deviceState[2].load(), 1);
  EXPECT_EQ(second.Update().UpgradeTexts(), std::vector<std::string>{kText});
  EXPECT_EQ(converter.Update().UpgradeTexts(), std::vector<std::string>{kText});
  const auto log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
            (std::vector<std::string>{kStart, kText}));
  // The second converter, asked first, joins from its own address.
  EXPECT_EQ(CountInLog("127.0.0.2join"), 1);
  EXPECT_EQ(CountInLog("127.0.0.1join"), 1);
  EXPECT_EQ(CountInLog(kText), 2);
}

struct ConverterCase {
  const char* name;
  void (*arrange)(sim::Simulator&);
  std::uint8_t kind;
  bool toldAndJoined;
};

TEST_F(UpdateTest, WhatTheConverterAnswersDecidesItsKindAndWhetherItIsToldTheServer) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  ASSERT_TRUE(SelectRow(0, "127.0.0.1"));
  ASSERT_TRUE(CreateServer({&converter}));
  const ConverterCase cases[] = {
      {"another model", [](sim::Simulator& c) { c.Update().SetModelCode("QDX004"); }, 0, false},
      {"the model read refused",
       [](sim::Simulator& c) {
         c.Registers().LoadDefaults();
         c.Faults().SetForRegister(17, sim::Fault::Exception(2));
       },
       0, false},
      {"kind register 0",
       [](sim::Simulator& c) {
         c.Faults().Clear();
         c.Update().SetKind(0);
       },
       0xFF, true},
      {"an unknown kind", [](sim::Simulator& c) { c.Update().SetKind(7); }, 0, true},
      {"the kind read refused",
       [](sim::Simulator& c) { c.Faults().SetForRegister(706, sim::Fault::Exception(2)); }, 0,
       true},
      {"the second kind",
       [](sim::Simulator& c) {
         c.Faults().Clear();
         c.Update().SetKind(1955);
       },
       2, true},
  };
  std::size_t texts = 0;
  int joins = 0;
  for (const ConverterCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(converter);
    const std::size_t logLines = Log().size();
    ASSERT_TRUE(RunHandshake());
    EXPECT_EQ(Page().m_deviceState[0].load(), c.kind);
    EXPECT_EQ(Page().m_handshakePhase.load(), 3);
    if (c.toldAndJoined) {
      ++texts;
      ++joins;
    }
    EXPECT_EQ(converter.Update().UpgradeTexts().size(), texts);
    // The join's line too, which the next case's look at the log must not find.
    EXPECT_TRUE(
        WaitFor([&] { return converter.Update().Joins() == joins && JoinLines() == joins; }));
    // The pass's lines: the start, and the upgrade text for a converter that is told it.
    const auto log = Log();
    ASSERT_GT(log.size(), logLines);
    EXPECT_EQ(log[logLines], kStart);
    if (c.toldAndJoined) {
      ASSERT_GT(log.size(), logLines + 1);
      EXPECT_EQ(log[logLines + 1], kText);
    } else {
      EXPECT_EQ(log.size(), logLines + 1);
    }
  }
}

TEST_F(UpdateTest, ASilentConverterCostsItsRowTheWaitAndTheNextRowGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
  converter.Faults().SetForRegister(17, sim::Fault::Silent());
  ASSERT_TRUE(SelectRow(0, "127.0.0.1"));
  ASSERT_TRUE(SelectRow(1, "127.0.0.2"));
  ASSERT_TRUE(CreateServer({&converter, &second}));
  ASSERT_TRUE(backend.Type(*page, up::kPassword, kPassword));
  ASSERT_TRUE(backend.Click(*page, up::kSendPassword));
  // Pressed again while the pass waits for the silent converter.
  ASSERT_TRUE(WaitFor([&] { return converter.Log().Size() == 1; }));
  ASSERT_TRUE(backend.Click(*page, up::kSendPassword));
  EXPECT_EQ(BoxTexts().back(), "The upgrade process is running. . .");
  EXPECT_TRUE(page->IsEnabled(up::kChooseFirmware));

  ASSERT_TRUE(WaitFor([&] { return Page().m_upgradeRunning.load() == 0; }, 15s));
  EXPECT_TRUE(converter.Update().UpgradeTexts().empty());
  EXPECT_EQ(second.Update().UpgradeTexts(), std::vector<std::string>{kText});
  EXPECT_EQ(Page().m_deviceState[1].load(), 1);
  EXPECT_EQ(CountInLog(kStart), 1);  // one pass only
}

TEST_F(UpdateTest, AnAddressWithoutAConverterIsReportedAndTheNextRowGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  ASSERT_TRUE(SelectRow(0, "127.0.0.3"));  // nothing listens there
  ASSERT_TRUE(SelectRow(1, "127.0.0.1"));
  ASSERT_TRUE(CreateServer({&converter}));
  ASSERT_TRUE(RunHandshake());
  const auto log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
            (std::vector<std::string>{kStart, "Failed to connect to target!", kText}));
  EXPECT_EQ(Page().m_deviceState[0].load(), 0);
  EXPECT_EQ(Page().m_deviceState[1].load(), 1);
}

TEST_F(UpdateTest, ASelectedRowWhoseAddressIsBlankOrZeroIsPassedOver) {
  // A converter on this PC, where a connection to 0.0.0.0 would lead.
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  // Selected, then emptied or zeroed: the selection stays with the row.
  ASSERT_TRUE(SelectRow(0, "127.0.0.1"));
  ASSERT_TRUE(ConfirmRow(0, "0.0.0.0"));
  ASSERT_TRUE(SelectRow(1, "127.0.0.1"));
  ASSERT_TRUE(backend.Type(*page, up::kDeviceIp[1], ""));
  ASSERT_TRUE(page->IsAddressBlank(up::kDeviceIp[1]));
  ASSERT_EQ(Page().m_selected[0].load(), 1);
  ASSERT_EQ(Page().m_selected[1].load(), 1);
  ASSERT_TRUE(CreateServer({&converter}));
  ASSERT_TRUE(RunHandshake());
  EXPECT_EQ(Log(), std::vector<std::string>{kStart});
  EXPECT_TRUE(converter.Log().Records().empty());
  EXPECT_TRUE(converter.Update().UpgradeTexts().empty());
  EXPECT_EQ(Page().m_handshakePhase.load(), 3);
}

TEST_F(UpdateTest, AConverterThatNeverAcceptsTheConnectionTimesOut) {
  // A listener whose one place in the queue is taken drops every further connection attempt.
  net::Listener full;
  ASSERT_TRUE(full.Listen(0x7F000001, 0, 0));
  net::Socket filler = net::Socket::CreateTcp();
  ASSERT_EQ(net::Connect(filler, 0x7F000001, full.Port(), 1000), net::ConnectResult::Connected);
  OpenOnTheTab(full.Port());
  ASSERT_TRUE(SelectRow(0, "127.0.0.1"));
  ASSERT_TRUE(CreateServer());
  ASSERT_TRUE(RunHandshake());
  EXPECT_EQ(Log(), (std::vector<std::string>{kStart, "Waiting timeout!"}));
  EXPECT_EQ(Page().m_handshakePhase.load(), 3);
}

}  // namespace
}  // namespace update_test
