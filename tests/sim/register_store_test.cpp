/*
 * Checks the register store against its default map and its access rules: every block the tool
 * reads and every register it writes is defined by default, the defaults describe a quiet running
 * converter, and unknown registers or ranges past 65535 are refused. It also checks that a write
 * changes nothing unless every register is defined, and that a concurrent writer never shows a
 * reader half a pair. Each test builds its own store, so no state passes between tests.
 */
#include "sim/register_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace sim {
namespace {

// Unpacks registers the way SetText packs them, high byte then low byte; padding zeros stay in the
// string, hence the 12-character literal with its NUL below.
std::string TextOf(const std::vector<std::uint16_t>& regs) {
  std::string text;
  for (std::uint16_t r : regs) {
    text += static_cast<char>(r >> 8);
    text += static_cast<char>(r & 0xFF);
  }
  return text;
}

// The blocks the tool reads, as (start, count): each must be served whole by default.
TEST(RegisterStore, DefaultMapServesEveryBlockTheToolReads) {
  // Pairs of start and count; for example {748, 53} covers 748-800, inside the wholly defined
  // 748-815 settings block.
  const std::pair<std::uint16_t, std::uint16_t> blocks[] = {
      {1, 16},  {1, 24},  {17, 8},   {32, 2},   {36, 12},  {101, 100}, {101, 6},
      {135, 2}, {155, 3}, {161, 1},  {300, 33}, {325, 7},  {325, 6},   {544, 8},
      {700, 2}, {706, 1}, {748, 53}, {750, 45}, {800, 16}, {808, 7},   {1017, 6},
  };
  RegisterStore store;
  for (auto [start, count] : blocks) {
    EXPECT_TRUE(store.Read(start, count).has_value()) << start << " count " << count;
  }
}

TEST(RegisterStore, DefaultMapKnowsEveryRegisterTheToolWrites) {
  // Registers such as 786 and 793 have no named role but lie in the 748-815 block, which is
  // defined whole.
  const std::uint16_t written[] = {
      135, 136, 149, 300, 311, 316, 320, 325, 327, 328, 329,  330,  331,  332,  333, 650, 651,
      652, 653, 654, 656, 657, 700, 701, 702, 704, 705, 748,  749,  750,  755,  756, 757, 786,
      792, 793, 794, 800, 808, 814, 948, 951, 956, 967, 2421, 4001, 4006, 4007, 4008};
  RegisterStore store;
  for (std::uint16_t reg : written) EXPECT_TRUE(store.IsDefined(reg)) << reg;
}

TEST(RegisterStore, DefaultsAreQuietAndPlausible) {
  RegisterStore store;
  const auto states = store.Read(32, 2);
  const auto alarms = store.Read(36, 12);
  ASSERT_TRUE(states && alarms);
  // Running, grid-tied, remote; BMS link up; no alarm.
  EXPECT_EQ(*states, (std::vector<std::uint16_t>{0x0806, 0x0001}));
  EXPECT_EQ(*alarms, std::vector<std::uint16_t>(12, 0));
  EXPECT_EQ(store.Get(107), 5000);  // 50.00 Hz
  EXPECT_EQ(store.Get(111), 990);   // power factor 0.990
  EXPECT_EQ(TextOf(*store.Read(1, 16)).substr(0, 12), std::string("PCS-30K-3PH\0", 12));
  EXPECT_EQ(TextOf(*store.Read(17, 3)), "QDX003");  // the model code of the update handshake
  EXPECT_EQ(store.Get(748), 1);                     // 400 V, so the phase voltages are ~4000
  EXPECT_NEAR(*store.Get(101), 4000, 15);
  EXPECT_EQ(store.Get(706), 65);
  EXPECT_EQ(store.Get(951), 1000);
}

TEST(RegisterStore, UnknownRegistersAreNotServed) {
  RegisterStore store;
  // 0 lies before the first register, 25 between the name text and the state words, 34 and 35
  // between the state and alarm words, 201 after the measurements.
  for (std::uint16_t reg : {0, 25, 34, 35, 201, 2701, 65535}) {
    EXPECT_FALSE(store.IsDefined(reg)) << reg;
    EXPECT_FALSE(store.Get(reg).has_value()) << reg;
  }
  EXPECT_FALSE(store.Read(30, 4).has_value());  // 30, 31 unknown, 32, 33 known
  // The range would run past register 65535.
  EXPECT_FALSE(store.Read(65535, 2).has_value());
}

TEST(RegisterStore, WriteIsAllOrNothing) {
  RegisterStore store;
  const std::uint16_t values[] = {11, 22, 33};
  // 199 and 200 are defined but 201 is not, so nothing is written and 199 keeps its default 0.
  EXPECT_FALSE(store.Write(199, values));  // 201 unknown
  EXPECT_EQ(store.Get(199), 0);
  EXPECT_TRUE(store.Write(198, values));
  EXPECT_EQ(*store.Read(198, 3), (std::vector<std::uint16_t>{11, 22, 33}));
}

TEST(RegisterStore, DefineUndefineAndText) {
  RegisterStore store;
  store.Set(2701, 5);
  EXPECT_EQ(store.Get(2701), 5);
  store.Undefine(101, 100);
  EXPECT_FALSE(store.Read(101, 1).has_value());
  store.SetText(17, 8, "ABC");
  // 'A' and 'B' share one register, 'C' takes the high byte of the next with a zero low byte, and
  // the rest are zero padding.
  EXPECT_EQ(*store.Read(17, 3), (std::vector<std::uint16_t>{0x4142, 0x4300, 0x0000}));
  store.Clear();
  EXPECT_FALSE(store.IsDefined(1));
  // Restores the defaults but does not bring back 2701, which lies outside the default map.
  store.LoadDefaults();
  EXPECT_EQ(store.Get(101), 4002);
  EXPECT_FALSE(store.IsDefined(2701));
}

TEST(RegisterStore, ReadsNeverSeeHalfAWrite) {
  RegisterStore store;
  const std::uint16_t zeros[] = {0, 0};
  // The default 808-809 values differ, so the pair is made equal before the writer starts.
  store.Set(808, zeros);
  std::thread writer([&] {
    for (std::uint16_t i = 0; i < 2000; ++i) {
      const std::uint16_t pair[] = {i, i};
      store.Write(808, pair);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const auto pair = store.Read(808, 2);
    ASSERT_TRUE(pair.has_value());
    // Equal halves hold only if Read and Write each lock for their whole range.
    ASSERT_EQ((*pair)[0], (*pair)[1]);
  }
  writer.join();
}

}  // namespace
}  // namespace sim
