#pragma once

// The main dialog against a simulated converter, on the record page's tab, with the page's
// record files in a folder of the test's own, and helpers to wait for a download and read what
// it wrote.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

// The converter's records of the download tests, and the text that each gives in its file.

// "v,v,...," for `count` values of `value(k)`, k from `first` on.
inline std::string Values(int first, int count, const std::function<int(int)>& value) {
  std::string text;
  for (int k = first; k < first + count; ++k) text += std::to_string(value(k)) + ",";
  return text;
}

inline int AnalogValue(int k) {
  return k - 200;
}

inline int FaultSample(int k) {
  return 3 * k - 100;
}

inline sim::AnalogLogEntry AnalogRecord(std::uint8_t minute) {
  sim::AnalogLogEntry e;
  e.time = {24, 6, 15, 12, minute, 45};
  for (int k = 0; k < 395; ++k) e.values[k] = static_cast<std::int16_t>(AnalogValue(k));
  return e;
}

// The lines of one analog record as "analog.csv" holds it.
inline std::string AnalogRecordText(int minute) {
  return "24-6-15 12:" + std::to_string(minute) + ":45 \n" + Values(0, 95, AnalogValue) + "\n" +
         Values(95, 100, AnalogValue) + "\n" + Values(195, 100, AnalogValue) + "\n" +
         Values(295, 100, AnalogValue) + "\n\n";
}

inline void OneRecordOfEachKind(sim::RecordStore& records) {
  records.SetAnalog({AnalogRecord(30)});
  sim::FaultWaveEntry fault;
  fault.code = 0x21;
  fault.time = {24, 6, 15, 13, 1, 2};
  for (int k = 0; k < 196; ++k) fault.samples[k] = static_cast<std::int16_t>(FaultSample(k));
  records.SetFaults({fault});
  records.SetAlarms({sim::ActiveAlarmSlot(32, {24, 5, 6, 7, 8, 9}), sim::EmptySlot(),
                     sim::AlarmSlot(16, {24, 1, 2, 3, 4, 5}, {24, 1, 2, 3, 4, 6})});
  records.SetOperations({sim::OperateSlot(11, {24, 6, 15, 12, 0, 5}, 0, 1),
                         sim::OperateSlot(64, {24, 6, 15, 12, 2, 5}, 1200, -50)});
}

inline std::string FaultRecordText() {
  std::string text =
      "0x21,24-6-15 13:1:2 \n"
      "30ms before failure,20ms before failure,10ms before failure,Moment of failure,"
      "10ms after failure,20ms after failure,30ms after failure\n";
  for (int r = 0; r < 18; ++r) {
    text += Values(0, 7, [r](int c) { return FaultSample(18 * c + r); }) + "\n";
  }
  return text + "\n";
}

// Points the program's desktop opener (platform::fs::OpenWithDesktop) at a program that is not
// there, for the life of the object.
class NoDesktopOpener {
 public:
  explicit NoDesktopOpener(const std::string& missing) {
    ::setenv("TOLVANE_OPENER", missing.c_str(), 1);
  }
  ~NoDesktopOpener() { ::unsetenv("TOLVANE_OPENER"); }
  NoDesktopOpener(const NoDesktopOpener&) = delete;
  NoDesktopOpener& operator=(const NoDesktopOpener&) = delete;
};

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

  // Connected over the COM port (to the simulated converter's RTU side) with the record tab
  // shown.
  void OpenTheComPortOnTheTab() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverter());
    const std::string rtu = converter.StartRtu();
    ASSERT_FALSE(rtu.empty()) << converter.LastError();
    ConnectAndDisconnect();
    ShowTheTab();
    ASSERT_TRUE(backend.Type(*main, md::kComPort, rtu));
    ASSERT_TRUE(backend.Click(*main, md::kComButton));
    ASSERT_EQ(dlg->m_comOpen.load(), 1);
  }

  // From now on the folders that the pages open are noted in `openedFolders`.
  void NoteOpenedFolders() {
    backend.SetFolderOpener([&](const std::string& path) {
      openedFolders.push_back(path);
      return true;
    });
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
  std::vector<std::string> openedFolders;
};

}  // namespace records_test
