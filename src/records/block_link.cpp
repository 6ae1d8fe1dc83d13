/*
 * Forwards TcpBlockLink's sends, receives and waits to the wrapped comm::TcpLink.
 */
#include "records/block_link.h"

namespace records {

int TcpBlockLink::Send(const std::uint8_t* buffer, int length) {
  return m_link.Send(buffer, length);
}

int TcpBlockLink::Receive(std::uint8_t* buffer, int length) {
  return m_link.Receive(buffer, length);
}

BlockLink::Input TcpBlockLink::AwaitInput(int milliseconds, std::vector<std::uint8_t>& into) {
  return m_link.AwaitInput(milliseconds, into);
}

bool TcpBlockLink::Reconnect() {
  // Connects again to the address the link last held, with an empty message owner; a negative
  // result means failure.
  return m_link.Connect(false, m_link.m_ipv4.load(), {}) >= 0;
}

}  // namespace records
