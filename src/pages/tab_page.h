#pragma once

#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

// The link as the main dialog tells it to every page after each change.
struct LinkState {
  // A link is up (TCP connected or the COM port open): the pages' controls are enabled.
  bool up = false;
  // The link mode: Modbus TCP, over which the polls and refreshes read; Modbus RTU otherwise.
  bool tcp = false;
  // The main dialog's own flags, of which some pages keep copies.
  bool tcpConnected = false;
  bool comOpen = false;
  // The supervision drops the TCP link only to make it again at once: the link has not ended
  // unless that fails (which the pages are told next).
  bool remaking = false;

  // The values that a page read from the converter are gone with the link: no link is up, or
  // the pages read nothing over the one that is (the COM port).
  bool Ended() const { return !remaking && !(up && tcp); }
};

// One of the main dialog's tab pages: a handler and its window, built from the page's template
// as a child of the main dialog. The main dialog stops the page's workers before the page goes,
// and takes the pages down on the UI thread, so no event reaches a page while it is destroyed.
class TabPage : public ui::Handler {
 public:
  bool HasWindow() const { return m_wnd != nullptr; }
  ui::Window& Wnd() const { return *m_wnd; }

  // The main dialog tells every page of each change of the link, in one loop over the pages and
  // whichever tab is shown (UI thread): the page takes the new state, and hears when a link has
  // come up where none was. A page that shows what it read from the converter lets it go when
  // the link can no longer bring it (OnLinkChanged), so that nothing of a converter that is gone
  // looks current, on any tab.
  void LinkChanged(const LinkState& link) {
    const bool made = link.up && !m_linkUp;
    m_linkUp = link.up;
    OnLinkChanged(link);
    if (made) OnLinkMade();
  }

 protected:
  virtual void OnLinkChanged(const LinkState& link) = 0;
  // A link came up (a TCP connect, a reconnect, the COM port opened) after none was up: the
  // converter at its end may not be the one seen before.
  virtual void OnLinkMade() {}

  void CreateWindow(const ui::DialogTemplate& tmpl, ui::Backend& backend, ui::Window& host) {
    m_wnd = backend.CreateChild(tmpl, *this, host);
  }

  std::unique_ptr<ui::Window> m_wnd;

 private:
  // UI thread: whether the last state told had a link up.
  bool m_linkUp = false;
};
