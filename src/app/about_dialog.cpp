/*
 * Builds the about box on the first Show and keeps it: later calls only show it again, and OK or
 * closing just hides it.
 */
#include "app/about_dialog.h"

#include "res/main_dialog_template.h"

void CAboutDlg::Show(ui::Backend& backend, ui::Window& owner) {
  if (!m_wnd) m_wnd = backend.CreateModal(res::AboutDialogTemplate(), *this, owner);
  m_wnd->ShowWindow(true);
}

void CAboutDlg::OnCommand(int id, ui::Notify code, int /*item*/) {
  if (id == res::about_dialog::kOk && code == ui::Notify::Clicked) m_wnd->ShowWindow(false);
}

bool CAboutDlg::OnClose() {
  m_wnd->ShowWindow(false);
  return false;
}
