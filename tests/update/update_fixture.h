#pragma once

// The main dialog on the update page's tab, with the update server on a free port of 127.0.0.1
// and simulated converters on another, and helpers that act as the engineer would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/main_dialog_fixture.h"
#include "res/update_page_template.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "update/server_socket.h"
#include "update/update_page.h"

namespace update_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace up = res::update_page;

inline constexpr int kUpdateTab = 5;
inline constexpr char kPassword[] = "UPK305172";
inline constexpr char kSuccess[] = "Binary file sent successful!";
inline constexpr char kListEmptied[] = "Client Socket Closed。";

// An image of `size` bytes that no shift or cut leaves unchanged.
inline std::string Image(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

inline sim::Bytes AsBytes(const std::string& text) {
  return sim::Bytes(text.begin(), text.end());
}

class UpdateTest : public app_test::MainDialogTest {
 protected:
  // The dialog with the converters' Modbus port `converterPort` and the update server on
  // `serverPort` (0: any free one), on the update tab.
  void OpenOnTheTab(std::uint16_t converterPort, std::uint16_t serverPort = 0) {
    backend.RunOnLoop([&] {
      dlg = std::make_unique<CTolvaneDlg>(backend, converterPort, serverPort);
      dlg->OnInitDialog();
    });
    main = &dlg->Wnd();
    ASSERT_TRUE(backend.Select(*main, md::kTab, kUpdateTab));
    page = &dlg->m_update.Wnd();
  }

  // `converter` on 127.0.0.1 and `others` on 127.0.0.2, .3 and on, all at one port, as the
  // page's rows hold addresses only. The port is found free on 127.0.0.1 only, and another socket
  // may hold it on one of the other addresses: then all start again on another port.
  void StartConverters(const std::vector<sim::Simulator*>& others) {
    constexpr int kAttempts = 20;
    std::string failure;
    bool started = false;
    for (int attempt = 0; attempt < kAttempts && !started; ++attempt) {
      converter.Stop();
      for (sim::Simulator* other : others) other->Stop();
      port = converter.StartTcp();
      started = port != 0;
      if (!started) failure = converter.LastError();
      for (std::size_t i = 0; i < others.size() && started; ++i) {
        started = others[i]->StartTcp(port, "127.0.0." + std::to_string(i + 2)) != 0;
        if (!started) failure = others[i]->LastError();
      }
    }
    ASSERT_TRUE(started) << failure;
  }

  // The converters of StartConverters, and the dialog for them.
  void OpenWithConverterOnTheTab(const std::vector<sim::Simulator*>& others = {}) {
    ASSERT_NO_FATAL_FAILURE(StartConverters(others));
    OpenOnTheTab(port);
  }

  Update& Page() { return dlg->m_update; }

  // Types an address into device row `row` (0 to 9) and confirms it with Enter.
  bool ConfirmRow(int row, const char* address) {
    return backend.Type(*page, up::kDeviceIp[row], address) &&
           backend.PressKey(*page, up::kDeviceIp[row], ui::Key::Enter);
  }
  // ... and checks its box.
  bool SelectRow(int row, const char* address) {
    return ConfirmRow(row, address) && backend.Click(*page, up::kDeviceBox[row]);
  }

  // "3-Create Server" at 127.0.0.1; the given converters join on its port.
  bool CreateServer(std::initializer_list<sim::Simulator*> converters = {}) {
    if (!backend.Type(*page, up::kServerIp, "127.0.0.1") ||
        !backend.Click(*page, up::kCreateServer)) {
      return false;
    }
    const auto server = g_serverSocket.Get();
    if (!server || server->Port() == 0) return false;
    for (sim::Simulator* c : converters) c->Update().SetServerPort(server->Port());
    return true;
  }

  std::uint16_t ServerPort() const {
    const auto server = g_serverSocket.Get();
    return server ? server->Port() : 0;
  }

  // The password, "5-Send password", and the pass to its end.
  bool RunHandshake(std::chrono::milliseconds timeout = 15s) {
    return backend.Type(*page, up::kPassword, kPassword) &&
           backend.Click(*page, up::kSendPassword) &&
           WaitFor([&] { return Page().m_upgradeRunning.load() == 0; }, timeout);
  }

  // Converters selected in rows 1, 2 ... at `addresses`, the server made, the handshake run and
  // every converter joined, its join logged.
  void HandshakeWith(std::initializer_list<const char*> addresses,
                     std::initializer_list<sim::Simulator*> converters) {
    int row = 0;
    for (const char* address : addresses) ASSERT_TRUE(SelectRow(row++, address));
    ASSERT_TRUE(CreateServer(converters));
    const int joinLines = JoinLines();
    ASSERT_TRUE(RunHandshake());
    const int joining = static_cast<int>(converters.size());
    ASSERT_TRUE(WaitFor([&] { return Joined() == joining && JoinLines() == joinLines + joining; }));
  }

  // Connections the server holds in its list.
  int Joined() const {
    const auto server = g_serverSocket.Get();
    return server ? static_cast<int>(server->Connections().size()) : 0;
  }

  // The image file `name` in the test's own folder, chosen in the file dialog.
  std::string ChooseImage(const std::string& name, const std::string& content) {
    const std::string path = folder.File(name);
    EXPECT_TRUE(test::WriteFile(path, content));
    backend.QueueFileAnswer(path);
    EXPECT_TRUE(backend.Click(*page, up::kChooseFirmware));
    return path;
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    const int count = page->ListBoxCount(up::kLog);
    for (int i = 0; i < count; ++i) lines.push_back(page->ListBoxLine(up::kLog, i));
    return lines;
  }
  // The log's join lines: a join is listed a moment before its line is added.
  int JoinLines() const {
    const auto lines = Log();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.size() >= 4 && l.compare(l.size() - 4, 4, "join") == 0;
    }));
  }
  int CountInLog(const std::string& line) const {
    const auto lines = Log();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  bool WaitForLog(const std::string& line, std::chrono::milliseconds timeout = 5s) {
    return WaitFor([&] { return CountInLog(line) > 0; }, timeout);
  }

  sim::Simulator second;
  std::uint16_t port = 0;
  ui::Window* page = nullptr;
  test::TempDir folder;
};

}  // namespace update_test
