#pragma once

// The main dialog on the Qt backend off screen (QT_QPA_PLATFORM=offscreen), as the program runs
// it: this thread is the UI thread, the window is shown and active, and the engineer's keys and
// clicks go to it as real events. A simulated converter is on 127.0.0.1.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "res/main_dialog_template.h"
#include "sim/simulator.h"

namespace app_qt_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;

// The scroll area that holds `w`'s page; null for the main window's own controls.
inline QScrollArea* ScrollAreaOf(QWidget* w) {
  for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p)) return area;
  }
  return nullptr;
}

// On the Qt backend, or on one made from it for a test (`B`).
template <typename B>
class QtMainDialogTestOn : public ::testing::Test {
 protected:
  void TearDown() override { dlg.reset(); }

  // Builds the dialog for the simulated converter and shows it, active; the live pages read
  // their point table from `pointTable` when one is given.
  void Open(const std::string& pointTable = {}) {
    const std::uint16_t port = converter.StartTcp();
    ASSERT_NE(port, 0) << converter.LastError();
    dlg = std::make_unique<CTolvaneDlg>(backend, port);
    if (!pointTable.empty()) {
      dlg->m_analog.m_pointTableFile = pointTable;
      dlg->m_alarm.m_pointTableFile = pointTable;
    }
    ASSERT_TRUE(dlg->OnInitDialog());
    main = &dlg->Wnd();
    main->ShowWindow(true);
    static_cast<ui::QtWindow&>(*main).Sync();
    ASSERT_TRUE(qt_test::ShowActive(Root(*main)));
  }

  // Connected over TCP to the simulated converter, with every group of the settings page shown
  // as after a full unlock.
  void ConnectUnlocked() {
    main->SetAddress(md::kAddress, 0x7F000001);
    qt_test::Click(Widget(*main, md::kTcpButton));
    ASSERT_EQ(dlg->m_tcpConnected.load(), 1);
    dlg->m_setting.ShowSettingsGroup(true);
    dlg->m_setting.ShowCommandGroup(true);
    dlg->m_setting.ShowCalibrationGroup(true);
  }

  static QWidget* Root(ui::Window& window) { return static_cast<ui::QtWindow&>(window).Widget(); }
  static QWidget* Widget(ui::Window& window, int id) {
    return static_cast<ui::QtWindow&>(window).ControlWidget(id);
  }
  template <typename T>
  static T* Widget(ui::Window& window, int id) {
    return qobject_cast<T*>(Widget(window, id));
  }

  // Waits with the event loop running (timers, syncs, boxes) until `done()` holds.
  static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return qt_test::Pump(done, timeout);
  }

  // The engineer clicks a tab's caption.
  void ClickTab(int tab) {
    QTabBar* bar = Widget<QTabWidget>(*main, md::kTab)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(tab).center());
  }

  // Writes of single registers that the converter received, as (register, value).
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Writes() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
    for (const sim::RequestRecord& r : converter.Log().Records()) {
      if (r.function == 6) writes.emplace_back(r.start, r.values.empty() ? 0 : r.values[0]);
    }
    return writes;
  }

  sim::Simulator converter;
  B backend;
  std::unique_ptr<CTolvaneDlg> dlg;
  ui::Window* main = nullptr;
};

using QtMainDialogTest = QtMainDialogTestOn<ui::QtBackend>;

}  // namespace app_qt_test
