#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "comm/tcp_link.h"

namespace records {

// What the record block reader uses of its link and of the time. The program's is the record
// page's comm::TcpLink with the steady clock (TcpBlockLink); a test can put a scripted gateway
// with a clock of its own in their place, so that waits of seconds cost nothing.
class BlockLink {
 public:
  using Clock = std::chrono::steady_clock;
  using Input = comm::TcpLink::Input;

  virtual ~BlockLink() = default;

  // As comm::TcpLink's.
  virtual int Send(const std::uint8_t* buffer, int length) = 0;
  virtual Input AwaitInput(int milliseconds, std::vector<std::uint8_t>& into) = 0;
  // A fresh connection to the converter of the last one, in place of the last one (what was on
  // its way over that one is gone with it); false when it could not be made.
  virtual bool Reconnect() = 0;
  virtual Clock::time_point Now() const = 0;
};

class TcpBlockLink final : public BlockLink {
 public:
  explicit TcpBlockLink(comm::TcpLink& link) : m_link(link) {}

  int Send(const std::uint8_t* buffer, int length) override { return m_link.Send(buffer, length); }
  Input AwaitInput(int milliseconds, std::vector<std::uint8_t>& into) override {
    return m_link.AwaitInput(milliseconds, into);
  }
  bool Reconnect() override { return m_link.Connect(false, m_link.m_ipv4.load(), {}) >= 0; }
  Clock::time_point Now() const override { return Clock::now(); }

 private:
  comm::TcpLink& m_link;
};

}  // namespace records
