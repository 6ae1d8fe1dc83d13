#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "comm/tcp_link.h"
#include "pages/tab_page.h"

namespace comm {
class ModbusMaster;
}
class Analog;
class Monitor;

// The "Record_Download " page (tab 4, template 139): record downloads into CSV files over the
// page's own TCP link, the one-click download and the conversion of raw record files.
class Download : public TabPage {
 public:
  // `converterPort`: the converter's Modbus TCP port, which the page's own link connects to.
  explicit Download(std::uint16_t converterPort = comm::TcpLink::kDefaultPort)
      : m_converterPort(converterPort) {}

  void Create(ui::Backend& backend, ui::Window& host);

  void Init(Analog* analog, Monitor* monitor, comm::ModbusMaster* modbus);
  // Called on every link change with (link up, link mode).
  void SetLinkState(std::uint8_t enable, std::uint8_t tcp);
  // Stops and joins the page's workers, then its link's.
  void StopWorkers();

  // The folder of every record file, read at each use by the page's and the debug page's
  // threads.
  std::string LogFolder() const;

  std::unique_ptr<comm::TcpLink> m_link;
  Analog* m_analog = nullptr;
  Monitor* m_monitor = nullptr;
  comm::ModbusMaster* m_modbus = nullptr;
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // The first argument of the last SetLinkState.
  std::atomic<std::uint8_t> m_enabled{0};
  std::atomic<int> m_active{0};
  // The converter's address (host byte order) and the owner of the page link's connect
  // messages, written by the main dialog after each TCP connect.
  std::atomic<std::uint32_t> m_hostIp{0};
  std::atomic<ui::Window*> m_msgOwner{nullptr};

 private:
  const std::uint16_t m_converterPort;
  mutable std::mutex m_folderMutex;
  std::string m_logFolder;
};
