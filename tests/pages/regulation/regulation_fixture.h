#pragma once

// The main dialog against a simulated converter, on the regulation page's tab.

#include <gtest/gtest.h>

#include <chrono>

#include "pages/control_page_fixture.h"
#include "pages/regulation/regulation_page.h"
#include "res/regulation_page_template.h"

namespace regulation_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace rp = res::regulation_page;

inline constexpr int kRegulationTab = 2;

using RegulationTest = control_test::ControlPageTest<Regulation, &CTolvaneDlg::m_regulation,
                                                     kRegulationTab, rp::kDialogId>;

}  // namespace regulation_test
