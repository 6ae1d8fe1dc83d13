#pragma once

#include <gtest/gtest.h>

#include "platform/net/socket.h"

namespace test {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// A TCP connection over 127.0.0.1 on a free port: `client` made by Connect(), `server` the
// accepted end.
struct LoopbackPair {
  platform::net::Listener listener;
  platform::net::Socket client;
  platform::net::Socket server;

  LoopbackPair() {
    using namespace platform::net;
    if (!listener.Listen(kLoopback, 0, 4)) {
      ADD_FAILURE() << "Listen: " << LastError();
      return;
    }
    client = Socket::CreateTcp();
    EXPECT_EQ(Connect(client, kLoopback, listener.Port(), 2000), ConnectResult::Connected);
    EXPECT_EQ(WaitReadable(listener.Fd(), 2000), 1);
    server = listener.Accept();
    EXPECT_TRUE(server.Valid()) << LastError();
  }

  // Makes the server end go with a reset instead of an orderly close, and waits until the
  // client has seen it.
  void ResetServer() {
    ASSERT_TRUE(server.SetLingerZero());
    server.Close();
    ASSERT_EQ(platform::net::WaitReadable(client.Fd(), 2000), 1);
  }
};

}  // namespace test
