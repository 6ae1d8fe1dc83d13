#pragma once

#include <mutex>
#include <string_view>

namespace ui {
class Window;
}

// The update page's log: a list box that every thread of the firmware update adds lines to, in
// the order they come, at the end of the list. It keeps the latest kMaxLines lines: the oldest
// go as new ones come, so that a peer that talks without end cannot fill the memory. It is bound
// to the page's list box while the page stands; a line added while it is unbound goes nowhere.
class UpdateLog {
 public:
  static constexpr int kMaxLines = 5000;

  void Bind(ui::Window* window, int id);
  void Unbind();

  void AddString(std::string_view line);
  void ResetContent();

 private:
  std::mutex m_mutex;  // held across each use of the window, so that Unbind waits for it
  ui::Window* m_window = nullptr;
  int m_id = 0;
};

extern UpdateLog g_updateLog;
