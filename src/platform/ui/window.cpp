/*
 * Keeps each window's control state (text, flags, combo and tab items, list rows, list-box lines,
 * progress values and address fields) in memory under one mutex, apart from any widgets. Program
 * calls edit it through Change, which runs the edit under the lock, bumps the control's version
 * when something changed and then, outside the lock, calls Touch to request one sync and notify
 * the backend; reads go through Read, which returns a fallback for ids not in the index. The User*
 * calls apply the engineer's input to the same state, only for enabled and visible controls, and
 * call the handler's OnCommand after the lock is released. Windows form a tree through m_host: the
 * constructor adds a child to its host's list and Detach removes it; keys, size and close travel
 * along that tree. Deferred work goes through PostToSelf, which runs a task only while m_token
 * still holds its object.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/dialog_int.h"

namespace ui {
namespace {

using detail::ControlState;
using detail::ListRow;

// Only list views count; the list calls return their fallback (-1, false, 0 or an empty string)
// for any other kind.
bool IsList(const ControlState& c) {
  return c.kind == ControlKind::ListView;
}

// Byte order with ASCII letters folded, as a sorted combo compares its items.
bool LessNoCase(std::string_view a, std::string_view b) {
  // Compares the common prefix byte by byte; if that prefix is equal the shorter string sorts
  // first, so "ab" < "abc", and "abc" < "ABD" because c < d after folding.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Only A to Z are folded; the cast to unsigned char makes bytes from 0x80 up sort after ASCII
    // rather than before it as negative chars.
    auto fold = [](char c) {
      return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
  }
  return a.size() < b.size();
}

// Equal when neither sorts before the other, so "Auto" and "AUTO" match.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return !LessNoCase(a, b) && !LessNoCase(b, a);
}

// A blank field (-1) adds no digits, so {10, -1, 0, -1} gives "10..0.", the same form ParseAddress
// reads back.
std::string FormatAddress(const std::array<int, 4>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += '.';
    if (fields[i] >= 0) text += FormatDialogInt(fields[i]);
  }
  return text;
}

// "a.b.c.d" with blank fields allowed ("10..0.") and values above 255 taken as 255.
std::array<int, 4> ParseAddress(std::string_view text) {
  // Every field starts blank and becomes a number only when a digit is seen in it.
  std::array<int, 4> fields{-1, -1, -1, -1};
  std::size_t field = 0;
  for (char c : text) {
    if (c == '.') {
      // The fourth dot ends parsing, so "1.2.3.4.5" yields 1, 2, 3, 4.
      if (++field == fields.size()) break;
    } else if (c >= '0' && c <= '9') {
      // max(..., 0) turns a blank field into 0 before its first digit; min caps each step, so
      // "300" goes 3, 30, 255 and stays 255 after more digits. Characters other than digits and
      // dots are skipped.
      fields[field] = std::min(255, std::max(fields[field], 0) * 10 + (c - '0'));
    }
  }
  return fields;
}

// An insert at or before the selection moves it down one (sel 2, insert at 2 gives 3); -1 stays -1
// for any index of 0 or more.
void AdjustSelAfterInsert(int& sel, int index) {
  if (sel >= index) ++sel;
}

// Erasing the selected item clears the selection; erasing one before it moves it up (sel 3, erase
// 1 gives 2).
void AdjustSelAfterErase(int& sel, int index) {
  if (sel == index) {
    sel = -1;
  } else if (sel > index) {
    --sel;
  }
}

}  // namespace

// Converts the template's dialog units to pixels and seeds one ControlState per template control,
// in template order.
Window::Window(Backend& backend, const DialogTemplate& tmpl, Handler& handler, Window* host,
               BaseUnits units, Window* modalOwner)
    : m_backend(backend),
      m_handler(handler),
      m_host(host),
      m_modalOwner(modalOwner),
      m_dialogId(tmpl.id),
      m_units(units),
      m_caption(tmpl.caption),
      m_font(tmpl.font) {
  m_rect = ToPixels({0, 0, tmpl.width, tmpl.height}, units);
  // Only hosted windows start visible; a top window waits for ShowWindow.
  m_visible = host != nullptr;
  // Each GroupStart control opens the next group number and controls before the first one share
  // group 0; UserClick unchecks radios only within one group.
  int group = 0;
  m_controls.reserve(tmpl.controls.size());
  for (const ControlTemplate& t : tmpl.controls) {
    if (t.style & style::GroupStart) ++group;
    ControlState c;
    c.id = t.id;
    c.kind = t.kind;
    c.style = t.style;
    c.group = group;
    c.rect = ToPixels(t.place, units);
    c.enabled = !(t.style & style::Disabled);
    c.visible = !(t.style & style::Hidden);
    // Sorted combos insert each item after any that compare equal ignoring case, so template items
    // "b", "A", "a" end up as "A", "a", "b".
    if (t.kind == ControlKind::Combo) {
      for (const std::string& item : t.items) {
        auto at = (t.style & style::Sorted)
                      ? std::upper_bound(c.items.begin(), c.items.end(), item, LessNoCase)
                      : c.items.end();
        c.items.insert(at, item);
      }
    } else if (t.kind == ControlKind::Tab) {
      c.items = t.items;
    } else {
      c.text = t.text;
    }
    // Controls with kNoId stay in m_controls but not in m_index, so Find cannot reach them; for a
    // duplicate id emplace keeps the first control.
    if (t.id != kNoId) m_index.emplace(t.id, m_controls.size());
    m_controls.push_back(std::move(c));
  }
  // Taken under the host's mutex, since the host reads m_children under that lock in DeliverSize.
  if (m_host != nullptr) {
    std::lock_guard lock(m_host->m_mutex);
    m_host->m_children.push_back(this);
  }
}

Window::~Window() = default;

// Removes every entry for this window from the host's list, after telling the backend to forget
// it.
void Window::Detach() {
  m_backend.Forget(*this);
  if (m_host != nullptr) {
    std::lock_guard lock(m_host->m_mutex);
    auto& siblings = m_host->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

// The posted lambda holds only a weak copy of m_token, so once m_token releases its object the
// task is skipped instead of touching this window.
void Window::PostToSelf(std::function<void()> task) {
  std::weak_ptr<char> token = m_token;
  m_backend.Post([token, task = std::move(task)] {
    if (token.lock()) task();
  });
}

// Follows host links up to the window that has no host.
Window& Window::Top() {
  Window* w = this;
  while (w->m_host != nullptr) w = w->m_host;
  return *w;
}

// Callers here hold m_mutex while they use the returned pointer.
ControlState* Window::Find(int id) {
  auto it = m_index.find(id);
  return it == m_index.end() ? nullptr : &m_controls[it->second];
}

const ControlState* Window::Find(int id) const {
  auto it = m_index.find(id);
  return it == m_index.end() ? nullptr : &m_controls[it->second];
}

template <typename R, typename F>
R Window::Read(int id, R fallback, F&& f) const {
  // f runs under m_mutex and is not called for an unknown id.
  std::lock_guard lock(m_mutex);
  const ControlState* c = Find(id);
  return c == nullptr ? fallback : f(*c);
}

// f(control, changed) returns the result and sets `changed` when the state changed.
template <typename R, typename F>
R Window::Change(int id, R fallback, F&& f) {
  // A missing id returns the fallback with no version bump and no Touch.
  bool changed = false;
  R result = fallback;
  {
    std::lock_guard lock(m_mutex);
    ControlState* c = Find(id);
    if (c == nullptr) return fallback;
    result = f(*c, changed);
    // Only the edited control's version moves; edits that touch other controls bump theirs
    // themselves, as UserClick does.
    if (changed) ++c->version;
  }
  // Touch runs after the lock is released, so RequestSync and the backend see no held m_mutex.
  if (changed) Touch();
  return result;
}

void Window::Touch() {
  // Only the first change while m_syncPending is false requests a sync; later changes join it
  // until the flag is reset. The backend hears of every change.
  if (!m_syncPending.exchange(true)) RequestSync();
  m_backend.OnChanged();
}

// Window-level counter, bumped by ShowWindow and MoveWindow and kept apart from the per-control
// versions.
std::uint64_t Window::WindowVersion() const {
  std::lock_guard lock(m_mutex);
  return m_windowVersion;
}

// ---------------------------------------------------------------------------------- text

void Window::SetText(int id, std::string_view text) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    std::string next(text);
    switch (c.kind) {
      case ControlKind::IpAddress: {
        // Text is read as an address, so "10.0.0" sets 10, 0, 0 and a blank fourth field.
        const auto fields = ParseAddress(text);
        changed = fields != c.fields;
        c.fields = fields;
        return 0;
      }
      case ControlKind::Combo:
        // A fixed combo selects the first item that matches ignoring case and stores that item's
        // own spelling; SetText("auto") on "Off", "Auto" gives sel 1 and text "Auto". No match
        // leaves the state as it was.
        if (!(c.style & style::Editable)) {
          auto it = std::find_if(c.items.begin(), c.items.end(),
                                 [&](const std::string& item) { return EqualNoCase(item, text); });
          if (it == c.items.end()) return 0;
          const int sel = static_cast<int>(it - c.items.begin());
          changed = sel != c.sel;
          c.sel = sel;
          c.text = *it;
          return 0;
        }
        // An editable combo takes the text as typed and keeps its selection.
        break;
      // These kinds ignore SetText.
      case ControlKind::ListView:
      case ControlKind::ListBox:
      case ControlKind::Progress:
      case ControlKind::Tab:
        return 0;
      default:
        break;
    }
    changed = next != c.text;
    c.text = std::move(next);
    return 0;
  });
}

std::string Window::GetText(int id) const {
  // A fixed combo reports the item at sel rather than c.text, and an empty string when nothing is
  // selected.
  return Read(id, std::string(), [](const ControlState& c) -> std::string {
    if (c.kind == ControlKind::IpAddress) return FormatAddress(c.fields);
    if (c.kind == ControlKind::Combo && !(c.style & style::Editable)) {
      return c.sel >= 0 ? c.items[c.sel] : std::string();
    }
    return c.text;
  });
}

// A text that does not parse gives 0 with *translated set to false; GetUInt does the same but
// passes false where this passes true.
int Window::GetInt(int id, bool* translated) const {
  const auto value = ParseDialogInt(GetText(id), true);
  if (translated != nullptr) *translated = value.has_value();
  return value ? static_cast<int>(*value) : 0;
}

unsigned Window::GetUInt(int id, bool* translated) const {
  const auto value = ParseDialogInt(GetText(id), false);
  if (translated != nullptr) *translated = value.has_value();
  return value ? static_cast<unsigned>(*value) : 0u;
}

// Goes through SetText, so the kind rules there apply.
void Window::SetInt(int id, std::int64_t value) {
  SetText(id, FormatDialogInt(value));
}

// ------------------------------------------------------------------ state and check marks

void Window::SetFlag(int id, bool detail::ControlState::*flag, bool value) {
  // `flag` points at one bool member, so this one routine serves enabled, visible and checked.
  Change(id, 0, [&](ControlState& c, bool& changed) {
    changed = c.*flag != value;
    c.*flag = value;
    return 0;
  });
}

bool Window::Flag(int id, bool detail::ControlState::*flag) const {
  return Read(id, false, [&](const ControlState& c) { return c.*flag; });
}

void Window::Enable(int id, bool enable) {
  SetFlag(id, &ControlState::enabled, enable);
}
bool Window::IsEnabled(int id) const {
  return Flag(id, &ControlState::enabled);
}
void Window::Show(int id, bool show) {
  SetFlag(id, &ControlState::visible, show);
}
bool Window::IsVisible(int id) const {
  return Flag(id, &ControlState::visible);
}
// Sets only this control; unlike UserClick it does not uncheck the other radios in its group.
void Window::SetCheck(int id, bool checked) {
  SetFlag(id, &ControlState::checked, checked);
}
bool Window::IsChecked(int id) const {
  return Flag(id, &ControlState::checked);
}

// ------------------------------------------------------------------------------ combos

void Window::ComboReset(int id) {
  // itemsVersion moves only when there were items, so a reset that clears just the selection and
  // text does not mark the item list as new.
  Change(id, 0, [&](ControlState& c, bool& changed) {
    changed = !c.items.empty() || c.sel != -1 || !c.text.empty();
    if (!c.items.empty()) ++c.itemsVersion;
    c.items.clear();
    c.sel = -1;
    c.text.clear();
    return 0;
  });
}

int Window::ComboAdd(int id, std::string_view text) {
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    // Sorted combos insert after items equal ignoring case and others append; with "A", "c" and
    // sel 1, adding "b" returns 1 and moves sel to 2. The kind is not checked.
    auto at = (c.style & style::Sorted)
                  ? std::upper_bound(c.items.begin(), c.items.end(), text, LessNoCase)
                  : c.items.end();
    const int index = static_cast<int>(at - c.items.begin());
    c.items.insert(at, std::string(text));
    AdjustSelAfterInsert(c.sel, index);
    ++c.itemsVersion;
    changed = true;
    return index;
  });
}

int Window::ComboInsert(int id, int index, std::string_view text) {
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    const int count = static_cast<int>(c.items.size());
    // A negative index appends and one past the end is refused with -1; the Sorted style is not
    // applied here.
    if (index < 0) index = count;
    if (index > count) return -1;
    c.items.insert(c.items.begin() + index, std::string(text));
    AdjustSelAfterInsert(c.sel, index);
    ++c.itemsVersion;
    changed = true;
    return index;
  });
}

int Window::ComboDelete(int id, int index) {
  // Returns the number of items left, or -1 for an index out of range.
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (index < 0 || index >= static_cast<int>(c.items.size())) return -1;
    c.items.erase(c.items.begin() + index);
    AdjustSelAfterErase(c.sel, index);
    ++c.itemsVersion;
    changed = true;
    return static_cast<int>(c.items.size());
  });
}

int Window::ComboCount(int id) const {
  return Read(id, 0, [](const ControlState& c) { return static_cast<int>(c.items.size()); });
}

std::string Window::ComboItem(int id, int index) const {
  return Read(id, std::string(), [&](const ControlState& c) {
    return index >= 0 && index < static_cast<int>(c.items.size()) ? c.items[index] : std::string();
  });
}

int Window::ComboGetSel(int id) const {
  return Read(id, -1, [](const ControlState& c) { return c.sel; });
}

// Any index out of range, -1 included, clears both selection and text and returns -1.
int Window::ComboSetSel(int id, int index) {
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    const bool valid = index >= 0 && index < static_cast<int>(c.items.size());
    const int sel = valid ? index : -1;
    std::string text = valid ? c.items[index] : std::string();
    changed = sel != c.sel || text != c.text;
    c.sel = sel;
    c.text = std::move(text);
    return sel;
  });
}

// -------------------------------------------------------------------------- list views

int Window::ListInsertColumn(int id, int index, std::string_view text, int width, Align align) {
  // An index out of range appends the column.
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (!IsList(c)) return -1;
    const int count = static_cast<int>(c.columns.size());
    if (index < 0 || index > count) index = count;
    // The first column takes over the cell every row already has.
    if (count > 0) {
      for (ListRow& row : c.rows) {
        row.cells.insert(row.cells.begin() + index, std::string());
        row.version = c.version + 1;
      }
    }
    c.columns.insert(c.columns.begin() + index, ListColumn{std::string(text), width, align});
    // structure counts changes of rows or columns, apart from cell edits, which move only the
    // row's version.
    ++c.structure;
    changed = true;
    return index;
  });
}

int Window::ListColumnCount(int id) const {
  return Read(id, 0, [](const ControlState& c) { return static_cast<int>(c.columns.size()); });
}

int Window::ListInsertRow(int id, int index, std::string_view text) {
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (!IsList(c)) return -1;
    const int count = static_cast<int>(c.rows.size());
    if (index < 0 || index > count) index = count;
    ListRow row;
    // Each row gets a key unique within the control that stays with it when other rows move its
    // index.
    row.key = ++c.nextKey;
    row.version = c.version + 1;
    // At least one cell even with no columns, so cells[0] always exists.
    row.cells.resize(std::max<std::size_t>(1, c.columns.size()));
    row.cells[0] = std::string(text);
    c.rows.insert(c.rows.begin() + index, std::move(row));
    AdjustSelAfterInsert(c.sel, index);
    ++c.structure;
    changed = true;
    return index;
  });
}

bool Window::ListSetCell(int id, int row, int column, std::string_view text) {
  return Change(id, false, [&](ControlState& c, bool& changed) {
    // A valid cell returns true even when its text is unchanged; only a bad row, column or kind
    // gives false.
    if (!IsList(c) || row < 0 || row >= static_cast<int>(c.rows.size())) return false;
    ListRow& r = c.rows[row];
    if (column < 0 || column >= static_cast<int>(r.cells.size())) return false;
    if (r.cells[column] != text) {
      r.cells[column] = std::string(text);
      r.version = c.version + 1;
      changed = true;
    }
    return true;
  });
}

std::string Window::ListCell(int id, int row, int column) const {
  return Read(id, std::string(), [&](const ControlState& c) {
    if (!IsList(c) || row < 0 || row >= static_cast<int>(c.rows.size())) return std::string();
    const ListRow& r = c.rows[row];
    return column >= 0 && column < static_cast<int>(r.cells.size()) ? r.cells[column]
                                                                    : std::string();
  });
}

bool Window::ListDeleteRow(int id, int row) {
  return Change(id, false, [&](ControlState& c, bool& changed) {
    if (!IsList(c) || row < 0 || row >= static_cast<int>(c.rows.size())) return false;
    c.rows.erase(c.rows.begin() + row);
    AdjustSelAfterErase(c.sel, row);
    ++c.structure;
    changed = true;
    return true;
  });
}

// Nothing happens, and no sync is requested, when the list is already empty.
void Window::ListDeleteAll(int id) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    if (!IsList(c) || c.rows.empty()) return 0;
    c.rows.clear();
    c.sel = -1;
    ++c.structure;
    changed = true;
    return 0;
  });
}

int Window::ListRowCount(int id) const {
  return Read(
      id, 0, [](const ControlState& c) { return IsList(c) ? static_cast<int>(c.rows.size()) : 0; });
}

// Unlike UserCheckRow this needs no CheckBoxes style and no enabled, visible control, and sends no
// notification.
bool Window::ListSetRowCheck(int id, int row, bool checked) {
  return Change(id, false, [&](ControlState& c, bool& changed) {
    if (!IsList(c) || row < 0 || row >= static_cast<int>(c.rows.size())) return false;
    ListRow& r = c.rows[row];
    if (r.checked != checked) {
      r.checked = checked;
      r.version = c.version + 1;
      changed = true;
    }
    return true;
  });
}

bool Window::ListRowChecked(int id, int row) const {
  return Read(id, false, [&](const ControlState& c) {
    return IsList(c) && row >= 0 && row < static_cast<int>(c.rows.size()) && c.rows[row].checked;
  });
}

int Window::ListSelectedRow(int id) const {
  return Read(id, -1, [](const ControlState& c) { return IsList(c) ? c.sel : -1; });
}

// A row out of range clears the selection and returns -1.
int Window::ListSelectRow(int id, int row) {
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (!IsList(c)) return -1;
    const int sel = row >= 0 && row < static_cast<int>(c.rows.size()) ? row : -1;
    changed = sel != c.sel;
    c.sel = sel;
    return sel;
  });
}

// --------------------------------------------------------------------------- list boxes

int Window::ListBoxAdd(int id, std::string_view line) {
  // Appends only and returns the new line's index; -1 for other kinds.
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (c.kind != ControlKind::ListBox) return -1;
    c.lines.emplace_back(line);
    changed = true;
    return static_cast<int>(c.lines.size()) - 1;
  });
}

// linesReset counts every reset, even of an empty box, and the dropped count starts over from 0.
void Window::ListBoxReset(int id) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    if (c.kind != ControlKind::ListBox) return 0;
    c.lines.clear();
    c.linesDropped = 0;
    ++c.linesReset;
    changed = true;
    return 0;
  });
}

// Drops from the front and adds to linesDropped; with 5 lines, dropping 3 leaves 2 and adds 3, and
// dropping 10 drops all 5.
void Window::ListBoxDropFirst(int id, int count) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    if (c.kind != ControlKind::ListBox || count <= 0) return 0;
    const auto n = std::min(c.lines.size(), static_cast<std::size_t>(count));
    if (n == 0) return 0;
    c.lines.erase(c.lines.begin(), c.lines.begin() + static_cast<std::ptrdiff_t>(n));
    c.linesDropped += n;
    changed = true;
    return 0;
  });
}

int Window::ListBoxCount(int id) const {
  return Read(id, 0, [](const ControlState& c) { return static_cast<int>(c.lines.size()); });
}

std::string Window::ListBoxLine(int id, int index) const {
  return Read(id, std::string(), [&](const ControlState& c) {
    return index >= 0 && index < static_cast<int>(c.lines.size()) ? c.lines[index] : std::string();
  });
}

// ---------------------------------------------------------------------- progress bars

void Window::SetProgressRange(int id, int low, int high) {
  // Reversed bounds are swapped and the position is pulled into range: (100, 0) with pos 150
  // becomes 0..100 with pos 100.
  Change(id, 0, [&](ControlState& c, bool& changed) {
    if (high < low) std::swap(low, high);
    const int pos = std::clamp(c.pos, low, high);
    changed = low != c.rangeLow || high != c.rangeHigh || pos != c.pos;
    c.rangeLow = low;
    c.rangeHigh = high;
    c.pos = pos;
    return 0;
  });
}

void Window::SetProgressPos(int id, int pos) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    // The position is clamped to the current range, so a call before SetProgressRange clamps to
    // the control's initial range.
    pos = std::clamp(pos, c.rangeLow, c.rangeHigh);
    changed = pos != c.pos;
    c.pos = pos;
    return 0;
  });
}

int Window::ProgressPos(int id) const {
  return Read(id, 0, [](const ControlState& c) { return c.pos; });
}

// ---------------------------------------------------------------------------- addresses

void Window::SetAddress(int id, std::uint32_t address) {
  // Field i takes the byte starting at bit 24 - 8i, most significant first: 0x0A000001 gives 10,
  // 0, 0, 1, all four filled.
  Change(id, 0, [&](ControlState& c, bool& changed) {
    std::array<int, 4> fields{};
    for (int i = 0; i < 4; ++i) fields[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFFu);
    changed = fields != c.fields;
    c.fields = fields;
    return 0;
  });
}

void Window::ClearAddress(int id) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    const std::array<int, 4> blank{-1, -1, -1, -1};
    changed = c.fields != blank;
    c.fields = blank;
    return 0;
  });
}

// An unknown id or a control of another kind leaves all four fields blank, giving 0 filled and a
// value of 0. Blank fields count as 0 in the value, so "10..0." gives 0x0A000000 with 2 filled.
int Window::GetAddress(int id, std::uint32_t* address) const {
  std::array<int, 4> fields{-1, -1, -1, -1};
  Read(id, 0, [&](const ControlState& c) {
    if (c.kind == ControlKind::IpAddress) fields = c.fields;
    return 0;
  });
  int filled = 0;
  std::uint32_t value = 0;
  for (int field : fields) {
    value = (value << 8) | static_cast<std::uint32_t>(std::max(field, 0));
    if (field >= 0) ++filled;
  }
  if (address != nullptr) *address = value;
  return filled;
}

bool Window::IsAddressBlank(int id) const {
  return GetAddress(id, nullptr) == 0;
}

// --------------------------------------------------------------------------------- tabs

int Window::TabInsert(int id, int index, std::string_view text) {
  // An index out of range appends. The first tab inserted becomes selected, and later inserts
  // shift the selection like combos.
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (c.kind != ControlKind::Tab) return -1;
    const int count = static_cast<int>(c.items.size());
    if (index < 0 || index > count) index = count;
    c.items.insert(c.items.begin() + index, std::string(text));
    if (c.sel < 0) {
      c.sel = 0;  // a tab control always shows one tab
    } else {
      AdjustSelAfterInsert(c.sel, index);
    }
    ++c.itemsVersion;
    changed = true;
    return index;
  });
}

int Window::TabCount(int id) const {
  return Read(id, 0, [](const ControlState& c) {
    return c.kind == ControlKind::Tab ? static_cast<int>(c.items.size()) : 0;
  });
}

int Window::TabGetSel(int id) const {
  return Read(id, -1,
              [](const ControlState& c) { return c.kind == ControlKind::Tab ? c.sel : -1; });
}

// Returns the selection before the call, or -1 with no change for another kind or a bad index.
int Window::TabSetSel(int id, int index) {
  return Change(id, -1, [&](ControlState& c, bool& changed) {
    if (c.kind != ControlKind::Tab || index < 0 || index >= static_cast<int>(c.items.size())) {
      return -1;
    }
    const int previous = c.sel;
    changed = index != c.sel;
    c.sel = index;
    return previous;
  });
}

// --------------------------------------------------------------------------- the window

void Window::SetFocus(int id) {
  // The lambda ignores the state; it only proves the id is in the index before focus is requested.
  if (Read(id, false, [](const ControlState&) { return true; })) RequestFocus(id);
}

// Only an actual change bumps the window version and requests a sync.
void Window::ShowWindow(bool show) {
  bool changed = false;
  {
    std::lock_guard lock(m_mutex);
    changed = m_visible != show;
    m_visible = show;
    if (changed) ++m_windowVersion;
  }
  if (changed) Touch();
}

bool Window::IsWindowVisible() const {
  std::lock_guard lock(m_mutex);
  return m_visible;
}

// resized compares sizes only, so a pure move reports false; OnMoved runs after the lock is
// released.
void Window::MoveWindow(const Rect& rect) {
  bool changed = false;
  bool resized = false;
  {
    std::lock_guard lock(m_mutex);
    changed = !(m_rect == rect);
    resized = m_rect.Width() != rect.Width() || m_rect.Height() != rect.Height();
    m_rect = rect;
    if (changed) ++m_windowVersion;
  }
  if (changed) {
    Touch();
    OnMoved(resized);
  }
}

// Only a top window posts DeliverSize, which then reaches the children; posting means OnSize runs
// later rather than inside the MoveWindow call.
void Window::OnMoved(bool resized) {
  if (resized && m_host == nullptr) PostToSelf([this] { DeliverSize(); });
}

// Records the rect with no version bump and no Touch, so no sync is requested; returns whether the
// size differs from the stored one.
bool Window::StoreActualRect(const Rect& rect) {
  std::lock_guard lock(m_mutex);
  const bool resized = m_rect.Width() != rect.Width() || m_rect.Height() != rect.Height();
  m_rect = rect;
  return resized;
}

Rect Window::WindowRect() const {
  std::lock_guard lock(m_mutex);
  return m_rect;
}

// Origin 0,0 and the window rect's size; nothing is subtracted for a frame.
Rect Window::ClientRect() const {
  std::lock_guard lock(m_mutex);
  return {0, 0, m_rect.Width(), m_rect.Height()};
}

Rect Window::ControlRect(int id) const {
  return Read(id, Rect{}, [](const ControlState& c) { return c.rect; });
}

void Window::MoveControl(int id, const Rect& rect) {
  Change(id, 0, [&](ControlState& c, bool& changed) {
    changed = !(c.rect == rect);
    c.rect = rect;
    return 0;
  });
}

void Window::Repaint() {
  // Counted apart from the versions, so a repaint does not set the sync flag.
  m_repaints.fetch_add(1);
  RequestRepaint();
  m_backend.OnChanged();
}

void Window::EndDialog() {
  // exchange lets only the first call run OnEnded.
  if (!m_ended.exchange(true)) {
    OnEnded();
    m_backend.OnChanged();
  }
}

// Items are only appended, with duplicates kept; OnSystemMenuChanged runs after the lock is
// released.
void Window::AppendSystemMenu(int command, std::string_view text) {
  {
    std::lock_guard lock(m_mutex);
    m_systemMenu.push_back({command, std::string(text)});
  }
  OnSystemMenuChanged();
}

std::vector<MenuItem> Window::SystemMenu() const {
  std::lock_guard lock(m_mutex);
  return m_systemMenu;
}

// ----------------------------------------------------------------- the engineer's input

bool Window::AcceptsInput(int id) const {
  return Read(id, false, [](const ControlState& c) { return c.enabled && c.visible; });
}

bool Window::IsEditableCombo(int id) const {
  return Read(id, false, [](const ControlState& c) {
    return c.kind == ControlKind::Combo && (c.style & style::Editable) != 0;
  });
}

// A disabled or hidden control returns false and sends no notification. A check box toggles; a
// radio becomes checked; a button changes no state but still counts as a click. Other kinds return
// false.
bool Window::UserClick(int id) {
  const bool accepted = Change(id, false, [&](ControlState& c, bool& changed) {
    if (!c.enabled || !c.visible) return false;
    if (c.kind == ControlKind::CheckBox) {
      c.checked = !c.checked;
      changed = true;
    } else if (c.kind == ControlKind::Radio) {
      // A radio that was already checked changes nothing unless a sibling still held the check.
      changed = !c.checked;
      c.checked = true;
      // Scans this window's own controls; siblings' versions are bumped here because Change bumps
      // only the clicked control's.
      for (ControlState& other : m_controls) {
        if (&other != &c && other.kind == ControlKind::Radio && other.group == c.group &&
            other.checked) {
          other.checked = false;
          ++other.version;
          changed = true;
        }
      }
    }
    return c.kind == ControlKind::Button || c.kind == ControlKind::CheckBox ||
           c.kind == ControlKind::Radio;
  });
  if (accepted) m_handler.OnCommand(id, Notify::Clicked, -1);
  return accepted;
}

bool Window::UserEdit(int id, std::string_view text) {
  // Address fields accept text before the ReadOnly test. For edits and editable combos changed is
  // set even for identical text, so each accepted call notifies and syncs.
  const bool accepted = Change(id, false, [&](ControlState& c, bool& changed) {
    if (!c.enabled || !c.visible) return false;
    if (c.kind == ControlKind::IpAddress) {
      const auto fields = ParseAddress(text);
      changed = fields != c.fields;
      c.fields = fields;
      return true;
    }
    const bool editable = c.kind == ControlKind::Edit ||
                          (c.kind == ControlKind::Combo && (c.style & style::Editable));
    if (!editable || (c.style & style::ReadOnly)) return false;
    if (c.kind == ControlKind::Combo) c.sel = -1;  // typed text is no longer an item
    c.text = std::string(text);
    changed = true;
    return true;
  });
  if (accepted) m_handler.OnCommand(id, Notify::EditChange, -1);
  return accepted;
}

bool Window::UserSelect(int id, int index) {
  // Combos and tabs need a valid index, while a list view also takes -1 to clear its selection.
  // changed is set even when the index equals the current one.
  const bool accepted = Change(id, false, [&](ControlState& c, bool& changed) {
    if (!c.enabled || !c.visible) return false;
    switch (c.kind) {
      case ControlKind::Combo:
        if (index < 0 || index >= static_cast<int>(c.items.size())) return false;
        c.text = c.items[index];
        break;
      case ControlKind::Tab:
        if (index < 0 || index >= static_cast<int>(c.items.size())) return false;
        break;
      case ControlKind::ListView:
        if (index < -1 || index >= static_cast<int>(c.rows.size())) return false;
        break;
      default:
        return false;
    }
    c.sel = index;
    changed = true;
    return true;
  });
  if (accepted) m_handler.OnCommand(id, Notify::SelChange, index);
  return accepted;
}

bool Window::UserCheckRow(int id, int row, bool checked) {
  const bool accepted = Change(id, false, [&](ControlState& c, bool& changed) {
    // Only list views with the CheckBoxes style take a row check; setting the state a row already
    // has returns false with no notification.
    if (!c.enabled || !c.visible || !IsList(c) || !(c.style & style::CheckBoxes)) return false;
    if (row < 0 || row >= static_cast<int>(c.rows.size())) return false;
    ListRow& r = c.rows[row];
    if (r.checked == checked) return false;
    r.checked = checked;
    r.version = c.version + 1;
    changed = true;
    return true;
  });
  if (accepted) m_handler.OnCommand(id, Notify::RowCheck, row);
  return accepted;
}

bool Window::UserSysCommand(int command) {
  // A copy of the menu, so the lookup and OnSysCommand run without m_mutex held; commands not in
  // the menu are ignored.
  const std::vector<MenuItem> menu = SystemMenu();
  const bool known = std::any_of(menu.begin(), menu.end(),
                                 [&](const MenuItem& item) { return item.command == command; });
  if (known) m_handler.OnSysCommand(command);
  return known;
}

void Window::RouteKey(Key key, int focusId) {
  // Handlers from this window up to the top get the key first; any that returns true consumes it.
  for (Window* w = this; w != nullptr; w = w->m_host) {
    if (w->m_handler.OnKey(key)) return;
  }
  Window& top = Top();
  if (key == Key::Escape) {
    top.DeliverClose();
    return;
  }
  auto isButton = [](const ControlState& c) { return c.kind == ControlKind::Button; };
  // The focused id is looked up in this window, so a focused button of a hosted window is clicked
  // there.
  if (Read(focusId, false, isButton)) {
    UserClick(focusId);
    return;
  }
  int defaultId = kNoId;
  // Any other unconsumed key clicks the top window's default button; if several carry
  // DefaultButton, the last in template order wins.
  top.WithControls([&](const std::vector<ControlState>& controls) {
    for (const ControlState& c : controls) {
      if (isButton(c) && (c.style & style::DefaultButton)) defaultId = c.id;
    }
  });
  if (defaultId != kNoId) top.UserClick(defaultId);
}

void Window::DeliverTimer(int id) {
  m_handler.OnTimer(id);
}

// Parents hear OnSize before their children, depth first. Children are copied under the lock and
// visited without it, so handlers run without m_mutex held.
void Window::DeliverSize() {
  m_handler.OnSize();
  std::vector<Window*> children;
  {
    std::lock_guard lock(m_mutex);
    children = m_children;
  }
  for (Window* child : children) child->DeliverSize();
}

void Window::DeliverClose() {
  // Returning true from OnClose ends the top window even when the close reached a hosted one;
  // false keeps it open.
  if (m_handler.OnClose()) Top().EndDialog();
}

}  // namespace ui
