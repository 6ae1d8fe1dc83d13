// Record downloads, each figure a ratio or a cost a block measured in one run:
// - The page: "Download_Analog" of the largest analog log (1440 records, 5760 blocks) on the
//   headless main dialog against the simulated converter, from the click until the page is
//   unlocked with "analog.csv" written: blocks that all differ, and an idle converter's.
// - A clean line: the reader against a plain loop of one request a block (send, receive, check,
//   parse), the least any reader can cost; and an idle log against a distinct one.
// - Gateways over real loopback sockets (sim::GatewayProxy), with and without Nagle's rule on
//   their side: every reply copied 5 ms late on a timer of its own, and copied 60 ms late with
//   the next request taken only after the copy: the time a block costs (ms_per_block).
// - The whole idle range through a gateway that resets the connection after every 1000 replies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_dialog.h"
#include "comm/tcp_link.h"
#include "platform/ui/headless/headless_backend.h"
#include "records/download_page.h"
#include "records/lines/block_reader_fixture.h"
#include "res/download_page_template.h"
#include "res/main_dialog_template.h"
#include "sim/simulator.h"

namespace {

namespace md = res::main_dialog;
namespace dp = res::download_page;
using records_test::Log;
using Clock = std::chrono::steady_clock;
using Copies = sim::GatewayBehaviour::Copies;
using namespace std::chrono_literals;

constexpr int kRecordTab = 4;
constexpr int kLargestLog = 1440;
constexpr std::uint32_t kLoopback = 0x7F000001;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Blocks an analog read of `records` records asks for: their four blocks and the end marker's.
double AnalogBlocks(int records) {
  return 4.0 * records + (records < kLargestLog ? 1 : 0);
}

void PageDownload(benchmark::State& state, Log log) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "record_download_bench";
  std::filesystem::create_directories(folder);
  sim::Simulator converter;
  records_test::Fill(converter.Records(), log, kLargestLog);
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
  for (auto _ : state) {
    const auto clicked = Clock::now();
    if (!backend.Click(page, dp::kDownloadAnalog) ||
        !backend.WaitFor([&] { return !download.DownloadRunning(); }, 600s)) {
      state.SkipWithError("the download did not end");
      break;
    }
    state.SetIterationTime(Seconds(Clock::now() - clicked));
  }
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(folder / "analog.csv"));
  state.counters["boxes"] = static_cast<double>(backend.Journal().size());
  backend.RunOnLoop([&] { dlg.reset(); });
  converter.Stop();
  std::filesystem::remove_all(folder);
}

void BM_PageDownloadOfTheLargestDistinctLog(benchmark::State& state) {
  PageDownload(state, Log::Distinct);
}
void BM_PageDownloadOfTheLargestIdleLog(benchmark::State& state) {
  PageDownload(state, Log::Idle);
}

// The least a download costs: one request a block, each reply checked and parsed.
Clock::duration PlainLoop(std::uint16_t port) {
  comm::TcpLink link(port);
  link.Connect(false, kLoopback, {});
  records::RecordBlockParser parser(records::RecordKind::Analog, true);
  std::string text;
  const auto start = Clock::now();
  for (std::uint16_t index = 11001; index <= 16760; ++index) {
    const records::BlockRequest request =
        records::RecordBlockRead(records::RecordKind::Analog, index);
    records::ReplyBytes reply{};
    link.Send(request.data(), static_cast<int>(request.size()));
    if (link.Receive(reply.data(), static_cast<int>(reply.size())) != 209 ||
        !records::IsValidBlockReply(reply, records::RecordKind::Analog, true)) {
      break;
    }
    const records::RecordBlockParser::Output out = parser.Parse(index, reply);
    text += out.text;
    if (out.end) break;
  }
  return Clock::now() - start;
}

// The reader on a clean line: a distinct log against the plain loop, and an idle log against the
// distinct one, each pair measured turn about.
void BM_CleanLineRatios(benchmark::State& state) {
  sim::Simulator distinct;
  sim::Simulator idle;
  records_test::Fill(distinct.Records(), Log::Distinct, kLargestLog);
  records_test::Fill(idle.Records(), Log::Idle, kLargestLog);
  const std::uint16_t distinctPort = distinct.StartTcp();
  const std::uint16_t idlePort = idle.StartTcp();
  double plain = 0;
  double readerDistinct = 0;
  double readerIdle = 0;
  bool whole = true;
  const std::string expectedDistinct =
      records_test::ExpectedText(distinct.Records(), records::RecordKind::Analog);
  const std::string expectedIdle =
      records_test::ExpectedText(idle.Records(), records::RecordKind::Analog);
  for (auto _ : state) {
    plain += Seconds(PlainLoop(distinctPort));
    const records_test::ReadOutcome d =
        records_test::ReadOver(distinctPort, records::RecordKind::Analog);
    const records_test::ReadOutcome i =
        records_test::ReadOver(idlePort, records::RecordKind::Analog);
    whole =
        whole && records_test::Whole(d, expectedDistinct) && records_test::Whole(i, expectedIdle);
    readerDistinct += Seconds(d.took);
    readerIdle += Seconds(i.took);
    state.SetIterationTime(Seconds(d.took));
  }
  if (!whole) state.SkipWithError("a download was not whole");
  state.counters["reader_over_plain_loop"] = readerDistinct / plain;
  state.counters["idle_over_distinct"] = readerIdle / readerDistinct;
  state.counters["distinct_ms"] = 1000 * readerDistinct / static_cast<double>(state.iterations());
}

// Reads of `records` records of `log` through a gateway: the time a block costs.
void ThroughGateway(benchmark::State& state, sim::GatewayBehaviour behaviour, Log log,
                    int records) {
  sim::Simulator converter;
  records_test::Fill(converter.Records(), log, records);
  sim::GatewayProxy proxy(converter.StartTcp(), behaviour);
  std::string error;
  const std::uint16_t port = proxy.Start(0, error);
  const records::RecordKind kind = records_test::KindOf(log);
  const std::string expected = records_test::ExpectedText(converter.Records(), kind);
  double seconds = 0;
  for (auto _ : state) {
    const records_test::ReadOutcome outcome = records_test::ReadOver(port, kind);
    if (!records_test::Whole(outcome, expected)) {
      state.SkipWithError(("not whole: " + records_test::Unsound(outcome, expected)).c_str());
      break;
    }
    seconds += Seconds(outcome.took);
    state.SetIterationTime(Seconds(outcome.took));
  }
  state.counters["ms_per_block"] =
      1000 * seconds / static_cast<double>(state.iterations()) / AnalogBlocks(records);
  state.counters["replies"] = static_cast<double>(proxy.Replies());
  proxy.Stop();
}

sim::GatewayBehaviour Copying(Copies copies, std::chrono::milliseconds late, bool nagle) {
  sim::GatewayBehaviour b;
  b.copies = copies;
  b.late = late;
  b.nagle = nagle;
  return b;
}

void BM_Copied5msLate(benchmark::State& state) {
  const Log log = state.range(0) != 0 ? Log::Idle : Log::Distinct;
  ThroughGateway(state, Copying(Copies::Late, 5ms, state.range(1) != 0), log, 100);
}
void BM_Copied60msLateHoldingTheNextRequest(benchmark::State& state) {
  const Log log = state.range(0) != 0 ? Log::Idle : Log::Distinct;
  ThroughGateway(state, Copying(Copies::LateHoldingNext, 60ms, state.range(1) != 0), log, 10);
}

void BM_TheIdleRangeResetEvery1000Replies(benchmark::State& state) {
  sim::GatewayBehaviour resets;
  resets.resetEvery = 1000;
  ThroughGateway(state, resets, Log::Idle, kLargestLog);
}

BENCHMARK(BM_PageDownloadOfTheLargestDistinctLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_PageDownloadOfTheLargestIdleLog)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);
BENCHMARK(BM_CleanLineRatios)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
// Arguments: idle (1) or distinct (0) log; Nagle's rule on at the gateway (1) or off (0).
BENCHMARK(BM_Copied5msLate)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_Copied60msLateHoldingTheNextRequest)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_TheIdleRangeResetEvery1000Replies)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
