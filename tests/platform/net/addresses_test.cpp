#include <gtest/gtest.h>

#include <algorithm>

#include "platform/net/socket.h"

namespace platform::net {
namespace {

bool IsLoopback(uint32_t ipv4) {
  // Addresses are host-order integers, so the top byte is the first field; any 127.x.x.x address
  // counts.
  return (ipv4 >> 24) == 127;
}

TEST(LocalIpv4AddressesTest, ListsLoopbackLastAndEachAddressOnce) {
  const std::vector<uint32_t> addresses = LocalIpv4Addresses();
  ASSERT_FALSE(addresses.empty());
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), 0x7F000001u), addresses.end());
  // Partitioned by "not loopback": every non-loopback address comes before every loopback one.
  EXPECT_TRUE(std::is_partitioned(addresses.begin(), addresses.end(),
                                  [](uint32_t a) { return !IsLoopback(a); }));
  std::vector<uint32_t> sorted = addresses;
  // Sorting a copy puts any duplicates next to each other, where adjacent_find finds them.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(Ipv4TextTest, FormatsFirstFieldFirst) {
  // The most significant byte is printed first: 0xC0, 0xA8, 0x01 and 0x0B give 192.168.1.11.
  EXPECT_EQ(Ipv4ToText(0xC0A8010B), "192.168.1.11");
  EXPECT_EQ(Ipv4ToText(0), "0.0.0.0");
  EXPECT_EQ(Ipv4ToText(0xFFFFFFFF), "255.255.255.255");
}

TEST(Ipv4TextTest, ParsesOnlyFourDecimalFieldsUpTo255) {
  const struct {
    const char* text;
    bool ok;
    uint32_t ipv4;
  } cases[] = {
      {"172.16.5.222", true, 0xAC1005DE},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"256.1.1.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"1.2.3.", false, 0},
      {".1.2.3", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.4 ", false, 0},
      {" 1.2.3.4", false, 0},
      {"+1.2.3.4", false, 0},
      {"-1.2.3.4", false, 0},
      {"1.2.3.0x4", false, 0},
      {"010.0.0.1", false, 0},  // octal to some readers
      {"1000.0.0.1", false, 0},
      {"0255.0.0.1", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // The sentinel shows that a failed parse leaves the output untouched, while a successful one
    // overwrites it.
    uint32_t ipv4 = 0x12345678;
    EXPECT_EQ(ParseIpv4(c.text, &ipv4), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(ipv4, c.ok ? c.ipv4 : 0x12345678u) << '"' << c.text << '"';
  }
}

TEST(Ipv4TextTest, TextRoundTrips) {
  // Each value must survive formatting and parsing back to the same integer.
  for (uint32_t ipv4 : {0x7F000001u, 0xAC1005DEu, 0x0A000001u, 0xC0000202u}) {
    uint32_t parsed = 0;
    ASSERT_TRUE(ParseIpv4(Ipv4ToText(ipv4), &parsed));
    EXPECT_EQ(parsed, ipv4);
  }
}

}  // namespace
}  // namespace platform::net
