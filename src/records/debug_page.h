#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pages/tab_page.h"
#include "platform/thread/worker.h"
#include "res/debug_page_template.h"

namespace comm {
class ModbusMaster;
}
class Analog;
class Download;
class Monitor;

// The "Debug " page (tab 7, template 154): the one-key export of the key parameters into
// "OneKeyDebugLog.csv" in the record page's log folder.
//
// The button wakes the export thread, which reads six register blocks through the master (only
// over Modbus TCP) and writes one line per parameter. A block that cannot be read leaves its
// parameters out and the export is reported as incomplete, never as a success.
class Debug : public TabPage {
 public:
  // The export button, which follows the link state.
  static constexpr int kExportButton = res::debug_page::kExport;

  Debug() = default;
  ~Debug() override;
  Debug(const Debug&) = delete;
  Debug& operator=(const Debug&) = delete;

  void Create(ui::Backend& backend, ui::Window& host);

  // The export thread, held until the button wakes it; StopWorkers stops and joins it.
  void StartWorkers();
  void StopWorkers();

  // --- ui::Handler (UI thread)
  void OnCommand(int id, ui::Notify code, int item) override;
  // Enter and Esc are swallowed.
  bool OnKey(ui::Key key) override;

  void OnBnClickedOneClickDownload();
  void OnBnClickedFolderPath();

  // --- The export thread.
  void ExportThread(platform::Worker& self);
  void ExportParameters();

  comm::ModbusMaster* m_modbus = nullptr;
  Analog* m_analog = nullptr;
  Download* m_download = nullptr;
  Monitor* m_monitor = nullptr;
  std::atomic<int> m_active{0};
  std::atomic<std::uint8_t> m_linkIsTcp{0};
  // 1: the button asked for an export.
  std::atomic<std::uint8_t> m_exportRequested{0};
  // The record page's log folder as it stood at start-up; the folder button opens it.
  std::string m_folder;
  // 1 while an export runs.
  std::atomic<int> m_busy{0};

 protected:
  void OnLinkChanged(const LinkState& link) override {
    m_linkIsTcp.store(link.tcp ? 1 : 0);
    m_wnd->Enable(kExportButton, link.up);
  }

 private:
  void ShowBox(std::string_view text);

  std::unique_ptr<platform::Worker> m_exportThread;
};
