#include "records/block_link.h"

namespace records {

int TcpBlockLink::Send(const std::uint8_t* buffer, int length) {
  return m_link.Send(buffer, length);
}

int TcpBlockLink::Receive(std::uint8_t* buffer, int length) {
  return m_link.Receive(buffer, length);
}

std::size_t TcpBlockLink::DrainInput(std::vector<std::uint8_t>& into) {
  return m_link.DrainInput(&into);
}

bool TcpBlockLink::AwaitQuiet(int quietMs, int boundMs, std::vector<std::uint8_t>& into) {
  return m_link.AwaitQuiet(quietMs, boundMs, into);
}

bool TcpBlockLink::Reconnect() {
  return m_link.Connect(false, m_link.m_ipv4.load(), {}) >= 0;
}

}  // namespace records
