#pragma once

#include <atomic>
#include <cstdint>

#include "comm/modbus_rtu_frame.h"
#include "comm/modbus_tcp_frame.h"
#include "comm/serial_handle.h"
#include "comm/tcp_link.h"
#include "platform/thread/stop_flag.h"

namespace comm {

// The program's one Modbus master. Each call runs one whole transaction on the link that the
// main dialog's link mode chooses (0 Modbus RTU on the COM port, anything else Modbus TCP on
// the TCP link): take the link's busy word, build, send, receive, check, copy out. No queue,
// no retry.
//
// Result codes: 0 success; -1 the link's busy word stayed set for the whole wait; -2 no valid
// reply (nothing or too little received, a link failure, a CRC, header, transaction-id or echo
// mismatch, a read's reply with fewer data bytes than asked); 1..255 the exception code of an
// exception reply (0xF0: the converter is not in remote mode).
//
// Register data cross this interface as raw bytes in wire order: register k of a read occupies
// bytes 2k (high) and 2k + 1 (low).
class ModbusMaster {
 public:
  // `linkMode` and `tcpLink` belong to the main dialog and outlive the master.
  ModbusMaster(const std::atomic<uint8_t>* linkMode, TcpLink* tcpLink,
               SerialHandle* serial = &g_hCom);
  ModbusMaster(const ModbusMaster&) = delete;
  ModbusMaster& operator=(const ModbusMaster&) = delete;

  // Function 3. `out` receives count × 2 bytes, or may be null (the transaction still runs).
  int ReadHoldingRegisters(uint16_t start, uint16_t count, uint8_t* out);
  // Function 6.
  int WriteSingleRegister(uint16_t reg, uint16_t value);
  // Function 16. `data` holds count × 2 bytes in wire order, or is null (no data bytes sent).
  int WriteMultipleRegisters(uint16_t start, uint16_t count, const uint8_t* data);

  // Ends the master's work for good, for the program's end: a caller waiting for a busy word
  // gives up at once, a transaction waiting on a COM port that is not open ends its wait, and
  // every later call returns -2 without sending anything. A reply awaited on an open link ends
  // when its owner shuts that link (TcpLink::Shutdown) or closes the port (SerialHandle::Close),
  // which the program does next, before it joins the threads that call the master.
  void Stop() { m_stop.Request(); }
  bool Stopped() const { return m_stop.Requested(); }

  // Busy-word states of a link.
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kSending = 1;
  static constexpr uint32_t kAwaitingReply = 3;

  // The frame contexts are used only by the thread that holds the link's busy word.
  ModbusRtuFrame m_rtu;
  ModbusTcpFrame m_tcp;
  const std::atomic<uint8_t>* m_pLinkMode;
  std::atomic<uint32_t> m_serialBusy{kIdle};
  std::atomic<uint32_t> m_tcpBusy{kIdle};
  TcpLink* m_pTcpLink;

 private:
  struct Request;
  int Transact(const Request& request, uint8_t* out);
  int TransactSerial(const Request& request, uint8_t* out);
  int TransactTcp(const Request& request, uint8_t* out);

  SerialHandle* m_pSerial;
  platform::StopFlag m_stop;
};

}  // namespace comm
