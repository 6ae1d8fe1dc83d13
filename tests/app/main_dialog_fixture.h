#pragma once

// The main dialog on the headless backend, built and taken down on the UI thread as the program
// does, with helpers that act as the engineer would.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "comm/serial_handle.h"
#include "platform/net/socket.h"
#include "platform/ui/headless/headless_backend.h"
#include "res/main_dialog_template.h"
#include "sim/simulator.h"

namespace app_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;

inline constexpr std::uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

class MainDialogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    backend.RunOnLoop([&] { dlg.reset(); });
  }

  // Builds the dialog with `port` as the converter's TCP port.
  void Open(std::uint16_t port) {
    backend.RunOnLoop([&] {
      dlg = std::make_unique<CTolvaneDlg>(backend, port);
      dlg->OnInitDialog();
    });
    main = &dlg->Wnd();
  }

  // Builds the dialog for a simulated converter on 127.0.0.1.
  void OpenWithConverter() {
    const std::uint16_t port = converter.StartTcp();
    ASSERT_NE(port, 0) << converter.LastError();
    Open(port);
  }

  // Types the converter's address and presses "Connect".
  bool ClickConnect(const char* address = "127.0.0.1") {
    return backend.Type(*main, md::kAddress, address) && backend.Click(*main, md::kTcpButton);
  }

  // A TCP connection made and ended.
  void ConnectAndDisconnect() {
    const int accepted = converter.AcceptedTcpConnections();
    ASSERT_TRUE(ClickConnect());
    ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
    // Until the converter has taken the connection, it has none open that could end.
    ASSERT_TRUE(WaitFor([&] { return converter.AcceptedTcpConnections() > accepted; }));
    ASSERT_TRUE(backend.Click(*main, md::kTcpButton));
    ASSERT_TRUE(main->IsEnabled(md::kComButton));
    ASSERT_TRUE(WaitFor([&] { return converter.OpenTcpConnections() == 0; }));
  }

  // The converter served on a pseudo terminal too, and the COM port opened on it.
  void OpenTheComPort() {
    const std::string rtu = converter.StartRtu();
    ASSERT_FALSE(rtu.empty()) << converter.LastError();
    ASSERT_TRUE(backend.Type(*main, md::kComPort, rtu));
    ASSERT_TRUE(backend.Click(*main, md::kComButton));
    ASSERT_EQ(dlg->m_comOpen.load(), 1);
  }

  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return backend.WaitFor(done, timeout);
  }

  // The texts of the boxes shown so far.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& record : backend.Journal()) texts.push_back(record.request.text);
    return texts;
  }

  sim::Simulator converter;
  ui::HeadlessBackend backend;
  std::unique_ptr<CTolvaneDlg> dlg;
  ui::Window* main = nullptr;
};

// Fills every image of the live pages with a mark, so that a test sees which were cleared.
inline void MarkLiveImages(CTolvaneDlg& dlg) {
  dlg.m_analog.m_registerImage.Fill(0x55);
  dlg.m_alarm.m_statusImage.Fill(0x1111);
  dlg.m_alarm.m_alarmImage.Fill(0x2222);
  dlg.m_alarm.m_alarmPrev.Fill(0x3333);
}

template <typename Image>
bool AllEqual(const Image& image, typename Image::Array::value_type value) {
  for (const auto v : image.Snapshot()) {
    if (v != value) return false;
  }
  return true;
}

}  // namespace app_test
