// Waits on the converter end when the engineer closes the COM port or the window, whatever the
// converter does.

#include <chrono>
#include <thread>

#include "comm/serial_handle.h"
#include "main_dialog_fixture.h"
#include "platform/serial/serial_port.h"
#include "res/download_page_template.h"
#include "support/temp_dir.h"

namespace app_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMonitorTab = 6;
constexpr int kRecordTab = 4;

bool AnyBlockRequest(sim::Simulator& converter) {
  for (const sim::RequestRecord& r : converter.Log().Records()) {
    if (r.function == 7) return true;
  }
  return false;
}

TEST_F(MainDialogTest, ClosingTheComPortEndsAWaitingTransactionAndItOpensAgainAtOnce) {
  OpenWithConverter();
  ASSERT_NO_FATAL_FAILURE(OpenTheComPort());
  // A silent converter: the write waits up to 5 s for a first byte, holding the port.
  converter.Faults().QueueNext(sim::Fault::Silent());
  int result = 99;
  long long waitedMs = 0;
  std::jthread worker([&] {
    const auto start = Clock::now();
    result = dlg->m_pModbus->WriteSingleRegister(650, 1);
    waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  });
  ASSERT_TRUE(WaitFor(
      [&] { return dlg->m_pModbus->m_serialBusy.load() == comm::ModbusMaster::kAwaitingReply; }));
  std::this_thread::sleep_for(100ms);

  // Closed, and opened again at once at another rate.
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
  EXPECT_EQ(dlg->m_comOpen.load(), 0);
  ASSERT_TRUE(backend.Select(*main, md::kBaud, 2));
  ASSERT_TRUE(backend.Click(*main, md::kComButton));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(dlg->m_comOpen.load(), 1);
  const auto port = comm::g_hCom.Get();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Baud(), 115200);

  worker.join();
  EXPECT_EQ(result, -2);
  EXPECT_LT(waitedMs, 2500);  // not the 5-s wait for a first byte
  // The reopened port carries the next transaction.
  EXPECT_EQ(dlg->m_pModbus->WriteSingleRegister(650, 2), 0);
  EXPECT_EQ(converter.Registers().Get(650), 2);
}

TEST_F(MainDialogTest, ClosingWhileTheConverterTricklesEveryReplyEndsWithinTwoSeconds) {
  OpenWithConverter();
  ASSERT_TRUE(ClickConnect());
  // One byte every 900 ms: a read of 100 registers would take more than three minutes.
  converter.Faults().SetForEveryRequest({sim::Fault::Trickle(900ms)});
  // The communication page polls over the main link while it is shown ...
  ASSERT_TRUE(backend.Select(*main, md::kTab, kMonitorTab));
  ASSERT_TRUE(WaitFor([&] { return converter.Log().Size() >= 1; }));
  // ... and the record page downloads over its own.
  test::TempDir folder;
  ASSERT_TRUE(backend.Select(*main, md::kTab, kRecordTab));
  dlg->m_download.SetLogFolder(folder.Path());
  ASSERT_TRUE(backend.Click(dlg->m_download.Wnd(), res::download_page::kDownloadAnalog));
  ASSERT_TRUE(WaitFor([&] { return AnyBlockRequest(converter); }));
  std::this_thread::sleep_for(500ms);

  const auto start = Clock::now();
  backend.RunOnLoop([&] { dlg.reset(); });
  EXPECT_LT(Clock::now() - start, 2s);
}

}  // namespace
}  // namespace app_test
