#pragma once

namespace ui {

// What the engineer did to a control. Only the engineer's actions raise commands: a text,
// selection or check set by the program raises none, so a refresh never writes back.
enum class Notify {
  Clicked,     // a button, check box or radio was clicked (check boxes and radios toggle first)
  SelChange,   // a combo, tab or list view selection was changed (item: the index, -1 none)
  EditChange,  // the text of an edit, an editable combo or an address control was changed
  RowCheck,    // a list view row's check box was toggled (item: the row)
};

enum class Key { Enter, Escape };

// What a dialog's owner implements. Every call arrives on the UI thread.
class Handler {
 public:
  virtual ~Handler() = default;
  // `item` is the row or index the notification is about, -1 where there is none.
  virtual void OnCommand(int /*id*/, Notify /*code*/, int /*item*/) {}
  virtual void OnTimer(int /*id*/) {}
  // The top window's client area changed size (every window of it hears this).
  virtual void OnSize() {}
  // Enter or Esc: the window holding the focus hears it first, then its host, then the top
  // window. Return true to swallow the key. Unswallowed at the top: Esc closes the dialog,
  // Enter clicks its default button (when it has one).
  virtual bool OnKey(Key /*key*/) { return false; }
  // The engineer asks to close the top window; return false to keep it open.
  virtual bool OnClose() { return true; }
};

}  // namespace ui
