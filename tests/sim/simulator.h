#pragma once

// The simulated converter: a Modbus slave (unit / address 1) over TCP and over RTU on a
// pseudo-terminal, answering read holding registers (3), write single register (6) and write
// multiple registers (16) from a register store with the converter's default map
// (register_store.h), and the block read (7) and record stream from its record stores
// (record_store.h). Tests change registers, set faults and read the log of requests while it
// serves; every part is thread-safe.
//
//   sim::Simulator converter;
//   const std::uint16_t port = converter.StartTcp();        // 127.0.0.1:port
//   converter.Registers().Set(135, 300);
//   converter.Faults().QueueNext(sim::Fault::Delay(std::chrono::milliseconds(1500)));
//   ... the tool reads ...
//   ASSERT_TRUE(converter.Log().WaitFor(1, std::chrono::seconds(3)));
//
// More functions can be served by giving them a handler (SetFunctionHandler). The converter's
// side of a firmware update is Update() (firmware_update.h).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "sim/fault.h"
#include "sim/fault_plan.h"
#include "sim/firmware_update.h"
#include "sim/modbus_codec.h"
#include "sim/record_store.h"
#include "sim/register_store.h"
#include "sim/request_log.h"
#include "sim/responder.h"

namespace sim {

class RtuServer;
class TcpServer;

class Simulator {
 public:
  Simulator();
  ~Simulator();  // Stop()
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Serves Modbus TCP on bindAddress:port; port 0 takes any free port. Returns the bound port,
  // or 0 on failure (LastError() says why), also when TCP is already served. Any number of
  // connections at once; a new connection is taken at any time, also after a reset.
  std::uint16_t StartTcp(std::uint16_t port = 0, const std::string& bindAddress = "127.0.0.1");
  // Serves Modbus RTU on a new pseudo-terminal. Returns the path of its slave side, which the
  // tool opens as its serial port; empty on failure, also when RTU is already served.
  std::string StartRtu();
  // Serves Modbus RTU on an existing tty (8N1, raw, at `baud`). False on failure.
  bool StartSerial(const std::string& path, int baud = 19200);
  // Stops serving: closes the listener, every connection and the terminal, joins every thread.
  // Registers, faults and the log stay. Serving may be started again afterwards.
  void Stop();

  std::uint16_t TcpPort() const;
  std::string RtuPath() const;
  // TCP connections open at this moment.
  int OpenTcpConnections() const;
  // TCP connections accepted since serving last started.
  int AcceptedTcpConnections() const;
  std::string LastError() const;

  RegisterStore& Registers() { return m_store; }
  // The record stores of the block read (7) and the record stream (record_store.h).
  RecordStore& Records() { return m_records; }
  FirmwareUpdate& Update() { return m_update; }
  FaultPlan& Faults() { return m_faults; }
  RequestLog& Log() { return m_log; }

  // Non-remote mode: writes (functions 6 and 16) are refused with exception 0xF0.
  void SetNonRemote(bool nonRemote) { m_responder.SetNonRemote(nonRemote); }
  bool NonRemote() const { return m_responder.NonRemote(); }

  // A gateway in front of the converter that repeats its replies or adds line noise before its
  // RTU replies (GatewayMode in responder.h); GatewayMode{} takes it away.
  void SetGateway(GatewayMode gateway) { m_responder.SetGateway(std::move(gateway)); }

  // Serves another function code, or replaces a built-in one (an empty handler removes it; a
  // function without a handler is refused with exception 1).
  void SetFunctionHandler(std::uint8_t function, FunctionHandler handler) {
    m_responder.SetFunctionHandler(function, std::move(handler));
  }

 private:
  RegisterStore m_store;
  RecordStore m_records;
  FaultPlan m_faults;
  RequestLog m_log;
  Responder m_responder{m_store, m_faults, m_log};
  FirmwareUpdate m_update{m_store};

  mutable std::mutex m_mutex;
  std::unique_ptr<TcpServer> m_tcp;
  std::unique_ptr<RtuServer> m_rtu;
  std::uint16_t m_tcpPort = 0;
  std::string m_rtuPath;
  std::string m_lastError;
};

}  // namespace sim
