// "Choose firmware": the image file, its kind for the end of the update, and for a ".bin" image
// the version in its name against each selected converter's kind.

#include <optional>
#include <string>

#include "res/update_page_template.h"
#include "update/client_socket.h"
#include "update/firmware_version.h"
#include "update/update_log.h"
#include "update/update_page.h"

namespace up = res::update_page;

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a file name without its dot, empty when it has none.
std::string Extension(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

ui::FileDialogOptions FirmwareDialog() {
  ui::FileDialogOptions options;
  options.filters = {
      {"DataFile(VendaKW_APP_v*.bin)", "VendaKW_APP_v*.bin"},
      {"DataFile(Venda_U1_V*.hex)", "Venda_U1_V*.hex"},
      // Every file, also one without a dot in its name. A file dialog takes the last brackets
      // of a label for its patterns, so they are spelt out after the label's own.
      {"DataFile(ALL) (*)", "*"},
  };
  return options;
}

enum Verdict { kAcceptable = 0, kOutOfRange = 1, kMalformed = 2 };

}  // namespace

void Update::OnBnClickedChooseFirmware() {
  if (m_joinState.load() == 0) {
    Box(">Equipment not joined, please wait for the device before trying to join!");
    return;
  }
  const std::optional<std::string> chosen =
      m_wnd->GetBackend().OpenFileDialog(m_wnd.get(), FirmwareDialog());
  // A cancelled dialog changes nothing: the image chosen before keeps its verdict, so an image
  // that was turned down can never slip through unchecked.
  if (!chosen) return;
  const std::string name = BaseName(*chosen);
  SetFirmware(*chosen, name);
  m_wnd->SetText(up::kFirmwarePath, *chosen);

  const auto accept = [this] {
    m_wnd->Enable(up::kSendPassword, false);
    m_wnd->Enable(up::kUpdateNow);
    m_wnd->Show(up::kUpdateNow);
  };
  if (m_joinState.load() == 1) {
    g_updateLog.AddString("Upgrade from boot, control the upgrade file by yourself");
    accept();
    return;
  }
  const std::string extension = Extension(name);
  const auto flags = g_clientSocket.Get();
  if (extension == "hex") {
    if (flags) flags->m_fileType.store(CClientSocket::kHexFile);
    accept();
    return;
  }
  if (extension != "bin") {
    accept();
    return;
  }
  if (flags) flags->m_fileType.store(CClientSocket::kBinFile);

  const firmware::VersionField field = firmware::ReadVersionField(name);
  m_firmwareVersion.store(field.version);
  const std::string version = "V" + std::to_string(field.version);
  Verdict verdict = field.wellFormed ? kAcceptable : kMalformed;
  for (int row = 0; row < kRows; ++row) {
    if (m_selected[row].load() != 1) continue;
    const std::string device = "Device: " + std::to_string(row) + " ";
    switch (firmware::JudgeVersion(m_deviceState[row].load(), field.version)) {
      case firmware::VersionFit::Official:
        g_updateLog.AddString(device + "file select right_(official version): " + version);
        break;
      case firmware::VersionFit::NonStandard:
        g_updateLog.AddString(device + "file select right_(Non-standard version): " + version);
        break;
      case firmware::VersionFit::OutOfRange:
        verdict = kOutOfRange;
        break;
      case firmware::VersionFit::NotJudged:
        break;
    }
  }
  if (verdict != kAcceptable) {
    g_updateLog.AddString(
        (verdict == kMalformed ? "Upgrade file version error:" : "file select error:") + version);
    m_wnd->Enable(up::kUpdateNow, false);
    m_wnd->Enable(up::kChooseFirmware);
    return;
  }
  accept();
}
