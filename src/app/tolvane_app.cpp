#include "app/tolvane_app.h"

#include <memory>

#include "app/main_dialog.h"

CTolvaneApp::CTolvaneApp(ui::Backend& backend, std::uint16_t converterPort)
    : m_backend(backend), m_converterPort(converterPort) {}

int CTolvaneApp::InitInstance() {
  // The dialog is large (its pages hold big tables): it lives on the heap, not the stack.
  auto dlg = std::make_unique<CTolvaneDlg>(m_backend, m_converterPort);
  dlg->OnInitDialog();
  if (m_started) m_started(*dlg);
  m_backend.Run(dlg->Wnd());
  dlg.reset();
  return 0;
}
