#pragma once

#include <cstdint>
#include <span>

namespace app {

// The converter address proposed at start from the PC's own IPv4 addresses (host byte order):
// 172.16.5.222 when one of them is written with "172" first, otherwise 192.168.1.11 when one
// begins with "192", otherwise 192.168.0.0.
std::uint32_t ChooseDefaultDeviceIp(std::span<const std::uint32_t> localAddresses);

}  // namespace app
