// The program's entry: the Qt backend on this thread, and the application on it.
//
//   tolvane [--port N] [--connect A.B.C.D]
//     --port N              the converter's Modbus TCP port (default 502)
//     --connect A.B.C.D     connects to that converter at start, as "Connect" would
//
// TOLVANE_GRAB_PNG=<file> (with TOLVANE_GRAB_MS=<ms>, default 1000) saves a picture of the main
// window after that time and then closes it, as the engineer would: a check that the program
// opens its window, for machines without a screen (QT_QPA_PLATFORM=offscreen).

#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/main_dialog.h"
#include "app/tolvane_app.h"
#include "platform/fs/files.h"
#include "platform/net/socket.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_window.h"
#include "res/main_dialog_template.h"

namespace {

constexpr char kUsage[] =
    "Usage: tolvane [--port N] [--connect A.B.C.D]\n"
    "  --port N             the converter's Modbus TCP port, 1 to 65535 (default 502)\n"
    "  --connect A.B.C.D    connect to the converter at that address at start\n";

bool ParseNumber(std::string_view text, long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

void GrabAndCloseLater(CTolvaneDlg& dlg, const char* path) {
  long delay = 1000;
  if (const char* ms = std::getenv("TOLVANE_GRAB_MS"); ms != nullptr) ParseNumber(ms, delay);
  QWidget* widget = static_cast<ui::QtWindow&>(dlg.Wnd()).Widget();
  QTimer::singleShot(static_cast<int>(delay), widget, [widget, path] {
    if (!widget->grab().save(path, "PNG")) std::fprintf(stderr, "tolvane: cannot write %s\n", path);
    widget->close();
  });
}

// Once the window runs: the address typed and "Connect" pressed.
void ConnectWhenRunning(CTolvaneDlg& dlg, std::uint32_t address) {
  QWidget* widget = static_cast<ui::QtWindow&>(dlg.Wnd()).Widget();
  QTimer::singleShot(0, widget, [&dlg, address] {
    dlg.Wnd().SetAddress(res::main_dialog::kAddress, address);
    dlg.OnBnClickedTcpConnect();
  });
}

}  // namespace

int main(int argc, char** argv) {
  long port = comm::TcpLink::kDefaultPort;
  std::optional<std::uint32_t> connectTo;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::uint32_t address = 0;
    if (arg == "--port" && i + 1 < argc && ParseNumber(argv[i + 1], port) && port >= 1 &&
        port <= 65535) {
      ++i;
    } else if (arg == "--connect" && i + 1 < argc &&
               platform::net::ParseIpv4(argv[i + 1], &address)) {
      connectTo = address;
      ++i;
    } else {
      std::fputs(kUsage, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  ui::QtBackend backend;
  backend.SetFolderOpener(platform::fs::OpenWithDesktop);
  CTolvaneApp app(backend, static_cast<std::uint16_t>(port));
  const char* png = std::getenv("TOLVANE_GRAB_PNG");
  if (png != nullptr && *png == '\0') png = nullptr;
  app.SetStartedHook([png, connectTo](CTolvaneDlg& dlg) {
    if (connectTo) ConnectWhenRunning(dlg, *connectTo);
    if (png != nullptr) GrabAndCloseLater(dlg, png);
  });
  return app.InitInstance();
}
