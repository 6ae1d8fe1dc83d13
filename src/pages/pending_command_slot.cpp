#include "pages/pending_command_slot.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/thread/worker.h"
#include "platform/ui/window.h"
#include "res/app_strings.h"

PendingCommandSlot::Claim::Claim(Claim&& other) noexcept
    : m_slot(std::exchange(other.m_slot, nullptr)), m_code(std::exchange(other.m_code, kIdle)) {}

PendingCommandSlot::Claim& PendingCommandSlot::Claim::operator=(Claim&& other) noexcept {
  if (this != &other) {
    Release();
    m_slot = std::exchange(other.m_slot, nullptr);
    m_code = std::exchange(other.m_code, kIdle);
  }
  return *this;
}

int PendingCommandSlot::Claim::Write(const Writer& write, int reg, int value) {
  if (m_slot == nullptr) return kNotClaimed;
  m_slot->m_pendingRegister.store(reg);
  m_slot->m_pendingValue.store(value);
  return write(static_cast<std::uint16_t>(reg), static_cast<std::uint16_t>(value));
}

void PendingCommandSlot::Claim::Release() {
  if (m_slot == nullptr) return;
  std::exchange(m_slot, nullptr)->Release(std::exchange(m_code, kIdle));
}

PendingCommandSlot::Claim PendingCommandSlot::TryClaim(int code) {
  int expected = kIdle;
  if (code == kIdle || !pendingOp.compare_exchange_strong(expected, code)) return {};
  return Claim(this, code);
}

PendingCommandSlot::Claim PendingCommandSlot::WaitClaim(int code, int polls) {
  Claim claim = TryClaim(code);
  for (int i = 0; !claim && i < polls; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    claim = TryClaim(code);
  }
  return claim;
}

bool PendingCommandSlot::Queue(int reg, int value, int polls) {
  // Taken as a direct claim first, so that the worker, which reads the register and the value
  // only after it has seen kQueuedWrite, never sees them half stored.
  return Queue(WaitClaim(kDirect, polls), reg, value);
}

bool PendingCommandSlot::Queue(Claim claim, int reg, int value) {
  if (claim.m_slot != this || claim.m_code != kDirect) return false;
  m_pendingRegister.store(reg);
  m_pendingValue.store(value);
  // From here the worker owns the slot: the claim is handed over, not released.
  claim.m_slot = nullptr;
  pendingOp.store(kQueuedWrite);
  if (platform::Worker* server = m_server.load()) server->Wake();
  return true;
}

void PendingCommandSlot::WaitForQueuedWrite(platform::Worker& self) const {
  // The wake is latched: one that came after the test below is not lost.
  if (pendingOp.load() != kQueuedWrite) self.WaitWake();
}

bool PendingCommandSlot::QueueWrite(int reg, int value, ui::Window& owner, int polls) {
  if (Queue(reg, value, polls)) return true;
  owner.MessageBox(kBusyText, res::kAppName);
  return false;
}

bool PendingCommandSlot::ServeQueuedWrite(const Writer& write,
                                          const std::function<void(int result)>& report) {
  if (pendingOp.load() != kQueuedWrite) return false;
  // The queued write belongs to the worker now; the claim frees the slot on every path.
  Claim claim(this, kQueuedWrite);
  const int result = write(static_cast<std::uint16_t>(m_pendingRegister.load()),
                           static_cast<std::uint16_t>(m_pendingValue.load()));
  report(result);
  return true;
}

void PendingCommandSlot::Release(int code) {
  int expected = code;
  pendingOp.compare_exchange_strong(expected, kIdle);
}
