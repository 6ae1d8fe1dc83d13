// "6-Update Now" to the first byte of the image at a joined converter: the main dialog on the
// headless backend with its update server on 127.0.0.1, a converter joining it from boot, and
// the time from the click until the image's first byte can be read at the converter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "platform/net/socket.h"
#include "platform/ui/headless/headless_backend.h"
#include "res/main_dialog_template.h"
#include "res/update_page_template.h"
#include "update/server_socket.h"
#include "update/update_page.h"

namespace {

namespace net = platform::net;
namespace up = res::update_page;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kUpdateTab = 5;
constexpr std::size_t kImageBytes = 4096;

// One converter joined from boot: it takes every image whole.
bool ReadImage(int fd) {
  std::vector<char> image(kImageBytes);
  std::size_t got = 0;
  while (got < image.size() && net::WaitReadable(fd, 5000) == 1) {
    const long n = net::Receive(fd, image.data() + got, image.size() - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return got == image.size();
}

void BM_UpdateNowToFirstByte(benchmark::State& state) {
  const std::filesystem::path image =
      std::filesystem::temp_directory_path() / "update_start_bench_image.bin";
  std::ofstream(image, std::ios::binary) << std::string(kImageBytes, 'x');

  ui::HeadlessBackend backend;
  std::unique_ptr<CTolvaneDlg> dlg;
  backend.RunOnLoop([&] {
    dlg = std::make_unique<CTolvaneDlg>(backend, /*converterPort=*/1, /*updateServerPort=*/0);
    dlg->OnInitDialog();
  });
  Update& update = dlg->m_update;
  ui::Window& page = update.Wnd();
  const auto server = [] { return g_serverSocket.Get(); };
  if (!backend.Select(dlg->Wnd(), res::main_dialog::kTab, kUpdateTab) ||
      !backend.Type(page, up::kServerIp, "127.0.0.1") || !backend.Click(page, up::kCreateServer) ||
      !server() || server()->Port() == 0) {
    state.SkipWithError("no update server");
  }

  for (auto _ : state) {
    if (!server()) break;
    net::Socket converter = net::Socket::CreateTcp();
    if (net::Connect(converter, kLoopback, server()->Port(), 3000) !=
            net::ConnectResult::Connected ||
        !backend.WaitFor([&] { return update.m_joinState.load() == 1; }, 5s)) {
      state.SkipWithError("the converter did not join");
      break;
    }
    // The image, accepted unchecked for a converter upgraded from boot.
    backend.RunOnLoop([&] { page.Enable(up::kChooseFirmware); });
    backend.QueueFileAnswer(image.string());
    if (!backend.Click(page, up::kChooseFirmware) || !page.IsEnabled(up::kUpdateNow)) {
      state.SkipWithError("the image was not accepted");
      break;
    }

    const auto clicked = Clock::now();
    backend.Click(page, up::kUpdateNow);
    const bool arrived = net::WaitReadable(converter.Fd(), 5000) == 1;
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - clicked).count());
    if (!arrived || !ReadImage(converter.Fd())) {
      state.SkipWithError("no image");
      break;
    }
    // The transfer at its end and the converter gone before the next round.
    converter.Close();
    if (!backend.WaitFor(
            [&] { return update.m_sendRequested.load() == 0 && server()->OpenCount() == 0; }, 5s)) {
      state.SkipWithError("the transfer did not end");
      break;
    }
  }

  backend.RunOnLoop([&] { dlg.reset(); });
  std::filesystem::remove(image);
}

BENCHMARK(BM_UpdateNowToFirstByte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
