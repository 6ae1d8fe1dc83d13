/*
 * Reads the host's IPv4 addresses and converts between a 32-bit host-order address and
 * dotted-decimal text. Lookups that fail record errno as the thread's last error through
 * FailWithErrno.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>

#include "platform/net/last_error.h"
#include "platform/net/socket.h"

namespace platform::net {

std::vector<uint32_t> LocalIpv4Addresses() {
  ifaddrs* list = nullptr;
  // An empty list with errno recorded when the interface list cannot be had.
  if (getifaddrs(&list) != 0) return detail::FailWithErrno(std::vector<uint32_t>());
  std::vector<uint32_t> outer;
  std::vector<uint32_t> loopback;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // Only interfaces that are up with an IPv4 address count.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP)) continue;
    const uint32_t ipv4 =
        ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    const bool isLoopback = (entry->ifa_flags & IFF_LOOPBACK) || (ipv4 >> 24) == 127;
    std::vector<uint32_t>& group = isLoopback ? loopback : outer;
    // An address seen twice, on two interfaces, is kept once in its group.
    if (std::find(group.begin(), group.end(), ipv4) == group.end()) group.push_back(ipv4);
  }
  freeifaddrs(list);
  // Loopback addresses go last, after every outer one.
  outer.insert(outer.end(), loopback.begin(), loopback.end());
  return outer;
}

std::string Ipv4ToText(uint32_t ipv4) {
  char text[16];
  char* end = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    end = std::to_chars(end, text + sizeof text, (ipv4 >> shift) & 0xFFu).ptr;
    if (shift > 0) *end++ = '.';
  }
  return std::string(text, end);
}

bool ParseIpv4(std::string_view text, uint32_t* ipv4) {
  uint32_t value = 0;
  size_t position = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (position >= text.size() || text[position] != '.') return false;
      ++position;
    }
    const size_t start = position;
    // The scan stops at four digits, enough to tell a field of more than three apart.
    while (position < text.size() && position - start < 4 && text[position] >= '0' &&
           text[position] <= '9') {
      ++position;
    }
    const size_t digits = position - start;
    // A leading zero, as in "01", is refused, though "0" alone is accepted.
    if (digits == 0 || digits > 3 || (digits > 1 && text[start] == '0')) return false;
    unsigned part = 0;
    std::from_chars(text.data() + start, text.data() + position, part);
    if (part > 255) return false;
    value = (value << 8) | part;
  }
  // Anything after the fourth field, such as a fifth one or a blank, fails the whole text.
  if (position != text.size()) return false;
  // A null pointer only checks the text.
  if (ipv4) *ipv4 = value;
  return true;
}

}  // namespace platform::net
