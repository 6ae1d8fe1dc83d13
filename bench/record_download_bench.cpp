// "Download_Analog" of the largest analog log a converter keeps (1440 records, every one of the
// 5760 blocks) over a clean loopback line: the main dialog on the headless backend, connected to
// the simulated converter, and the time from the click until the page is unlocked again with
// "analog.csv" written. Two logs: one whose blocks all differ, and one whose values are a wave
// that comes back, so that a block may equal one some hundred blocks before it (the reader must
// then wait for the line to go quiet before it writes it).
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

// A slow wave: the values of a block come back 127 records later, 200 values on.
int Wave(std::size_t record, std::size_t k) {
  return static_cast<int>((k * 37 + record * 11) % 2001) - 1000;
}

// No block equal to another.
int Distinct(std::size_t record, std::size_t k) {
  return static_cast<int>(k * 64 + record);
}

// Records as a converter logs them: each at its own time, with values that change from one
// record to the next.
std::vector<sim::AnalogLogEntry> LargestAnalogLog(int (*value)(std::size_t record, std::size_t k)) {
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
      e.values[k] = static_cast<std::int16_t>(value(r, k));
    }
  }
  return records;
}

void DownloadLargestAnalogLog(benchmark::State& state,
                              int (*value)(std::size_t record, std::size_t k)) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "record_download_bench";
  std::filesystem::create_directories(folder);

  sim::Simulator converter;
  converter.Records().SetAnalog(LargestAnalogLog(value));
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

void BM_DownloadLargestAnalogLog(benchmark::State& state) {
  DownloadLargestAnalogLog(state, Wave);
}

void BM_DownloadLargestAnalogLogOfDistinctBlocks(benchmark::State& state) {
  DownloadLargestAnalogLog(state, Distinct);
}

BENCHMARK(BM_DownloadLargestAnalogLogOfDistinctBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_DownloadLargestAnalogLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
