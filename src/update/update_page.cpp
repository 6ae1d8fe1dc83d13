/*
 * Drives the firmware update page on the UI thread. Create builds the window and binds the shared
 * log to it. InitPage resets the page, closes any server left in the global slot and starts the
 * transfer and upgrade workers. StopWorkers tears all of that down, once. Clicks reach their
 * handlers through OnCommand's table or, for a row's check box, OnBnClickedDevice, and Enter in an
 * address field confirms that row. Each row's address and selection are copied from the controls
 * into atomic fields, the firmware path and name are kept under their own mutex, and two timers
 * share OnTimer: the server tick and the delayed focus move.
 */
#include "update/update_page.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/socket.h"
#include "res/app_strings.h"
#include "res/page_templates.h"
#include "res/update_page_template.h"
#include "update/client_socket.h"
#include "update/server_socket.h"
#include "update/update_log.h"

namespace up = res::update_page;
namespace net = platform::net;

namespace {

// Row 1's address until the engineer types another: 172.16.5.205.
constexpr std::uint32_t kDefaultDeviceIp = 0xAC1005CD;

template <std::size_t N>
int IndexOf(const std::array<int, N>& ids, int id) {
  const auto it = std::find(ids.begin(), ids.end(), id);
  // The row lookups below depend on -1 meaning that the id is not in the table.
  return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

}  // namespace

Update::Update(std::uint16_t converterPort, std::uint16_t serverPort)
    : m_converterPort(converterPort), m_serverPort(serverPort) {}

Update::~Update() {
  StopWorkers();
}

void Update::Create(ui::Backend& backend, ui::Window& host) {
  CreateWindow(res::UpdatePageTemplate(), backend, host);
  g_updateLog.Bind(m_wnd.get(), up::kLog);
}

void Update::InitPage(Analog* analog, void* reserved) {
  m_analog = analog;
  m_reserved = reserved;
  // A server still in the slot from before is taken out and closed, so the new page starts without
  // one.
  if (const auto earlier = g_serverSocket.Exchange(nullptr)) earlier->Close();

  for (const int id : {up::kCreateServer, up::kSendPassword, up::kUpdateNow}) m_wnd->Show(id);
  m_wnd->Enable(up::kCreateServer);

  // The PC's own address, where converters will find the server.
  const std::vector<std::uint32_t> addresses = net::LocalIpv4Addresses();
  if (addresses.empty()) {
    // With no local IPv4 address, the server field is left as it is and only a box tells the
    // engineer.
    Box("error");
  } else {
    m_wnd->SetAddress(up::kServerIp, addresses.front());
  }

  m_wnd->SetAddress(up::kDeviceIp[0], kDefaultDeviceIp);
  m_clientSocketThread = std::make_unique<platform::Worker>(
      "update-transfer", [this](platform::Worker& self) { ClientSocketThread(self); });
  m_upgradeThread = std::make_unique<platform::Worker>(
      "update-upgrade", [this](platform::Worker& self) { UpgradeThread(self); });
}

void Update::StopWorkers() {
  // m_stopped turns a second call into a no-op, such as the destructor's call after an explicit
  // one.
  if (m_stopped) return;
  m_stopped = true;
  // Both are asked first, so that neither waits for the other's way out.
  for (const auto* worker : {&m_clientSocketThread, &m_upgradeThread}) {
    if (*worker) (*worker)->RequestStop();
  }
  m_clientSocketThread.reset();
  m_upgradeThread.reset();
  if (const auto server = g_serverSocket.Exchange(nullptr)) server->Close();
  g_clientSocket.Exchange(nullptr);
  // The log is unbound last, so lines added during the teardown above still reach the list box;
  // lines added after it go nowhere.
  g_updateLog.Unbind();
}

std::string Update::FirmwarePath() const {
  std::lock_guard lock(m_firmwareMutex);
  return m_firmwarePath;
}

std::string Update::FirmwareName() const {
  std::lock_guard lock(m_firmwareMutex);
  return m_firmwareName;
}

void Update::SetFirmware(std::string path, std::string name) {
  std::lock_guard lock(m_firmwareMutex);
  m_firmwarePath = std::move(path);
  m_firmwareName = std::move(name);
}

void Update::Box(const std::string& text) const {
  m_wnd->MessageBox(text, res::kDefaultBoxCaption);
}

// ------------------------------------------------------------------------ the engineer

void Update::OnCommand(int id, ui::Notify code, int /*item*/) {
  // Only clicks count. A row's check box is tried first, because its id is not in the button
  // table.
  if (code != ui::Notify::Clicked) return;
  if (const int row = RowOfBox(id); row >= 0) {
    OnBnClickedDevice(row);
    return;
  }
  using ButtonHandler = void (Update::*)();
  static constexpr std::array<std::pair<int, ButtonHandler>, 6> kButtons = {{
      {up::kCheckAll, &Update::OnBnClickedCheckAll},
      {up::kClearContent, &Update::OnBnClickedClearContent},
      {up::kSendPassword, &Update::OnBnClickedSendPassword},
      {up::kCreateServer, &Update::OnBnClickedCreateServer},
      {up::kUpdateNow, &Update::OnBnClickedUpdateNow},
      {up::kChooseFirmware, &Update::OnBnClickedChooseFirmware},
  }};
  for (const auto& [button, handler] : kButtons) {
    if (button == id) (this->*handler)();
  }
}

int Update::RowOfBox(int id) {
  return IndexOf(up::kDeviceBox, id);
}

int Update::RowOfField(int id) {
  return IndexOf(up::kDeviceIp, id);
}

bool Update::OnKey(ui::Key key) {
  if (key == ui::Key::Escape) return true;
  const ui::FocusInfo focus = m_wnd->GetBackend().Focus();
  // The focus counts only inside this page's window. Otherwise id is kNoId, which matches no row,
  // and the focus goes to the device group.
  const int id = focus.valid && focus.window == m_wnd.get() ? focus.id : ui::kNoId;
  const int row = RowOfField(id);
  if (row < 0) {
    m_wnd->SetFocus(up::kDeviceGroup);
    return true;
  }
  ConfirmRow(row);
  // The field keeps the focus for a moment, as the engineer is used to; a timer moves it on so
  // that the window goes on painting meanwhile.
  m_focusAwayFrom = id;
  m_wnd->SetTimer(kFocusAwayTimer, kFocusAwayDelayMs);
  return true;
}

void Update::ScheduleServerTick(int ms) {
  m_wnd->SetTimer(kServerTimer, ms);
}

void Update::OnTimer(int id) {
  if (id == kServerTimer) {
    // The timer is killed before OnTick, so each tick fires once; the next one is asked for
    // through ScheduleServerTick.
    m_wnd->KillTimer(kServerTimer);
    if (const auto server = g_serverSocket.Get()) server->OnTick();
    return;
  }
  if (id != kFocusAwayTimer) return;
  m_wnd->KillTimer(kFocusAwayTimer);
  const int from = std::exchange(m_focusAwayFrom, ui::kNoId);
  // Where the engineer has gone on to another control meanwhile, the focus stays there.
  const ui::FocusInfo focus = m_wnd->GetBackend().Focus();
  if (focus.valid && focus.window == m_wnd.get() && focus.id == from) {
    m_wnd->SetFocus(up::kDeviceGroup);
  }
}

void Update::ConfirmRow(int row) {
  std::uint32_t address = 0;
  m_wnd->GetAddress(up::kDeviceIp[row], &address);
  // The atomic takes the field's value even when it is 0, so a cleared field clears the stored
  // address while m_selected keeps its value.
  m_deviceIp[row].store(address);
  const int box = up::kDeviceBox[row];
  if (address == 0) {
    // The box keeps its check and the row its selection.
    m_wnd->Enable(box, false);
    Box("Please input server Device IP" + std::to_string(row + 1) + "!");
  } else {
    m_wnd->Enable(box, true);
  }
}

void Update::OnBnClickedDevice(int row) {
  const int box = up::kDeviceBox[row];
  const bool checked = m_wnd->IsChecked(box);
  m_selected[row].store(checked ? 1 : 0);
  m_wnd->SetCheck(box, checked);
}

void Update::OnBnClickedCheckAll() {
  // Every row is unchecked and disabled first. When Check All is checked now, only rows with a
  // nonzero address are selected and enabled again.
  for (int row = 0; row < kRows; ++row) {
    m_selected[row].store(0);
    m_wnd->SetCheck(up::kDeviceBox[row], false);
    m_wnd->Enable(up::kDeviceBox[row], false);
  }
  if (!m_wnd->IsChecked(up::kCheckAll)) return;
  for (int row = 0; row < kRows; ++row) {
    std::uint32_t address = 0;
    m_wnd->GetAddress(up::kDeviceIp[row], &address);
    m_deviceIp[row].store(address);
    if (address == 0) continue;
    m_selected[row].store(1);
    m_wnd->SetCheck(up::kDeviceBox[row], true);
    m_wnd->Enable(up::kDeviceBox[row], true);
  }
}

void Update::OnBnClickedClearContent() {
  g_updateLog.ResetContent();
}

bool Update::AnsweredHandshake(std::uint32_t peer) const {
  // Peer 0 never matches, so an answered slot that holds 0 cannot pass for an answer.
  return peer != 0 && std::any_of(m_answeredIp.begin(), m_answeredIp.end(),
                                  [peer](const auto& answered) { return answered.load() == peer; });
}

void Update::OnDeviceJoin(std::uint32_t peer, bool logLine) {
  // With logLine false the join goes unlogged, as happens when the server's line allowance is
  // spent.
  if (logLine) g_updateLog.AddString(net::Ipv4ToText(peer) + "join");
  // m_joinState becomes 2 when a join comes while m_handshakePhase is nonzero, and 1 otherwise.
  m_joinState.store(m_handshakePhase.load() != 0 ? 2 : 1);
}
