// Reads 100 holding registers over loopback TCP from the simulated converter, with the tool's
// master and with libmodbus, against the same simulator in the same run, and prints the ratio of
// their times per transaction as the last line.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/modbus_master.h"
#include "comm/serial_handle.h"
#include "comm/tcp_link.h"
#include "sim/simulator.h"

namespace {

// Times reads of the same 100-register block from one simulator, once through the tool's master
// and once through libmodbus, each over its own connection and measured in wall-clock time. As
// runs finish, the reporter keeps each benchmark's real time per iteration, and main divides the
// master's time by libmodbus's. Converter() dereferences g_converter, so main must set it and
// start TCP before running any benchmark.
constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kStart = 101;  // the measurement block, 101..200
constexpr uint16_t kCount = 100;

// Owned by main() for the whole run.
sim::Simulator* g_converter = nullptr;

sim::Simulator& Converter() {
  return *g_converter;
}

void BM_Ours(benchmark::State& state) {
  std::atomic<uint8_t> linkMode{1};
  comm::SerialHandle noSerial;
  comm::TcpLink link(Converter().TcpPort());
  comm::ModbusMaster master(&linkMode, &link, &noSerial);
  if (link.Connect(false, kLoopback, {}) != 0) {
    state.SkipWithError("connect failed");
    return;
  }
  // Two bytes per register: 200 bytes for the 100 registers.
  std::vector<uint8_t> out(2u * kCount);
  for (auto _ : state) {
    // A nonzero return counts as failure; skipping and breaking ends the timed loop early.
    if (master.ReadHoldingRegisters(kStart, kCount, out.data()) != 0) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  link.Connect(true, kLoopback, {});
}

void BM_Libmodbus(benchmark::State& state) {
  const std::unique_ptr<modbus_t, void (*)(modbus_t*)> ctx(
      modbus_new_tcp("127.0.0.1", Converter().TcpPort()), modbus_free);
  if (!ctx || modbus_connect(ctx.get()) != 0) {
    state.SkipWithError("connect failed");
    return;
  }
  // Unit id 1 for every request.
  modbus_set_slave(ctx.get(), 1);
  std::vector<uint16_t> out(kCount);
  for (auto _ : state) {
    // The call returns the number of registers read, so anything other than kCount is a failure,
    // including a short read.
    if (modbus_read_registers(ctx.get(), kStart, kCount, out.data()) != kCount) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  modbus_close(ctx.get());
}

// Real time is used because most of each read is spent waiting on the socket, not on the CPU.
BENCHMARK(BM_Ours)->UseRealTime();
BENCHMARK(BM_Libmodbus)->UseRealTime();

// Keeps each benchmark's real time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Only errorless iteration runs are kept, keyed by function name, so a skipped benchmark
      // leaves no entry.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
        m_realTime[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  double Time(const std::string& name) const {
    const auto it = m_realTime.find(name);
    // A missing name gives 0.0, which main reports as n/a.
    return it == m_realTime.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> m_realTime;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  sim::Simulator converter;
  g_converter = &converter;
  // The code treats a zero port as failure.
  if (converter.StartTcp() == 0) {
    std::fprintf(stderr, "simulator: %s\n", converter.LastError().c_str());
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.Time("BM_Ours");
  const double theirs = reporter.Time("BM_Libmodbus");
  if (ours <= 0.0 || theirs <= 0.0) {
    std::printf("ratio ours/libmodbus: n/a\n");
    return 1;
  }
  // For example, 50 µs against 40 µs prints 1.250.
  std::printf("ratio ours/libmodbus: %.3f\n", ours / theirs);
  return 0;
}
