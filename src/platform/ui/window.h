#pragma once

// ui::Window: a live dialog built from a template, with its controls addressed by id.
//
// How a page uses the layer:
//   const ui::DialogTemplate kDialog134{134, 508, 299, "", {}, {
//       ui::Control(1001, ui::ControlKind::Button, {19, 54, 54, 14}, "Start"),
//       ui::Control(1011, ui::ControlKind::Edit, {125, 145, 65, 14}, "", ui::style::Border)}};
//
//   class Regulation : public ui::Handler {
//    public:
//     void Create(ui::Backend& b, ui::Window& host) {
//       m_wnd = b.CreateChild(kDialog134, *this, host);
//     }
//     void OnCommand(int id, ui::Notify code, int) override {   // on the UI thread
//       if (id == 1001 && code == ui::Notify::Clicked) Queue(650, 1);
//     }
//     bool OnKey(ui::Key key) override { return key == ui::Key::Escape; }  // swallow Esc
//     void Refresh() {                                            // on a worker
//       m_wnd->SetText(1011, "12.5");
//       if (failed) m_wnd->MessageBox("Waiting to receive data timeout!", "Tolvane");
//     }
//     std::unique_ptr<ui::Window> m_wnd;
//   };
//
// Every control operation below may be called from any thread. The state lives in the window
// behind one mutex, so a read never waits for the UI thread; the backend mirrors changes onto
// the screen on the UI thread, one coalesced sync per window however many changes a worker
// makes. Values set by the program raise no command. MessageBox blocks a worker until the
// engineer answers (or Backend::Shutdown releases it). An id the dialog doesn't have is
// ignored: setters do nothing, getters return the empty value. A window is destroyed after the
// workers that use it are joined, and before its host.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/geometry.h"
#include "platform/ui/handler.h"
#include "platform/ui/message_box.h"

namespace ui {

enum class Align { Left, Center, Right };

// An entry of a top window's system menu.
struct MenuItem {
  int command = 0;
  std::string text;  // '&' marks the access key
};

struct ListColumn {
  std::string text;
  int width = 0;  // pixels
  Align align = Align::Left;
};

namespace detail {

struct ListRow {
  std::uint64_t key = 0;      // stable while the row lives, so a mirror can follow inserts
  std::uint64_t version = 0;  // raised by every change of the row
  bool checked = false;
  std::vector<std::string> cells;  // one per column, at least one
};

// One control's state. `version` rises with every change; a mirror compares it with the one it
// last showed.
struct ControlState {
  int id = kNoId;
  ControlKind kind = ControlKind::Static;
  std::uint32_t style = 0;
  int group = 0;  // radios with the same group number are exclusive
  Rect rect;
  std::string text;  // also the edit text of an editable combo
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::vector<std::string> items;  // combo items, tab captions
  std::uint64_t itemsVersion = 0;
  int sel = -1;  // combo, tab, list view selection
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  std::uint64_t structure = 0;  // list view: raised by column and row inserts and deletes
  std::uint64_t nextKey = 0;
  std::deque<std::string> lines;  // list box; dropping its oldest line costs the same at any length
  std::uint64_t linesReset = 0;   // raised when the list box is emptied
  std::uint64_t linesDropped = 0;  // oldest lines removed since it was last emptied
  int rangeLow = 0;
  int rangeHigh = 100;
  int pos = 0;
  std::array<int, 4> fields{-1, -1, -1, -1};  // address fields, -1 blank
  std::uint64_t version = 0;
};

}  // namespace detail

class Window {
 public:
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int DialogId() const { return m_dialogId; }
  Window* Host() const { return m_host; }
  Window& Top();
  // The window whose top window this one blocks while shown (a modal top window), or null.
  Window* ModalOwner() const { return m_modalOwner; }
  Backend& GetBackend() const { return m_backend; }
  Handler& GetHandler() const { return m_handler; }

  // --- Text: statics, edits, buttons, check boxes, group boxes; the edit text of an editable
  // combo (a drop-down list selects the item with that text); "a.b.c.d" for an address.
  void SetText(int id, std::string_view text);
  std::string GetText(int id) const;
  // The text as a decimal integer (rules: ParseDialogInt); 0 and *translated false when it
  // isn't one.
  int GetInt(int id, bool* translated = nullptr) const;
  unsigned GetUInt(int id, bool* translated = nullptr) const;
  void SetInt(int id, std::int64_t value);

  void Enable(int id, bool enable = true);
  bool IsEnabled(int id) const;
  void Show(int id, bool show = true);
  bool IsVisible(int id) const;
  void SetCheck(int id, bool checked);
  bool IsChecked(int id) const;

  // --- Combo boxes. Index results are -1 for an error or no selection.
  void ComboReset(int id);                      // items, selection and edit text
  int ComboAdd(int id, std::string_view text);  // sorted place if Sorted, else at the end
  int ComboInsert(int id, int index, std::string_view text);  // -1: at the end; never sorts
  int ComboDelete(int id, int index);                         // items left, or -1
  int ComboCount(int id) const;
  std::string ComboItem(int id, int index) const;
  int ComboGetSel(int id) const;
  // Selects `index` and shows its text; -1 or an index outside the list clears the selection
  // (and the edit text) and returns -1.
  int ComboSetSel(int id, int index);

  // --- List views (report mode).
  int ListInsertColumn(int id, int index, std::string_view text, int width,
                       Align align = Align::Left);
  int ListColumnCount(int id) const;
  // Inserts a row whose first cell is `text` at `index` (at the end when out of range); returns
  // its index.
  int ListInsertRow(int id, int index, std::string_view text);
  bool ListSetCell(int id, int row, int column, std::string_view text);
  std::string ListCell(int id, int row, int column) const;
  bool ListDeleteRow(int id, int row);
  void ListDeleteAll(int id);
  int ListRowCount(int id) const;
  bool ListSetRowCheck(int id, int row, bool checked);
  bool ListRowChecked(int id, int row) const;
  int ListSelectedRow(int id) const;
  int ListSelectRow(int id, int row);  // -1 or out of range clears

  // --- List boxes.
  int ListBoxAdd(int id, std::string_view line);  // appends; returns its index
  void ListBoxReset(int id);
  // Removes the first (oldest) `count` lines, as a log that keeps only its latest lines does.
  void ListBoxDropFirst(int id, int count);
  int ListBoxCount(int id) const;
  std::string ListBoxLine(int id, int index) const;

  // --- Progress bars (the position is kept inside the range).
  void SetProgressRange(int id, int low, int high);
  void SetProgressPos(int id, int pos);
  int ProgressPos(int id) const;

  // --- IPv4 address controls: host order, first field most significant.
  void SetAddress(int id, std::uint32_t address);
  void ClearAddress(int id);
  // Number of non-blank fields (0: blank); blank fields read as 0 in *address.
  int GetAddress(int id, std::uint32_t* address) const;
  bool IsAddressBlank(int id) const;

  // --- Tab controls.
  int TabInsert(int id, int index, std::string_view text);
  int TabCount(int id) const;
  int TabGetSel(int id) const;
  int TabSetSel(int id, int index);

  // Moves the keyboard focus to a control of this window.
  void SetFocus(int id);

  // --- The window. Pixels; a child's rectangle is in its host's client coordinates.
  void ShowWindow(bool show);
  bool IsWindowVisible() const;
  void MoveWindow(const Rect& rect);
  Rect WindowRect() const;
  Rect ClientRect() const;  // {0, 0, width, height}
  Rect ControlRect(int id) const;
  void MoveControl(int id, const Rect& rect);
  // Invalidates the whole window, its background included, and has it painted anew at once
  // (from a worker: as soon as the UI thread gets to it), whether or not its state changed.
  void Repaint();
  // How many repaints the program has asked for.
  std::uint64_t Repaints() const { return m_repaints.load(); }
  // Ends the top window's Run (no OnClose).
  void EndDialog();
  bool Ended() const { return m_ended.load(); }

  // Adds an entry to the top window's system menu (the Qt backend offers it as the window's
  // context menu); choosing it calls the handler's OnSysCommand(command).
  void AppendSystemMenu(int command, std::string_view text);
  std::vector<MenuItem> SystemMenu() const;

  // Timers tick OnTimer(id) on the UI thread; setting a running timer restarts its period.
  virtual void SetTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;

  void Post(std::function<void()> task) { m_backend.Post(std::move(task)); }
  bool Invoke(std::function<void()> task) { return m_backend.Invoke(std::move(task)); }
  // A box owned by this window.
  Answer MessageBox(std::string_view text, std::string_view caption, Buttons buttons = Buttons::Ok,
                    Icon icon = Icon::None) {
    return m_backend.MessageBox(this, text, caption, buttons, icon);
  }

  // --- For backends (UI thread): the engineer's input updates the state, then the handler
  // hears of it. False when the control can't take input (unknown, disabled or hidden).
  bool UserClick(int id);
  bool UserEdit(int id, std::string_view text);
  bool UserSelect(int id, int index);
  bool UserCheckRow(int id, int row, bool checked);
  // False when the system menu has no such command.
  bool UserSysCommand(int command);
  // Routes Enter/Esc from this window, which holds the focus (on `focusId`, kNoId for none),
  // outwards. Unswallowed Enter clicks the focused push button, else the top's default button.
  void RouteKey(Key key, int focusId);
  void DeliverTimer(int id);
  void DeliverSize();  // to this window's handler and then its children's
  void DeliverClose();
  // True when the engineer can act on the control now.
  bool AcceptsInput(int id) const;
  // Copies out one control's state (a mirror then applies it without holding the lock).
  template <typename F>
  void WithControls(F&& f) const {
    std::lock_guard lock(m_mutex);
    f(m_controls);
  }
  bool IsEditableCombo(int id) const;
  std::uint64_t WindowVersion() const;
  BaseUnits Units() const { return m_units; }
  const std::string& Caption() const { return m_caption; }
  const FontSpec& Font() const { return m_font; }
  // Called by the mirror when it starts a sync.
  void SyncStarted() { m_syncPending.store(false); }
  // The mirror reports the size the screen gave the window (no sync is requested).
  bool StoreActualRect(const Rect& rect);
  // UI thread, in the derived teardown: tasks posted by PostToSelf no longer run.
  void Expire() { m_token.reset(); }

 protected:
  // `modalOwner`: for a top window that is modal to another (Backend::CreateModal).
  Window(Backend& backend, const DialogTemplate& tmpl, Handler& handler, Window* host,
         BaseUnits units, Window* modalOwner = nullptr);

  // A change waits to be mirrored: the backend schedules one sync (once per burst).
  virtual void RequestSync() = 0;
  virtual void RequestFocus(int id) = 0;
  // The window ended (EndDialog); the backend hides it and ends Run.
  virtual void OnEnded() {}
  // An entry was added to the system menu.
  virtual void OnSystemMenuChanged() {}
  // Repaint() was called: the backend paints the whole window anew (nothing to paint headless).
  virtual void RequestRepaint() {}
  // Detaches from the host; derived destructors call it after their teardown.
  void Detach();
  // Posts a task that runs only while this window lives. Windows end on the UI thread (see
  // Expire), where these tasks run too, so the check and the run can't be split by the end.
  void PostToSelf(std::function<void()> task);

 private:
  template <typename R, typename F>
  R Read(int id, R fallback, F&& f) const;
  template <typename R, typename F>
  R Change(int id, R fallback, F&& f);
  void Touch();
  // The program moved or resized the window; a top window's handlers then hear OnSize.
  void OnMoved(bool resized);
  void SetFlag(int id, bool detail::ControlState::*flag, bool value);
  bool Flag(int id, bool detail::ControlState::*flag) const;
  detail::ControlState* Find(int id);
  const detail::ControlState* Find(int id) const;

  Backend& m_backend;
  Handler& m_handler;
  Window* m_host;
  Window* const m_modalOwner;
  const int m_dialogId;
  const BaseUnits m_units;
  const std::string m_caption;
  const FontSpec m_font;
  std::atomic<bool> m_syncPending{false};
  std::atomic<bool> m_ended{false};
  std::atomic<std::uint64_t> m_repaints{0};
  std::shared_ptr<char> m_token = std::make_shared<char>(0);

  mutable std::mutex m_mutex;
  std::vector<detail::ControlState> m_controls;
  std::unordered_map<int, std::size_t> m_index;
  std::vector<Window*> m_children;
  std::vector<MenuItem> m_systemMenu;
  bool m_visible = false;
  Rect m_rect;
  std::uint64_t m_windowVersion = 0;
};

}  // namespace ui
