/*
 * Checks, case by case, which converter address app::ChooseDefaultDeviceIp proposes for a list of
 * the PC's own addresses. A mismatch prints the case's addresses.
 */
#include "app/default_device_ip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/socket.h"

namespace {

using platform::net::Ipv4ToText;

TEST(DefaultDeviceIpTest, ProposesTheConverterAddressOfThePcsNetwork) {
  struct Case {
    std::vector<std::uint32_t> addresses;
    const char* proposed;
  };
  const Case cases[] = {
      {{0x0A000005, 0xC0A80307}, "192.168.1.11"},              // 10.0.0.5, 192.168.3.7
      {{0x0A000005, 0xC0A80307, 0xAC140101}, "172.16.5.222"},  // ... and 172.20.1.1
      {{0x0A000005}, "192.168.0.0"},                           // 10.0.0.5 alone
      // The first three characters decide: 17.2.0.1 is of no 172 network, 192.0.2.2 counts.
      {{0x11020001, 0xC0000202}, "192.168.1.11"},
      {{0x7F000001}, "192.168.0.0"},
  };
  for (const Case& c : cases) {
    std::string list;
    // The dotted list only labels a failing case; the trailing space is harmless.
    for (const std::uint32_t a : c.addresses) list += Ipv4ToText(a) + " ";
    EXPECT_EQ(Ipv4ToText(app::ChooseDefaultDeviceIp(c.addresses)), c.proposed) << list;
  }
}

}  // namespace
