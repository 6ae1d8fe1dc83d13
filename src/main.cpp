// The program's entry: the Qt backend on this thread, and the application on it.
//
//   tolvane [--port N]      N: the converter's Modbus TCP port (default 502)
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
#include <string_view>

#include "app/main_dialog.h"
#include "app/tolvane_app.h"
#include "platform/fs/files.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_window.h"

namespace {

constexpr char kUsage[] =
    "Usage: tolvane [--port N]\n"
    "  --port N   the converter's Modbus TCP port, 1 to 65535 (default 502)\n";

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

}  // namespace

int main(int argc, char** argv) {
  long port = comm::TcpLink::kDefaultPort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc && ParseNumber(argv[i + 1], port) && port >= 1 &&
        port <= 65535) {
      ++i;
    } else {
      std::fputs(kUsage, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  ui::QtBackend backend;
  backend.SetFolderOpener(platform::fs::OpenWithDesktop);
  CTolvaneApp app(backend, static_cast<std::uint16_t>(port));
  if (const char* png = std::getenv("TOLVANE_GRAB_PNG"); png != nullptr && *png != '\0') {
    app.SetStartedHook([png](CTolvaneDlg& dlg) { GrabAndCloseLater(dlg, png); });
  }
  return app.InitInstance();
}
