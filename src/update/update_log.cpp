/*
 * Passes lines and resets to the bound list box under one lock; while unbound, each call does
 * nothing.
 */
#include "update/update_log.h"

#include "platform/ui/window.h"

UpdateLog g_updateLog;

void UpdateLog::Bind(ui::Window* window, int id) {
  std::lock_guard lock(m_mutex);
  m_window = window;
  m_id = id;
}

void UpdateLog::Unbind() {
  Bind(nullptr, 0);
}

void UpdateLog::AddString(std::string_view line) {
  std::lock_guard lock(m_mutex);
  if (m_window == nullptr) return;
  const int index = m_window->ListBoxAdd(m_id, line);
  // A line that lands at index 5000 drops 5000 + 1 - 5000 = 1 oldest line, leaving kMaxLines.
  if (index >= kMaxLines) m_window->ListBoxDropFirst(m_id, index + 1 - kMaxLines);
}

void UpdateLog::ResetContent() {
  std::lock_guard lock(m_mutex);
  if (m_window != nullptr) m_window->ListBoxReset(m_id);
}
