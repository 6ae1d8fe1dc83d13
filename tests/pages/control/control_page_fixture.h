#pragma once

// The main dialog against a simulated converter, with the steps that every control page's
// tests take to reach their page over TCP or over the COM port.

#include <gtest/gtest.h>

#include <string>

#include "app/main_dialog_fixture.h"

namespace control_test {

class ControlPageTest : public app_test::MainDialogTest {
 protected:
  // The engineer clicks tab `tab`, which takes the keyboard focus.
  void ShowTab(int tab) {
    ASSERT_TRUE(backend.Select(*main, app_test::md::kTab, tab));
    ASSERT_TRUE(backend.SetFocusTo(*main, app_test::md::kTab));
  }

  // Connected over TCP to the simulated converter.
  void OpenAndConnect() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    ASSERT_TRUE(ClickConnect());
  }

  // The converter's RTU side opened as the COM port (after a TCP connection made and ended,
  // which the COM button needs).
  void OpenOverTheComPort() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    const std::string rtu = converter.StartRtu();
    ASSERT_FALSE(rtu.empty()) << converter.LastError();
    ConnectAndDisconnect();
    ASSERT_TRUE(backend.Type(*main, app_test::md::kComPort, rtu));
    ASSERT_TRUE(backend.Click(*main, app_test::md::kComButton));
    ASSERT_EQ(dlg->m_comOpen.load(), 1);
  }
};

}  // namespace control_test
