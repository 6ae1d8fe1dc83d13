/*
 * Keeps one record per message box, open or answered, under one mutex. Waiters in Wait() are woken
 * through the condition variable, and the change callback is called after each change. Answer(),
 * ReleaseOwner() and Shutdown() each set a record's answer only when it has none. The shown code
 * removes no records, so Journal() returns every box opened.
 */
#include "platform/ui/box_board.h"

#include <algorithm>

namespace ui {

std::uint64_t BoxBoard::Open(const BoxRequest& request, const void* owner, const void* top) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(m_mutex);
    // Even after shutdown the record is stored, already answered, but the caller gets 0 in place
    // of its id.
    id = m_nextId++;
    Record record{id, request, owner, top, std::nullopt, false};
    if (m_shutDown) {
      record.answer = SafeAnswer(request.buttons);
      record.released = true;
      id = 0;
    }
    m_records.push_back(std::move(record));
  }
  // Changed() is called outside the lock, so a callback that reads the board does not block on its
  // non-recursive mutex.
  Changed();
  return id;
}

BoxBoard::Record* BoxBoard::Find(std::uint64_t id) {
  auto it = std::find_if(m_records.begin(), m_records.end(),
                         [id](const Record& r) { return r.id == id; });
  return it == m_records.end() ? nullptr : &*it;
}

bool BoxBoard::Answer(std::uint64_t id, ui::Answer answer) {
  {
    std::lock_guard lock(m_mutex);
    Record* record = Find(id);
    // An unknown id or one already answered is refused, so a late click after a release leaves the
    // safe answer in place.
    if (record == nullptr || record->answer) return false;
    record->answer = answer;
  }
  m_cv.notify_all();
  Changed();
  return true;
}

bool BoxBoard::IsDone(std::uint64_t id) const {
  std::lock_guard lock(m_mutex);
  auto it = std::find_if(m_records.begin(), m_records.end(),
                         [id](const Record& r) { return r.id == id; });
  // An unknown id counts as done, so a loop waiting on it ends.
  return it == m_records.end() || it->answer.has_value();
}

ui::Answer BoxBoard::Wait(std::uint64_t id) {
  std::unique_lock lock(m_mutex);
  Record* record = nullptr;
  // Waits for a person: no time bound, but shutdown and the owner's end release it.
  m_cv.wait(lock, [&] {
    record = Find(id);
    return record == nullptr || record->answer.has_value();
  });
  // An id not on the board gives Cancel.
  return record == nullptr ? ui::Answer::Cancel : *record->answer;
}

void BoxBoard::ReleaseOwner(const void* owner) {
  bool any = false;
  {
    std::lock_guard lock(m_mutex);
    for (Record& record : m_records) {
      // A box matches by its owner window or by the top window it is modal to, so the end of
      // either one releases it.
      if (!record.answer && (record.owner == owner || record.top == owner)) {
        record.answer = SafeAnswer(record.request.buttons);
        record.released = true;
        any = true;
      }
    }
  }
  if (any) {
    m_cv.notify_all();
    Changed();
  }
}

void BoxBoard::Shutdown() {
  {
    std::lock_guard lock(m_mutex);
    m_shutDown = true;
    for (Record& record : m_records) {
      if (!record.answer) {
        record.answer = SafeAnswer(record.request.buttons);
        record.released = true;
      }
    }
  }
  m_cv.notify_all();
  Changed();
}

bool BoxBoard::IsShutDown() const {
  std::lock_guard lock(m_mutex);
  return m_shutDown;
}

bool BoxBoard::BlocksInput(const void* top) const {
  std::lock_guard lock(m_mutex);
  // True while any unanswered box is modal to top; its answer, by a person, a release or shutdown,
  // lifts the block.
  return std::any_of(m_records.begin(), m_records.end(),
                     [top](const Record& r) { return !r.answer && r.top == top; });
}

std::vector<BoxBoard::Record> BoxBoard::Open() const {
  std::lock_guard lock(m_mutex);
  std::vector<Record> open;
  for (const Record& record : m_records) {
    // Open() copies only unanswered records, while Journal() copies them all.
    if (!record.answer) open.push_back(record);
  }
  return open;
}

std::vector<BoxBoard::Record> BoxBoard::Journal() const {
  std::lock_guard lock(m_mutex);
  return m_records;
}

void BoxBoard::Changed() {
  if (m_changed) m_changed();
}

}  // namespace ui
