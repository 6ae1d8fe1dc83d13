// The main dialog's link handling: TCP connect and disconnect, the automatic reconnect, the COM
// port, and the link state handed to the pages.

#include <array>
#include <optional>
#include <string>

#include "app/main_dialog.h"
#include "comm/serial_handle.h"
#include "platform/serial/serial_port.h"
#include "res/app_strings.h"
#include "res/main_dialog_template.h"

namespace md = res::main_dialog;

namespace {

constexpr std::array<int, 3> kBaudRates = {9600, 19200, 115200};
constexpr char kTextComFailed[] = "Failed to open COM!";
constexpr char kTextBadBaud[] = "Baud rate must be 9600, 19200 or 115200!";

// The rate of the baud combo: its selected item, or a typed text that names one of the rates.
std::optional<int> ChosenBaud(const ui::Window& wnd) {
  const int sel = wnd.ComboGetSel(md::kBaud);
  if (sel >= 0 && sel < static_cast<int>(kBaudRates.size())) return kBaudRates[sel];
  const std::string typed = wnd.GetText(md::kBaud);
  for (const int rate : kBaudRates) {
    if (typed == std::to_string(rate)) return rate;
  }
  return std::nullopt;
}

// Opens and configures the port: 8N1 at `baud`, writes bounded to 30 ms a byte plus 800 ms,
// both queues purged. Null when the device cannot be opened or refuses the settings.
comm::SerialHandle::PortPtr OpenComPort(const std::string& device, int baud) {
  auto port = std::make_shared<platform::serial::Port>();
  if (port->Open(device) != platform::serial::Error::None) return nullptr;
  port->SetQueueSizes(1048576, 102400);
  port->SetWriteTimeouts(30, 800);
  if (port->Configure(baud) != platform::serial::Error::None) return nullptr;
  port->Purge(true, true);
  port->SetQueueSizes(1048576, 1048576);
  return port;
}

// Marks a link handler as running for its whole length.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : m_busy(busy), m_was(busy) { m_busy = true; }
  ~BusyScope() { m_busy = m_was; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& m_busy;
  const bool m_was;
};

}  // namespace

comm::MessageOwner CTolvaneDlg::LinkMessages() {
  return [this](const std::string& text) { m_wnd->MessageBox(text, res::kDefaultBoxCaption); };
}

void CTolvaneDlg::EnablePageControls(std::uint8_t enable, std::uint8_t mode) {
  const LinkState link{enable != 0, mode != 0, m_tcpConnected.load() != 0, m_comOpen.load() != 0,
                       m_remakingLink};
  // The converter's name goes with the link, as the pages' values do.
  if (!link.up && !link.remaking) m_wnd->SetText(md::kDeviceText, "");
  for (TabPage* page : PagesByTab()) page->LinkChanged(link);
}

void CTolvaneDlg::HideTimeoutDisplay() {
  m_analog.m_timeoutSeconds.store(0);
  m_wnd->Show(md::kTimeoutLabel, false);
  m_wnd->Show(md::kTimeoutSeconds, false);
}

void CTolvaneDlg::LinkGoingDown() {
  // Told before the socket closes: a read that fails because of the closing is not counted as a
  // time-out of the converter's. The pages hear the rest once the link is down.
  m_analog.m_linkUp.store(0);
}

bool CTolvaneDlg::LinkWanted() const {
  return m_tcpWanted.load() != 0 || m_comOpen.load() != 0;
}

void CTolvaneDlg::StartTimers(bool withTimeoutDisplay) {
  m_wnd->SetTimer(kSuperviseTimer, 1000);
  // Every move of the focus is published the moment it happens (the focus listener); the timer
  // only publishes it again, which re-arms the pages' m_focusValid before each of their
  // refreshes (once a second or slower). A tick every 10 ms would cost the idle program more
  // than 1 % of a core in wake-ups alone.
  m_focusPublishing = true;
  m_wnd->SetTimer(kFocusTimer, 250);
  if (withTimeoutDisplay) m_wnd->SetTimer(kTimeoutTimer, 1000);
}

void CTolvaneDlg::OnTcpConnected() {
  m_wnd->SetText(md::kTcpButton, "Disconnect");
  m_wnd->Enable(md::kComButton, false);
  linkMode.store(1);
  m_tcpConnected.store(1);
  EnablePageControls(1, 1);
}

void CTolvaneDlg::OnBnClickedTcpConnect() {
  BusyScope busy(m_linkBusy);
  std::uint32_t address = 0;
  m_wnd->GetAddress(md::kAddress, &address);
  const bool connected = m_tcpConnected.load() != 0;
  // The engineer's own connect starts afresh: an earlier episode of automatic attempts must not
  // keep its failure from being shown.
  if (!connected) m_pTcpLink->m_retryCount.store(0);
  if (connected) LinkGoingDown();
  const int r = m_pTcpLink->Connect(connected, address, LinkMessages());
  if (r < 0) {
    m_wnd->SetText(md::kTcpButton, "Connect");
    // No TCP link is up: the COM port may be used instead.
    m_wnd->Enable(md::kComButton, true);
    m_tcpConnected.store(0);
    EnablePageControls(0, linkMode.load());
    if (!LinkWanted()) HideTimeoutDisplay();
    return;
  }
  m_download.m_hostIp.store(address);
  m_download.m_msgOwner.store(m_wnd.get());
  if (r == 0) {
    m_analog.m_timeoutErrorCount.store(0);
    // A fresh link starts without a time-out episode: no reconnect attempt on the first tick.
    HideTimeoutDisplay();
    m_tcpWanted.store(1);
    OnTcpConnected();
    StartTimers(true);
    m_wnd->SetText(md::kDeviceText, " ");
  } else {
    m_tcpWanted.store(0);
    m_wnd->SetText(md::kTcpButton, "Connect");
    m_wnd->Enable(md::kComButton, true);
    m_tcpConnected.store(0);
    // The mode stays as it was (TCP), so the pages keep it with their controls disabled; they
    // read nothing while no link is up.
    EnablePageControls(0, linkMode.load());
    // The engineer ended the link: its time-outs are over.
    HideTimeoutDisplay();
  }
}

void CTolvaneDlg::ReconnectTcp() {
  BusyScope busy(m_linkBusy);
  if (m_tcpWanted.load() != 0) {
    std::uint32_t address = 0;
    m_wnd->GetAddress(md::kAddress, &address);
    const bool connected = m_tcpConnected.load() != 0;
    if (connected) LinkGoingDown();
    const int r = m_pTcpLink->Connect(connected, address, LinkMessages());
    if (r < 0) {
      m_wnd->SetText(md::kTcpButton, "Connect");
      m_wnd->Enable(md::kComButton, true);
      EnablePageControls(0, linkMode.load());
      return;
    }
    m_download.m_hostIp.store(address);
    m_download.m_msgOwner.store(m_wnd.get());
    if (r == 0) {
      OnTcpConnected();
    } else {
      m_wnd->SetText(md::kTcpButton, "Connect");
      m_wnd->Enable(md::kComButton, true);
      linkMode.store(0);
      m_tcpConnected.store(0);
      EnablePageControls(0, 0);
    }
  }
}

void CTolvaneDlg::OnBnClickedComOpen() {
  BusyScope busy(m_linkBusy);
  const std::string device = m_wnd->GetText(md::kComPort);
  if (m_comOpen.load() != 0) {
    if (comm::g_hCom.Close()) {
      m_wnd->SetText(md::kComButton, "Connect");
      m_wnd->Enable(md::kTcpButton, true);
      m_comOpen.store(0);
      EnablePageControls(0, linkMode.load());
    }
  } else if (const std::optional<int> baud = ChosenBaud(*m_wnd); !baud) {
    m_wnd->MessageBox(kTextBadBaud, res::kAppName);
  } else if (comm::SerialHandle::PortPtr port = OpenComPort(device, *baud)) {
    comm::g_hCom.Set(std::move(port));
    m_wnd->SetText(md::kComButton, "Disconnect");
    m_wnd->Enable(md::kTcpButton, false);
    linkMode.store(0);
    m_comOpen.store(1);
    EnablePageControls(1, 0);
    StartTimers(false);
    m_wnd->SetText(md::kDeviceText, " ");
  } else {
    // Modal to the window: the Enter that closes it must not press the COM button again.
    m_wnd->MessageBox(kTextComFailed, res::kAppName);
  }
  m_download.m_linkIsTcp.store(linkMode.load());
  m_analog.m_timeoutErrorCount.store(0);
}
