/*
 * Picks the proposed converter address by testing the text form of each local address for a
 * leading "172" or "192".
 */
#include "app/default_device_ip.h"

#include <string>

#include "platform/net/socket.h"

namespace app {

std::uint32_t ChooseDefaultDeviceIp(std::span<const std::uint32_t> localAddresses) {
  int count172 = 0;
  int count192 = 0;
  for (const std::uint32_t address : localAddresses) {
    const std::string text = platform::net::Ipv4ToText(address);
    count172 += text.starts_with("172");
    count192 += text.starts_with("192");
  }
  if (count172 > 0) return 0xAC1005DEu;  // 172.16.5.222
  if (count192 > 0) return 0xC0A8010Bu;  // 192.168.1.11
  return 0xC0A80000u;                    // 192.168.0.0
}

}  // namespace app
