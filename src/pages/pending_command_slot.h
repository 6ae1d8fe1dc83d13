#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {
class Worker;
}
namespace ui {
class Window;
}

// The one piece of shared state through which a control page's handlers (UI thread), its write
// worker and its refresh thread take turns with the converter. It holds one command; a command
// that finds it taken is refused, never kept for later.
//
// Every claim is a compare-and-set from idle, and only the party that made a claim gives it
// back (a Claim releases on destruction): nobody overwrites a command queued by someone else.
//
//   Handler:        if (!m_slot.QueueWrite(650, 1, Wnd())) return;   // busy box shown
//   Write worker:   m_slot.ServeQueuedWrite(write, report); m_slot.WaitForQueuedWrite(self);
//   Direct command: auto claim = m_slot.WaitClaim(PendingCommandSlot::kDirect);
//                   if (!claim) { busy box; return; }
//                   r = claim.Write(write, 4007, code);  ... the claim ends with its scope
//   Refresh:        auto claim = m_slot.TryClaim(PendingCommandSlot::kRefreshing);
//                   if (!claim) return;  ... read ...
class PendingCommandSlot {
 public:
  // State codes of `pendingOp`.
  static constexpr int kIdle = 0;
  static constexpr int kDirect = 1;        // a command talks to the converter itself
  static constexpr int kRefreshing = 3;    // the page's refresh is reading
  static constexpr int kQueuedWrite = 6;   // one single-register write waits for the worker
  static constexpr int kQueuedMulti = 16;  // reserved for a queued write of several registers
  // A waiting claim tests the slot this many times, 1 ms apart (about 30 ms in all).
  static constexpr int kWaitPolls = 30;
  // What an empty claim's Write returns: the result of a link that stayed busy.
  static constexpr int kNotClaimed = -1;

  // Performs one single-register write and returns the master's result code. The value goes
  // out as its low 16 bits.
  using Writer = std::function<int(std::uint16_t reg, std::uint16_t value)>;

  // The slot held by one party. Move-only; gives the slot back when it ends (or on Release()),
  // and only if the slot still holds this party's code.
  class Claim {
   public:
    Claim() = default;
    ~Claim() { Release(); }
    Claim(Claim&& other) noexcept;
    Claim& operator=(Claim&& other) noexcept;
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    explicit operator bool() const { return m_slot != nullptr; }
    int Code() const { return m_code; }
    // Records the register and value in the slot, as every direct write does, and writes. An
    // empty claim writes nothing and returns kNotClaimed.
    int Write(const Writer& write, int reg, int value);
    void Release();

   private:
    friend class PendingCommandSlot;
    Claim(PendingCommandSlot* slot, int code) : m_slot(slot), m_code(code) {}
    PendingCommandSlot* m_slot = nullptr;
    int m_code = kIdle;
  };

  PendingCommandSlot() = default;
  PendingCommandSlot(const PendingCommandSlot&) = delete;
  PendingCommandSlot& operator=(const PendingCommandSlot&) = delete;

  // One compare-and-set from idle to `code`; an empty claim when the slot is taken.
  Claim TryClaim(int code);
  // TryClaim, retried after 1 ms up to `polls` times: the handlers' wait of about 30 ms.
  Claim WaitClaim(int code, int polls = kWaitPolls);

  // Hands one single-register write to the write worker: waits for the slot as WaitClaim does,
  // then stores the register and the value and publishes kQueuedWrite. False when the slot
  // stayed taken; nothing is stored then.
  bool Queue(int reg, int value, int polls = kWaitPolls);
  // Hands a direct claim over to the write worker as a queued write of `reg` and `value`, for a
  // handler that must work out the value while it holds the slot. False (nothing stored) for
  // an empty claim or one of another code.
  bool Queue(Claim claim, int reg, int value);
  // Queue, and when the slot stays taken tells the engineer kBusyText in a box owned by `owner`
  // (the application's caption, an OK button). UI thread.
  bool QueueWrite(int reg, int value, ui::Window& owner, int polls = kWaitPolls);

  // One step of a page's write worker: when a write is queued, performs it, hands the result to
  // `report` (which may sit in a message box until the engineer closes it) and only then frees
  // the slot. Any other code is left alone. True when a write was performed.
  bool ServeQueuedWrite(const Writer& write, const std::function<void(int result)>& report);

  // The write worker that serves this slot: Queue() wakes it, so that it sleeps between writes
  // instead of testing the slot every few milliseconds. Set when the worker starts and cleared
  // before it goes (both on the UI thread, where Queue() runs too).
  void ServeWith(platform::Worker* worker) { m_server.store(worker); }
  // The write worker's wait between two writes: returns at once when a write is queued, else
  // when the next one is queued or the worker is stopping.
  void WaitForQueuedWrite(platform::Worker& self) const;

  bool IsIdle() const { return pendingOp.load() == kIdle; }

  // The slot's state code (see above).
  std::atomic<int> pendingOp{kIdle};
  // Register and value of the queued write, or of the direct write in progress.
  std::atomic<int> m_pendingRegister{0};
  std::atomic<int> m_pendingValue{0};

 private:
  // Gives the slot back if it holds `code`.
  void Release(int code);

  std::atomic<platform::Worker*> m_server{nullptr};
};

// The notice of a command refused because the slot stayed taken.
inline constexpr std::string_view kBusyText = "Communication busy, try again later！";
