#pragma once

// The main dialog against a simulated converter, on the regulation page's tab.

#include <gtest/gtest.h>

#include <chrono>

#include "app/main_dialog_fixture.h"
#include "control_page_fixture.h"
#include "res/regulation_page_template.h"

namespace regulation_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace rp = res::regulation_page;

inline constexpr int kRegulationTab = 2;

class RegulationTest
    : public control_test::ControlPageTest<Regulation, &CTolvaneDlg::m_regulation, kRegulationTab> {
 protected:
  // Connected over TCP with the regulation tab shown.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    ASSERT_TRUE(ClickConnect());
    ShowTheTab();
  }
};

}  // namespace regulation_test
