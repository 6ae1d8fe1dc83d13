// "Download_Analog" of an analog log: the main dialog on the headless backend, connected to the
// simulated converter, and the time from the click until the page is unlocked again with
// "analog.csv" written.
// - The largest log a converter keeps (1440 records, every one of the 5760 blocks), over a clean
//   loopback line and over a line whose converter answers each block after 2 ms: a log whose
//   blocks all differ, and one whose values are a wave that comes back, so that a block may equal
//   one some hundred blocks before it (the reader then lets the line go quiet before it writes
//   the blocks from it on; once, at the end).
// - 200 records (802 blocks, all different) through a gateway that copies every reply right
//   behind it or 5 ms later: the time a block costs (counter ms_per_block).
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
std::vector<sim::AnalogLogEntry> AnalogLog(std::size_t count,
                                           int (*value)(std::size_t record, std::size_t k)) {
  std::vector<sim::AnalogLogEntry> records(count);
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

void DownloadAnalogLog(benchmark::State& state, std::size_t records,
                       int (*value)(std::size_t record, std::size_t k), sim::GatewayMode gateway) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "record_download_bench";
  std::filesystem::create_directories(folder);

  sim::Simulator converter;
  converter.Records().SetAnalog(AnalogLog(records, value));
  converter.SetGateway(gateway);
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
  double seconds = 0;
  for (auto _ : state) {
    const auto clicked = Clock::now();
    if (!backend.Click(page, dp::kDownloadAnalog) ||
        !backend.WaitFor([&] { return !download.DownloadRunning(); }, 600s)) {
      state.SkipWithError("the download did not end");
      break;
    }
    const double took = std::chrono::duration<double>(Clock::now() - clicked).count();
    state.SetIterationTime(took);
    seconds += took;
    fileBytes = std::filesystem::file_size(folder / "analog.csv");
  }
  // Every record's four blocks, and the end marker's block after them.
  const double blocks = static_cast<double>(4 * records + (records < kLargestLog ? 1 : 0));
  state.counters["ms_per_block"] =
      1000 * seconds / static_cast<double>(state.iterations()) / blocks;
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
  state.counters["boxes"] = static_cast<double>(backend.Journal().size());

  backend.RunOnLoop([&] { dlg.reset(); });
  converter.Stop();
  std::filesystem::remove_all(folder);
}

using Gateway = sim::GatewayMode;

void BM_LargestLogOfDistinctBlocks(benchmark::State& state) {
  DownloadAnalogLog(state, kLargestLog, Distinct, Gateway{});
}
void BM_LargestLogOfRecurringBlocks(benchmark::State& state) {
  DownloadAnalogLog(state, kLargestLog, Wave, Gateway{});
}
void BM_LargestLogOfDistinctBlocksAnsweredAfter2ms(benchmark::State& state) {
  DownloadAnalogLog(state, kLargestLog, Distinct, Gateway::AnsweringAfter(2ms));
}
void BM_LargestLogOfRecurringBlocksAnsweredAfter2ms(benchmark::State& state) {
  DownloadAnalogLog(state, kLargestLog, Wave, Gateway::AnsweringAfter(2ms));
}
void BM_EveryReplyCopiedRightBehind(benchmark::State& state) {
  DownloadAnalogLog(state, 200, Distinct, Gateway::Repeating(0ms));
}
void BM_EveryReplyCopied5msLate(benchmark::State& state) {
  DownloadAnalogLog(state, 200, Distinct, Gateway::Repeating(5ms));
}

BENCHMARK(BM_LargestLogOfDistinctBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_LargestLogOfRecurringBlocks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_LargestLogOfDistinctBlocksAnsweredAfter2ms)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_LargestLogOfRecurringBlocksAnsweredAfter2ms)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_EveryReplyCopiedRightBehind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_EveryReplyCopied5msLate)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
