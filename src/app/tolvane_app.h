#pragma once

#include <cstdint>
#include <functional>

#include "comm/tcp_link.h"
#include "platform/ui/backend.h"

class CTolvaneDlg;

// The application: builds the main dialog, runs it until the engineer closes it, and takes it
// down in order (message boxes released, workers joined, then pages and links).
class CTolvaneApp {
 public:
  // Called once the dialog stands, before it runs (the program's entry uses it for its
  // off-screen picture).
  using StartedHook = std::function<void(CTolvaneDlg&)>;

  explicit CTolvaneApp(ui::Backend& backend,
                       std::uint16_t converterPort = comm::TcpLink::kDefaultPort);

  void SetStartedHook(StartedHook hook) { m_started = std::move(hook); }

  // Runs the program on the backend's UI thread (for the headless backend: any other thread)
  // and returns the process's exit status once the main dialog has closed.
  int InitInstance();

 private:
  ui::Backend& m_backend;
  const std::uint16_t m_converterPort;
  StartedHook m_started;
};
