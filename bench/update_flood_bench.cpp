// The update page's log on the UI thread: the main dialog on the Qt backend (off screen where
// there is no display; under xvfb-run it draws into a real X server), its update tab shown and
// painted.
//
// BM_FloodedUpdatePage: the update server on 127.0.0.1 and fifteen peers that send garbage as
// fast as the server takes it.
// BM_JoinFloodedUpdatePage: the same server and one peer that connects and closes again about
// fifty times a second.
// Each round of both runs the UI thread's event loop for two seconds and reports the processor
// time that thread took as a share of one core ("ui_cpu"), the lines the log took per second
// ("lines_per_s"), the times the log's list was painted per second ("paints_per_s": it is
// really drawn, not only kept), and the process's resident memory at the end ("rss_mb").
// BM_UpdateLogLines: lines added to the log and shown, the time per line.
// Side by side in all: the log empty, and the log at its 5000-line cap, where every new line
// trims the oldest.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_dialog.h"
#include "platform/net/socket.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_window.h"
#include "res/main_dialog_template.h"
#include "res/update_page_template.h"
#include "update/client_socket.h"
#include "update/server_socket.h"
#include "update/update_log.h"
#include "update/update_page.h"

namespace {

namespace net = platform::net;
namespace up = res::update_page;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr int kUpdateTab = 5;
constexpr int kFlooders = 15;
constexpr auto kJoinGap = 20ms;  // about fifty joins a second
constexpr auto kRound = 2s;
constexpr char kOldLine[] = "an earlier line of the log";

// Lines of the log that the flood wrote (the others are the prefill's).
int FloodLines(const ui::Window& page) {
  const int count = page.ListBoxCount(up::kLog);
  int flood = 0;
  for (int i = 0; i < count; ++i) flood += page.ListBoxLine(up::kLog, i) == kOldLine ? 0 : 1;
  return flood;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ResidentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Runs the UI thread's event loop for `duration`.
void RunLoopFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(duration.count()), &loop, &QEventLoop::quit);
  loop.exec();
}

// Peers of the server run from a thread of their own (the UI thread accepts them) until the
// object goes; `run` counts what it wants to report.
class PeerThread {
 public:
  using Run = std::function<void(const std::atomic<bool>& stop, std::atomic<int>& count)>;
  explicit PeerThread(Run run) : m_thread([this, run = std::move(run)] { run(m_stop, m_count); }) {}
  ~PeerThread() {
    m_stop.store(true);
    m_thread.join();
  }
  int Count() const { return m_count.load(); }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_count{0};
  std::thread m_thread;
};

// Fifteen peers that join the server and then send garbage whenever their connections take it;
// counts the joined.
void Flood(std::uint16_t port, const std::atomic<bool>& stop, std::atomic<int>& joined) {
  std::vector<net::Socket> peers;
  std::vector<pollfd> fds;
  for (int i = 0; i < kFlooders; ++i) {
    net::Socket peer = net::Socket::CreateTcp();
    if (net::Connect(peer, kLoopback, port, 3000) != net::ConnectResult::Connected) return;
    fds.push_back({peer.Fd(), POLLOUT, 0});
    peers.push_back(std::move(peer));
    joined.fetch_add(1);
  }
  const std::vector<char> garbage(65536, 'x');
  while (!stop.load()) {
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    for (const pollfd& p : fds) {
      if ((p.revents & POLLOUT) != 0) net::Send(p.fd, garbage.data(), garbage.size());
    }
  }
}

// A peer that joins and closes again, kJoinGap apart; counts the joins.
void JoinFlood(std::uint16_t port, const std::atomic<bool>& stop, std::atomic<int>& joins) {
  auto next = Clock::now();
  while (!stop.load()) {
    net::Socket peer = net::Socket::CreateTcp();
    if (net::Connect(peer, kLoopback, port, 3000) == net::ConnectResult::Connected) {
      joins.fetch_add(1);
    }
    peer.Close();
    next += kJoinGap;
    std::this_thread::sleep_until(next);
  }
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) {
    if (widget != nullptr) widget->installEventFilter(this);
  }
  int Paints() const { return m_paints; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++m_paints;
    return QObject::eventFilter(watched, event);
  }

 private:
  int m_paints = 0;
};

// The main dialog on the update tab, shown.
class ShownPage {
 public:
  ShownPage() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    backend = std::make_unique<ui::QtBackend>();
    dlg = std::make_unique<CTolvaneDlg>(*backend, /*converterPort=*/1, /*updateServerPort=*/0);
    if (!dlg->OnInitDialog()) return;
    dlg->Wnd().ShowWindow(true);
    dlg->Wnd().TabSetSel(res::main_dialog::kTab, kUpdateTab);
    dlg->OnTcnSelchangeTab();
    page = &dlg->m_update.Wnd();
    auto* list = qobject_cast<QAbstractScrollArea*>(
        static_cast<ui::QtWindow*>(page)->ControlWidget(up::kLog));
    paints = std::make_unique<PaintCounter>(list != nullptr ? list->viewport() : nullptr);
    RunLoopFor(300ms);  // shown and painted once
  }
  ~ShownPage() {
    paints.reset();
    dlg.reset();
  }

  // The server as "3-Create Server" makes it, without its message box; null when it can't.
  std::shared_ptr<serverSocket> Listen() {
    g_clientSocket.Exchange(std::make_shared<CClientSocket>());
    auto server = std::make_shared<serverSocket>(*backend, &dlg->m_update, 0);
    g_serverSocket.Exchange(server);
    if (server->Listen(kLoopback) != net::kNoError) return nullptr;
    dlg->m_update.m_serverListening.store(1);
    return server;
  }

  std::unique_ptr<ui::QtBackend> backend;
  std::unique_ptr<CTolvaneDlg> dlg;
  ui::Window* page = nullptr;
  std::unique_ptr<PaintCounter> paints;
};

void Prefill(int lines) {
  g_updateLog.ResetContent();
  for (int i = 0; i < lines; ++i) g_updateLog.AddString(kOldLine);
  RunLoopFor(200ms);  // the widget has caught up
}

// Rounds of kRound with the page under a flood, and their figures.
void MeasureRounds(benchmark::State& state, ShownPage& shown, int prefill,
                   const std::function<int()>& joins = nullptr) {
  double cpuShare = 0;
  double linesPerSecond = 0;
  double paintsPerSecond = 0;
  double joinsPerSecond = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Prefill(prefill);
    const int linesBefore = FloodLines(*shown.page);
    const int paintsBefore = shown.paints->Paints();
    const int joinsBefore = joins ? joins() : 0;
    state.ResumeTiming();

    const double cpuBefore = ThreadCpuSeconds();
    const auto wallBefore = Clock::now();
    RunLoopFor(kRound);
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    state.SetIterationTime(wall);

    cpuShare += cpu / wall;
    linesPerSecond += (FloodLines(*shown.page) - linesBefore) / wall;
    paintsPerSecond += (shown.paints->Paints() - paintsBefore) / wall;
    if (joins) joinsPerSecond += (joins() - joinsBefore) / wall;
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["ui_cpu"] = cpuShare / rounds;
  state.counters["lines_per_s"] = linesPerSecond / rounds;
  state.counters["paints_per_s"] = paintsPerSecond / rounds;
  state.counters["rss_mb"] = ResidentMegabytes();
  if (joins) state.counters["joins_per_s"] = joinsPerSecond / rounds;
}

void BM_UpdateLogLines(benchmark::State& state) {
  constexpr int kLinesPerRound = 100;
  ShownPage shown;
  if (shown.page == nullptr) {
    state.SkipWithError("no main dialog");
    return;
  }
  int added = 0;
  for (auto _ : state) {
    if (added % 1000 == 0) {
      state.PauseTiming();
      Prefill(static_cast<int>(state.range(0)));
      state.ResumeTiming();
    }
    for (int i = 0; i < kLinesPerRound; ++i) g_updateLog.AddString("a new line of the log");
    QCoreApplication::processEvents();
    added += kLinesPerRound;
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRound);
}

BENCHMARK(BM_UpdateLogLines)
    ->Arg(0)
    ->Arg(UpdateLog::kMaxLines)
    ->ArgName("prefilled")
    ->Unit(benchmark::kMicrosecond);

// Rounds with the page shown, its server listening and `peers` at it from a thread of their own,
// once `joinedFirst` of them have joined; `reportJoins`: the peers count joins, reported a second.
void MeasureFlooded(benchmark::State& state,
                    void (*peers)(std::uint16_t, const std::atomic<bool>&, std::atomic<int>&),
                    int joinedFirst, bool reportJoins) {
  ShownPage shown;
  const auto server = shown.page != nullptr ? shown.Listen() : nullptr;
  if (!server) {
    state.SkipWithError("no main dialog or no update server");
    return;
  }
  const std::uint16_t port = server->Port();
  PeerThread flood([port, peers](const std::atomic<bool>& stop, std::atomic<int>& count) {
    peers(port, stop, count);
  });
  const auto joinBy = Clock::now() + 10s;
  while (server->OpenCount() < joinedFirst && Clock::now() < joinBy) RunLoopFor(50ms);
  if (flood.Count() < joinedFirst || server->OpenCount() < joinedFirst) {
    state.SkipWithError("the peers did not join");
    return;
  }
  std::function<int()> joins;
  if (reportJoins) joins = [&] { return flood.Count(); };
  MeasureRounds(state, shown, static_cast<int>(state.range(0)), joins);
}

// Both floods: the log empty and at its cap, three rounds each.
void FloodRounds(benchmark::internal::Benchmark* b) {
  b->Arg(0)
      ->Arg(UpdateLog::kMaxLines)
      ->ArgName("prefilled")
      ->UseManualTime()
      ->Unit(benchmark::kSecond)
      ->Iterations(3);
}

void BM_FloodedUpdatePage(benchmark::State& state) {
  MeasureFlooded(state, Flood, kFlooders, false);
}
BENCHMARK(BM_FloodedUpdatePage)->Apply(FloodRounds);

void BM_JoinFloodedUpdatePage(benchmark::State& state) {
  MeasureFlooded(state, JoinFlood, 0, true);
}
BENCHMARK(BM_JoinFloodedUpdatePage)->Apply(FloodRounds);

}  // namespace

BENCHMARK_MAIN();
