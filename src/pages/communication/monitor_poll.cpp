// The communication page's threads: the write worker that performs queued writes, and the poll
// that reads the converter's settings, clock and identification block by block.

#include <array>
#include <chrono>
#include <span>
#include <string>

#include "comm/modbus_master.h"
#include "pages/communication/monitor_page.h"
#include "pages/communication/monitor_text.h"
#include "pages/link_read_guard.h"
#include "pages/page_refresh.h"
#include "pages/write_result_text.h"
#include "res/monitor_page_template.h"

namespace mp = res::monitor_page;

namespace {

// The four register blocks, read in turn.
struct PollBlock {
  std::uint16_t start;
  std::uint16_t count;
};
constexpr std::array<PollBlock, 4> kPollBlocks = {{{300, 33}, {544, 8}, {1017, 6}, {706, 1}}};
constexpr std::size_t kMostWords = 33;

// How a box of the settings block (300 to 332) shows its words.
enum class Form { Address, Mac, Signed };
struct SettingShown {
  int id;
  std::size_t word;  // the first word, register 300 + word
  Form form;
};
constexpr std::array<SettingShown, 9> kSettingsShown = {{
    {mp::kIpAddress, 0, Form::Address},
    {mp::kMask, 4, Form::Address},
    {mp::kGateway, 8, Form::Address},
    {mp::kMac, 12, Form::Mac},
    {mp::kModbusAddress, 16, Form::Signed},
    {mp::kBaudRate, 20, Form::Signed},  // the raw code
    {mp::kTcpTimeout, 27, Form::Signed},
    {mp::kBmsTimeout, 29, Form::Signed},
    {mp::kBeep, 32, Form::Signed},
}};

std::string SettingText(const SettingShown& shown, std::span<const std::uint16_t> words) {
  switch (shown.form) {
    case Form::Address:
      return DottedText(words.subspan(shown.word, 4));
    case Form::Mac:
      return MacText(words.subspan(shown.word).first<3>());
    case Form::Signed:
      return FormatSigned(words[shown.word]);
  }
  return {};
}

}  // namespace

// ------------------------------------------------------------------------ the write worker

void Monitor::WriteWorkerThread(platform::Worker& self) {
  m_slot.ServeQueuedWrite(
      [this](std::uint16_t reg, std::uint16_t value) { return WriteRegister(reg, value); },
      [this](int result) { ShowBox(result == 0 ? kWrittenText : WriteResultText(result)); });
  m_slot.WaitForQueuedWrite(self);
}

// ------------------------------------------------------------------------ the poll

void Monitor::PollThread(platform::Worker& self) {
  if (m_linkIsTcp.load() != 0 && m_slot.IsIdle() && m_active.load() == 1) PollOnce();
  self.Sleep(std::chrono::milliseconds(kPollPeriodMs));
}

void Monitor::PollOnce() {
  if ((m_tcpConnected.load() == 0 && m_comOpen.load() == 0) || m_active.load() != 1) return;
  const int phase = m_pollPhase;
  m_pollPhase = static_cast<std::int8_t>(phase < 3 ? phase + 1 : 0);
  const PollBlock& block = kPollBlocks[phase];
  // A block read over a link that ends before it is shown shows nothing.
  const unsigned generation = m_reads.Generation();
  std::array<std::uint8_t, 2 * kMostWords> data{};
  int result = 0;
  {
    // A slot taken since the thread looked: nothing is read, the next block comes next time.
    PendingCommandSlot::Claim claim = m_slot.TryClaim(PendingCommandSlot::kRefreshing);
    if (!claim) return;
    result = m_modbus != nullptr
                 ? m_modbus->ReadHoldingRegisters(block.start, block.count, data.data())
                 : -2;
  }
  CountRead(m_analogPage, result == 0);
  if (result != 0) return;
  std::array<std::uint16_t, kMostWords> words{};
  for (std::size_t k = 0; k < block.count; ++k) words[k] = WordAt(data.data(), k);
  const std::span<const std::uint16_t> read(words.data(), block.count);
  m_registerWords.Store(0, read);
  if (m_focusValid.load() != 0) m_reads.Show(generation, [&] { ShowBlock(phase, read); });
}

void Monitor::OnLinkChanged(const LinkState& link) {
  EnableControls(link.up ? 1 : 0, link.tcp ? 1 : 0);
  m_tcpConnected.store(link.tcpConnected ? 1 : 0);
  m_comOpen.store(link.comOpen ? 1 : 0);
  if (!link.Ended()) return;
  m_reads.End([&] {
    for (const SettingShown& shown : kSettingsShown) m_wnd->SetText(shown.id, "");
    for (const int id : {mp::kVersion, mp::kRtcDate, mp::kRtcTime, mp::kMachineKind}) {
      m_wnd->SetText(id, "");
    }
  });
}

void Monitor::ShowBlock(int phase, std::span<const std::uint16_t> words) {
  const int focused = m_focusedCtrlId.load();
  const auto showUnlessFocused = [&](int id, const std::string& text) {
    if (id != focused) m_wnd->SetText(id, text);
  };
  switch (phase) {
    case 0:
      for (const SettingShown& shown : kSettingsShown) {
        showUnlessFocused(shown.id, SettingText(shown, words));
      }
      break;
    case 1:
      // Read-only for the engineer in effect: it is rewritten even while it has the focus.
      m_wnd->SetText(mp::kVersion, RegisterText(words));
      break;
    case 2:
      showUnlessFocused(mp::kRtcDate, DateText(words.first<3>()));
      showUnlessFocused(mp::kRtcTime, DottedText(words.subspan(3, 3)));
      break;
    default:
      showUnlessFocused(mp::kMachineKind, MachineKindText(words[0]));
      break;
  }
}
