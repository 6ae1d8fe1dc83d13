#pragma once

// The main dialog against a simulated converter, on the record page's tab, with the page's
// record files in a folder of the test's own, and helpers to wait for a download and read what
// it wrote.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_dialog_fixture.h"
#include "platform/text/encoding.h"
#include "res/download_page_template.h"
#include "support/temp_dir.h"

namespace records_test {

using namespace std::chrono_literals;
namespace md = res::main_dialog;
namespace dp = res::download_page;

inline constexpr int kRecordTab = 4;

// Text as a record file holds it: code page 936, CR LF line ends.
inline std::string CsvBytes(std::string_view utf8) {
  std::string crlf;
  for (const char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return platform::text::Utf8ToGbk(crlf);
}

class RecordPageTest : public app_test::MainDialogTest {
 protected:
  // Connected over TCP with the record tab shown; the record files go to `folder`.
  void ConnectOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    ASSERT_TRUE(ClickConnect());
    ShowTheTab();
  }

  void ShowTheTab() {
    ASSERT_TRUE(backend.Select(*main, md::kTab, kRecordTab));
    page = &Page().Wnd();
    Page().SetLogFolder(folder.Path());
  }

  Download& Page() { return dlg->m_download; }

  // Presses a download button and waits (bounded) until the download thread has unlocked the
  // page again.
  bool RunDownload(int button, std::chrono::milliseconds timeout = 20s) {
    return backend.Click(*page, button) && WaitForDownloadEnd(timeout);
  }

  bool WaitForDownloadEnd(std::chrono::milliseconds timeout = 20s) {
    return WaitFor([&] { return !Page().DownloadRunning(); }, timeout);
  }

  std::string FileText(const std::string& name) const { return test::ReadFile(folder.File(name)); }

  // The block indexes the converter was asked for, in order.
  std::vector<std::uint16_t> BlockRequests() {
    std::vector<std::uint16_t> indexes;
    for (const sim::RequestRecord& r : converter.Log().Records()) {
      if (r.function == 7) indexes.push_back(r.start);
    }
    return indexes;
  }

  test::TempDir folder;
  ui::Window* page = nullptr;
};

}  // namespace records_test
