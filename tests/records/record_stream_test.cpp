// The record stream against the simulated converter: the status and setting logs that a write
// into register 2701 starts, their raw files, the count checks and the status line. Their
// buttons are never enabled, so the tests call the handlers as the one-click thread could.

#include <functional>
#include <optional>

#include "platform/fs/files.h"
#include "record_page_fixture.h"
#include "records/download_page.h"
#include "records/record_texts.h"

namespace records_test {
namespace {

namespace txt = records::text;

struct StreamCase {
  const char* name;
  std::optional<sim::Bytes> stream;  // nullopt: the converter stays silent
  std::uint8_t keepRawFiles;
  std::vector<std::string> boxes;
  const char* statusLine;
  std::optional<std::size_t> rawBytes;  // nullopt: no raw file left
};

class RecordStreamTest : public RecordPageTest {
 protected:
  void Run(std::uint8_t code, const StreamCase& c, const std::function<void()>& press,
           const char* rawFile) {
    SCOPED_TRACE(c.name);
    if (c.stream) {
      converter.Records().SetStream(code, *c.stream);
      converter.Faults().ClearRegister(sim::kRecordStreamRegister);
    } else {
      converter.Faults().SetForRegister(sim::kRecordStreamRegister, sim::Fault::Silent());
    }
    Page().m_keepRawFiles.store(c.keepRawFiles);
    const std::size_t boxesBefore = BoxTexts().size();
    const std::size_t requestsBefore = converter.Log().Size();
    backend.RunOnLoop(press);
    ASSERT_TRUE(WaitForDownloadEnd());

    const std::vector<std::string> texts = BoxTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(boxesBefore), texts.end()),
              c.boxes);
    EXPECT_EQ(page->GetText(dp::kStatusLine), c.statusLine);
    if (c.rawBytes) {
      const std::string raw = FileText(rawFile);
      ASSERT_EQ(raw.size(), *c.rawBytes);
      // The records as the converter sent them, without the header.
      if (c.stream) {
        EXPECT_EQ(sim::Bytes(raw.begin(), raw.end()),
                  sim::Bytes(c.stream->begin() + 4,
                             c.stream->begin() + 4 + static_cast<long>(raw.size())));
      }
    } else {
      EXPECT_FALSE(platform::fs::IsFile(folder.File(rawFile)));
    }
    const sim::RequestRecord request = converter.Log().Records().at(requestsBefore);
    EXPECT_EQ(request.function, 6);
    EXPECT_EQ(request.start, sim::kRecordStreamRegister);
    EXPECT_EQ(request.values, std::vector<std::uint16_t>{code});
    EXPECT_EQ(request.transactionId, 0);
    EXPECT_EQ(Page().m_recordType.load(), 0);
    // The status and setting buttons stay disabled, the others are unlocked.
    EXPECT_FALSE(page->IsEnabled(dp::kDownloadStatus));
    EXPECT_FALSE(page->IsEnabled(dp::kDownloadSetting));
    EXPECT_TRUE(page->IsEnabled(dp::kDownloadAlarm));
  }
};

sim::Bytes WithTail(sim::Bytes stream, std::size_t drop) {
  stream.resize(stream.size() - drop);
  return stream;
}

TEST_F(RecordStreamTest, StatusLogIsStoredRawAndItsLengthChecked) {
  ConnectOnTheTab();
  const std::vector<sim::StatusChange> two = {{16, 2024, 6, 15, 12, 0, 5, 0, 1},
                                              {0, 2024, 6, 15, 12, 1, 0, 0, 1}};
  const StreamCase cases[] = {
      {"two records", sim::StatusLogStream(9, two), 1, {}, "Size:2   Index:9", 28},
      // The export converts the whole record and says that the cut one was left out.
      {"27 bytes",
       WithTail(sim::StatusLogStream(4, two), 1),
       1,
       {txt::kStatusCountError, txt::kRawFileIncomplete},
       "Size:2   Index:4",
       27},
      {"no record", sim::StatusLogStream(5, {}), 1, {txt::kNoStatusRecords}, "Size:0   Index:5", 0},
      {"silent", std::nullopt, 1, {txt::kStatusTimeout}, "Size:0   Index:5", 0},
      {"raw file not kept", sim::StatusLogStream(9, two), 0, {}, "Size:2   Index:9", std::nullopt},
  };
  for (const StreamCase& c : cases) {
    Run(
        sim::kStatusLogCode, c, [&] { Page().OnBnClickedDownloadStatus(); }, "Status_Log.log");
  }
}

TEST_F(RecordStreamTest, SettingLogIsStoredRawAndASilentHeaderFailsTheCountCheck) {
  ConnectOnTheTab();
  std::vector<std::int16_t> values(401);
  for (std::size_t n = 0; n < values.size(); ++n) values[n] = static_cast<std::int16_t>(-n);
  const StreamCase cases[] = {
      {"401 values", sim::SettingLogStream(values), 1, {}, "Size:401", 802},
      {"an odd length",
       WithTail(sim::SettingLogStream(values), 1),
       1,
       {txt::kSettingCountError, txt::kRawFileIncomplete},
       "Size:401",
       801},
      // Over TCP a silent header reads 0, not a failure: the stream is not read at all.
      {"silent", std::nullopt, 1, {txt::kSettingCountError}, "Size:401", 0},
      {"silent, raw file not kept",
       std::nullopt,
       0,
       {txt::kSettingCountError},
       "Size:401",
       std::nullopt},
  };
  for (const StreamCase& c : cases) {
    Run(
        sim::kSettingLogCode, c, [&] { Page().OnBnClickedDownloadSetting(); }, "Setting.log");
  }
}

TEST_F(RecordStreamTest, ARawFileThatCannotBeCreatedIsAlwaysReported) {
  ConnectOnTheTab();
  ASSERT_TRUE(test::WriteFile(folder.File("blocked"), "x"));
  Page().SetLogFolder(folder.File("blocked") + "/");
  Page().m_promptEnabled.store(0);
  backend.RunOnLoop([&] { Page().OnBnClickedDownloadStatus(); });
  ASSERT_TRUE(WaitForDownloadEnd());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{txt::kNoStatusFile});
  EXPECT_EQ(page->GetText(dp::kStatusLine), "Size:0   Index:0");
  // Nothing was asked of the converter.
  EXPECT_TRUE(converter.Log().Records().empty());
}

}  // namespace
}  // namespace records_test
