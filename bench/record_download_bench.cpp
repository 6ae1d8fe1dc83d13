// "Download_Analog" of the largest analog log a converter keeps (1440 records, every one of the
// 5760 blocks) over a clean loopback line: the main dialog on the headless backend, connected to
// the simulated converter, and the time from the click until the page is unlocked again with
// "analog.csv" written.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "platform/ui/headless/headless_backend.h"
#include "records/download_page.h"
#include "res/download_page_template.h"
#include "res/main_dialog_template.h"
#include "sim/simulator.h"

namespace {

namespace md = res::main_dialog;
namespace dp = res::download_page;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRecordTab = 4;
constexpr std::size_t kLargestLog = 1440;

// Records as a converter logs them: each at its own time, with values that change from one
// record to the next.
std::vector<sim::AnalogLogEntry> LargestAnalogLog() {
  std::vector<sim::AnalogLogEntry> records(kLargestLog);
  for (std::size_t r = 0; r < records.size(); ++r) {
    sim::AnalogLogEntry& e = records[r];
    e.time = {24,
              static_cast<std::uint8_t>(1 + r / 600),
              static_cast<std::uint8_t>(1 + r / 24 % 25),
              static_cast<std::uint8_t>(r % 24),
              static_cast<std::uint8_t>(r % 60),
              0};
    for (std::size_t k = 0; k < e.values.size(); ++k) {
      e.values[k] = static_cast<std::int16_t>(static_cast<int>((k * 37 + r * 11) % 2001) - 1000);
    }
  }
  return records;
}

void BM_DownloadLargestAnalogLog(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "record_download_bench";
  std::filesystem::create_directories(folder);

  sim::Simulator converter;
  converter.Records().SetAnalog(LargestAnalogLog());
  const std::uint16_t port = converter.StartTcp();
  ui::HeadlessBackend backend;
  std::unique_ptr<CTolvaneDlg> dlg;
  backend.RunOnLoop([&] {
    dlg = std::make_unique<CTolvaneDlg>(backend, port);
    dlg->OnInitDialog();
  });
  ui::Window& main = dlg->Wnd();
  Download& download = dlg->m_download;
  ui::Window& page = download.Wnd();
  if (port == 0 || !backend.Type(main, md::kAddress, "127.0.0.1") ||
      !backend.Click(main, md::kTcpButton) || !backend.Select(main, md::kTab, kRecordTab)) {
    state.SkipWithError("not connected");
  }
  download.SetLogFolder(folder.string() + "/");

  std::uintmax_t fileBytes = 0;
  for (auto _ : state) {
    const auto clicked = Clock::now();
    if (!backend.Click(page, dp::kDownloadAnalog) ||
        !backend.WaitFor([&] { return !download.DownloadRunning(); }, 120s)) {
      state.SkipWithError("the download did not end");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - clicked).count());
    fileBytes = std::filesystem::file_size(folder / "analog.csv");
  }
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.counters["boxes"] = static_cast<double>(backend.Journal().size());

  backend.RunOnLoop([&] { dlg.reset(); });
  converter.Stop();
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_DownloadLargestAnalogLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
