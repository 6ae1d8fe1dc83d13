// pcs-sim: the simulated converter as a program, so that the tool can be tried without one.

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/gateway_proxy.h"
#include "sim/simulator.h"

namespace {

// Printed by --help; ParseArgs below parses these options.
constexpr const char* kUsage =
    "Usage: pcs-sim [options]\n"
    "A simulated battery power converter: a Modbus slave (unit / address 1) serving read\n"
    "holding registers (3), write single register (6) and write multiple registers (16),\n"
    "and its record logs: the block read (7) and the record stream (a write into 2701).\n"
    "\n"
    "  --port N           Modbus TCP on port N (0: any free port); 127.0.0.1 unless --bind\n"
    "  --bind ADDR        listen on the IPv4 address ADDR (e.g. 0.0.0.0)\n"
    "  --rtu              Modbus RTU on a new pseudo-terminal; its path is printed\n"
    "  --serial PATH      Modbus RTU on an existing tty (a serial port, one end of a pty pair)\n"
    "  --baud B           baud rate of --serial (default 19200)\n"
    "  --non-remote       refuse writes with exception 0xF0, as a converter in local mode\n"
    "  --trickle MS       send every reply one byte at a time, MS milliseconds before each\n"
    "  --repeat MS        send every reply twice, as a gateway that repeats: the copy MS\n"
    "                     milliseconds after the reply (0: right behind it)\n"
    "  --rtu-noise N      put N bytes of line noise (1-4096) before every RTU reply\n"
    "  --records N        hold N analog records (1-1440) and N fault records (at most 250),\n"
    "                     each with values of its own, in place of the few default ones\n"
    "  --idle             with --records: analog values that stand still (all 0), as an idle\n"
    "                     converter logs them; only the record times differ\n"
    "  --fault-data-id N  answer the fault log's data blocks with transaction id N\n"
    "  --gateway MODE     serve --port through a gateway over real sockets (the simulator\n"
    "                     itself on a free port behind it) that copies every reply: 'none',\n"
    "                     'behind' (right behind it), 'late' (--gateway-late MS after it, on\n"
    "                     a timer of its own), 'holding' (MS after it, the next request taken\n"
    "                     only then) or 'random' (after a random delay up to MS)\n"
    "  --gateway-late MS  the copies' delay (default 5)\n"
    "  --gateway-no-nagle the gateway sends at once (TCP_NODELAY); else Nagle's rule is on\n"
    "  --gateway-reset-every N   the gateway resets the connection after every N replies\n"
    "  --gateway-odd-every N     an odd frame (one data byte changed) before every Nth block\n"
    "                            reply; with --gateway-odd-relabelled, the reply under id 00 63\n"
    "  --gateway-noise-every N   a few bytes of noise before every Nth reply\n"
    "  --set REG=VALUE    give a register a value (defines it); repeatable; REG and VALUE in\n"
    "                     decimal or 0x hex, VALUE also negative (16-bit two's complement)\n"
    "  --help             this text\n"
    "\n"
    "At least one of --port, --rtu and --serial. Runs until SIGINT or SIGTERM.\n";

// Decimal or 0x hex, with an optional minus sign; no locale involved.
bool ParseNumber(std::string_view text, long long& out) {
  bool negative = false;
  // The sign is stripped before the base prefix, so "-0x10" parses as -16.
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  // size > 2 needs a digit after the prefix, so "0x" alone stays base 10 and then fails at the
  // "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Empty text, a value out of long long range or trailing characters all fail.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  out = negative ? -value : value;
  return true;
}

struct Options {
  bool tcp = false;
  // long long, so an out-of-range value is caught by ParseArgs before it is narrowed to 16 bits.
  long long port = 0;
  std::string bind = "127.0.0.1";
  bool rtu = false;
  std::string serial;
  long long baud = 19200;
  bool nonRemote = false;
  long long trickleMs = 0;
  long long repeatMs = -1;  // -1: no repeat
  long long rtuNoise = 0;
  long long records = 0;       // 0: the default records
  long long faultDataId = -1;  // -1: the request's
  bool idle = false;
  bool gateway = false;
  // Only copies and late are set here: no copies and 5 ms, the --gateway-late default; the rest
  // keeps GatewayBehaviour's defaults.
  sim::GatewayBehaviour behaviour{sim::GatewayBehaviour::Copies::None,
                                  std::chrono::milliseconds(5)};
  // --set pairs in command-line order; main applies them in that order, so a later pair for the
  // same register wins.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> sets;
};

// Records whose values change from one record to the next (or, `idle`, stand still at 0), each at
// a time of its own.
void FillRecords(sim::RecordStore& store, long long count, bool idle) {
  std::vector<sim::AnalogLogEntry> analog(static_cast<std::size_t>(count));
  for (std::size_t r = 0; r < analog.size(); ++r) {
    // The first two time fields are fixed; the third advances every 1440 records, the fourth every
    // 60, the fifth each record, so r = 61 gives 1, 1, 1 in them.
    analog[r].time = {24,
                      6,
                      static_cast<std::uint8_t>(1 + r / 1440 % 28),
                      static_cast<std::uint8_t>(r / 60 % 24),
                      static_cast<std::uint8_t>(r % 60),
                      0};
    for (std::size_t k = 0; k < analog[r].values.size(); ++k) {
      // Non-idle values step by 64 between neighbouring k and by 1 between records: record 2,
      // value 3 is 194.
      analog[r].values[k] = idle ? 0 : static_cast<std::int16_t>(k * 64 + r);
    }
  }
  store.SetAnalog(std::move(analog));
  // At most 250 fault records, however many analog ones there are.
  std::vector<sim::FaultWaveEntry> faults(static_cast<std::size_t>(std::min(count, 250LL)));
  for (std::size_t r = 0; r < faults.size(); ++r) {
    // Codes cycle through 1 to 200, so records 0 and 200 share code 1.
    faults[r].code = static_cast<std::uint8_t>(1 + r % 200);
    faults[r].time = {
        24, 6, 15, static_cast<std::uint8_t>(r / 60 % 24), static_cast<std::uint8_t>(r % 60), 7};
    for (std::size_t k = 0; k < faults[r].samples.size(); ++k) {
      // Samples step by 251 between neighbouring k and by 1 between records: record 1, sample 2 is
      // 503.
      faults[r].samples[k] = static_cast<std::int16_t>(k * 251 + r);
    }
  }
  store.SetFaults(std::move(faults));
}

// Prints the message and a hint to stderr; the return of 2 becomes main's exit code for a usage
// error.
int Fail(const std::string& message) {
  std::cerr << "pcs-sim: " << message << "\n"
            << "Try 'pcs-sim --help'.\n";
  return 2;
}

// Returns -1 when the program goes on, else its exit code.
int ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument and advances i past it, or gives nullptr at the end of argv.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      // --help ends parsing at once with exit code 0, whatever follows it.
      return 0;
    } else if (arg == "--port") {
      const char* v = value();
      if (!v || !ParseNumber(v, o.port) || o.port < 0 || o.port > 65535) {
        return Fail("--port needs a port number 0-65535");
      }
      // Only --port turns TCP on; --bind alone changes nothing that is served.
      o.tcp = true;
    } else if (arg == "--bind") {
      const char* v = value();
      if (!v) return Fail("--bind needs an address");
      o.bind = v;
    } else if (arg == "--rtu") {
      o.rtu = true;
    } else if (arg == "--serial") {
      const char* v = value();
      if (!v) return Fail("--serial needs a path");
      o.serial = v;
    } else if (arg == "--baud") {
      const char* v = value();
      if (!v || !ParseNumber(v, o.baud)) return Fail("--baud needs a number");
    } else if (arg == "--non-remote") {
      o.nonRemote = true;
    } else if (arg == "--trickle") {
      const char* v = value();
      if (!v || !ParseNumber(v, o.trickleMs) || o.trickleMs < 1 || o.trickleMs > 60000) {
        return Fail("--trickle needs milliseconds 1-60000");
      }
    } else if (arg == "--repeat") {
      const char* v = value();
      // 0 is allowed and means the copy right behind the reply.
      if (!v || !ParseNumber(v, o.repeatMs) || o.repeatMs < 0 || o.repeatMs > 60000) {
        return Fail("--repeat needs milliseconds 0-60000");
      }
    } else if (arg == "--rtu-noise") {
      const char* v = value();
      // 4096 bytes take 4.3 s on a line at 9600 baud: still within a receive's bound.
      if (!v || !ParseNumber(v, o.rtuNoise) || o.rtuNoise < 1 || o.rtuNoise > 4096) {
        return Fail("--rtu-noise needs a number of bytes 1-4096");
      }
    } else if (arg == "--records") {
      const char* v = value();
      // The same 1-1440 bound as the analog records; FillRecords caps the fault records at 250 on
      // its own.
      if (!v || !ParseNumber(v, o.records) || o.records < 1 || o.records > 1440) {
        return Fail("--records needs a number of records 1-1440");
      }
    } else if (arg == "--fault-data-id") {
      const char* v = value();
      if (!v || !ParseNumber(v, o.faultDataId) || o.faultDataId < 0 || o.faultDataId > 65535) {
        return Fail("--fault-data-id needs a transaction id 0-65535");
      }
    } else if (arg == "--idle") {
      o.idle = true;
    } else if (arg == "--gateway") {
      using C = sim::GatewayBehaviour::Copies;
      const char* text = value();
      // A missing mode becomes an empty string, which matches no mode and so fails.
      const std::string_view v = text != nullptr ? text : "";
      const std::pair<std::string_view, C> modes[] = {{"none", C::None},
                                                      {"behind", C::RightBehind},
                                                      {"late", C::Late},
                                                      {"holding", C::LateHoldingNext},
                                                      {"random", C::RandomLate}};
      const auto mode = std::find_if(std::begin(modes), std::end(modes),
                                     [&](const auto& m) { return m.first == v; });
      if (mode == std::end(modes)) {
        return Fail("--gateway needs none, behind, late, holding or random");
      }
      o.behaviour.copies = mode->second;
      o.gateway = true;
    } else if (arg == "--gateway-late" || arg == "--gateway-reset-every" ||
               arg == "--gateway-odd-every" || arg == "--gateway-noise-every") {
      const char* v = value();
      long long n = 0;
      // One range for all four options; 0 turns that behaviour off, and for --gateway-late means
      // no delay.
      if (!v || !ParseNumber(v, n) || n < 0 || n > 60000) {
        return Fail(std::string(arg) + " needs a number 0-60000");
      }
      if (arg == "--gateway-late") o.behaviour.late = std::chrono::milliseconds(n);
      if (arg == "--gateway-reset-every") o.behaviour.resetEvery = static_cast<int>(n);
      if (arg == "--gateway-odd-every") o.behaviour.oddEvery = static_cast<int>(n);
      if (arg == "--gateway-noise-every") o.behaviour.noiseEvery = static_cast<int>(n);
      // Any gateway option turns the gateway on, even without --gateway, which then leaves copies
      // at None.
      o.gateway = true;
    } else if (arg == "--gateway-no-nagle") {
      o.behaviour.nagle = false;
      o.gateway = true;
    } else if (arg == "--gateway-odd-relabelled") {
      o.behaviour.oddRelabelled = true;
      o.gateway = true;
    } else if (arg == "--set") {
      const char* v = value();
      const std::string_view text = v ? v : "";
      const auto eq = text.find('=');
      long long reg = 0;
      long long val = 0;
      if (eq == std::string_view::npos || !ParseNumber(text.substr(0, eq), reg) ||
          !ParseNumber(text.substr(eq + 1), val) || reg < 0 || reg > 65535 || val < -32768 ||
          val > 65535) {
        return Fail("--set needs REG=VALUE with REG 0-65535 and VALUE -32768-65535");
      }
      o.sets.emplace_back(static_cast<std::uint16_t>(reg), static_cast<std::uint16_t>(val));
    } else {
      return Fail("unknown option '" + std::string(arg) + "'");
    }
  }
  // These checks run after the loop and see every option, so the order on the command line does
  // not matter.
  if (!o.tcp && !o.rtu && o.serial.empty()) return Fail("nothing to serve");
  if (o.gateway && (!o.tcp || o.bind != "127.0.0.1")) {
    return Fail("a --gateway option needs --port, on 127.0.0.1");
  }
  // Both would start an RTU server on the one simulator, so only one of them is taken.
  if (o.rtu && !o.serial.empty()) return Fail("--rtu and --serial exclude each other");
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // -1 means go on; otherwise 0 for --help or 2 for a usage error is the exit code.
  if (const int code = ParseArgs(argc, argv, options); code >= 0) return code;

  // The signals are taken by sigtimedwait below; blocked before any thread starts, so that
  // every thread inherits the mask and none of them is interrupted by them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  sim::Simulator converter;
  // Registers are set before any transport starts, so the first request already sees them.
  for (auto [reg, value] : options.sets) converter.Registers().Set(reg, value);
  converter.SetNonRemote(options.nonRemote);
  // 0 keeps the default records; --idle has no effect without --records.
  if (options.records > 0) FillRecords(converter.Records(), options.records, options.idle);
  if (options.faultDataId >= 0) {
    // Without this option the fault data blocks keep the request's transaction id.
    converter.Records().AnswerFaultDataWith(static_cast<std::uint16_t>(options.faultDataId));
  }
  if (options.trickleMs > 0) {
    // The trickle fault is set for every request, so each reply goes out one byte at a time.
    converter.Faults().SetForEveryRequest(
        {sim::Fault::Trickle(std::chrono::milliseconds(options.trickleMs))});
  }

  // A default GatewayMode unless --repeat is given; the RTU noise is added to it either way.
  sim::GatewayMode gateway;
  if (options.repeatMs >= 0)
    gateway = sim::GatewayMode::Repeating(std::chrono::milliseconds(options.repeatMs));
  // Noise as a line picks it up: idle bits, a break, and a byte that looks like the address.
  constexpr std::uint8_t kNoise[] = {0xFF, 0x00, 0x01};
  // Cycles through the three noise bytes, so N = 5 gives FF 00 01 FF 00.
  for (long long n = 0; n < options.rtuNoise; ++n) gateway.rtuNoise.push_back(kNoise[n % 3]);
  converter.SetGateway(gateway);

  std::unique_ptr<sim::GatewayProxy> proxy;
  if (options.tcp) {
    // Behind a gateway the simulator takes any free port and leaves the requested one to the
    // proxy.
    std::uint16_t port = converter.StartTcp(
        options.gateway ? 0 : static_cast<std::uint16_t>(options.port), options.bind);
    if (port == 0) {
      std::cerr << "pcs-sim: " << converter.LastError() << "\n";
      return 1;
    }
    if (options.gateway) {
      // The proxy forwards to the port the simulator actually bound.
      proxy = std::make_unique<sim::GatewayProxy>(port, options.behaviour);
      std::string error;
      // From here on `port` is the proxy's, and it is the one printed below.
      port = proxy->Start(static_cast<std::uint16_t>(options.port), error);
      if (port == 0) {
        std::cerr << "pcs-sim: " << error << "\n";
        return 1;
      }
      std::cout << "pcs-sim: behind a gateway over real sockets" << std::endl;
    }
    std::cout << "pcs-sim: Modbus TCP on " << options.bind << ":" << port << ", unit 1"
              << std::endl;
  }
  if (options.rtu) {
    // An empty path means the pseudo-terminal could not be set up.
    const std::string path = converter.StartRtu();
    if (path.empty()) {
      std::cerr << "pcs-sim: " << converter.LastError() << "\n";
      return 1;
    }
    std::cout << "pcs-sim: Modbus RTU on " << path << ", address 1" << std::endl;
  }
  if (!options.serial.empty()) {
    // The baud rate is passed on as given; a failure here ends the program with exit code 1.
    if (!converter.StartSerial(options.serial, static_cast<int>(options.baud))) {
      std::cerr << "pcs-sim: " << converter.LastError() << "\n";
      return 1;
    }
    std::cout << "pcs-sim: Modbus RTU on " << options.serial << " at " << options.baud
              << " baud 8N1, address 1" << std::endl;
  }
  if (options.nonRemote) std::cout << "pcs-sim: non-remote mode: writes are refused" << std::endl;
  if (options.trickleMs > 0) {
    std::cout << "pcs-sim: every reply trickles, one byte every " << options.trickleMs << " ms"
              << std::endl;
  }
  if (options.repeatMs >= 0) {
    std::cout << "pcs-sim: every reply is sent twice, the copy " << options.repeatMs
              << " ms after it" << std::endl;
  }
  if (options.rtuNoise > 0) {
    std::cout << "pcs-sim: " << options.rtuNoise << " bytes of line noise before every RTU reply"
              << std::endl;
  }
  std::cout << "pcs-sim: serving until SIGINT or SIGTERM" << std::endl;

  for (;;) {
    const timespec oneSecond{1, 0};
    // Waits at most one second per call; the blocked SIGINT or SIGTERM is taken here instead of
    // ending the process.
    const int sig = sigtimedwait(&stopSignals, nullptr, &oneSecond);
    // A timeout returns -1, so the loop waits again.
    if (sig == SIGINT || sig == SIGTERM) break;
  }
  // The proxy is stopped before the simulator it forwards to.
  if (proxy) proxy->Stop();
  converter.Stop();
  // The request count comes from the simulator's log.
  std::cout << "pcs-sim: stopped after " << converter.Log().Size() << " requests" << std::endl;
  return 0;
}
