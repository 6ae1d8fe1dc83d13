// Every text of the record page, spelled out as the engineer reads it, full-width punctuation
// and Chinese included: the page's other tests compare what a box shows with the same constants
// the page shows, so a wrong letter in one of them would pass there and is caught here.

#include "records/record_texts.h"

#include <gtest/gtest.h>

#include <string_view>

namespace records {
namespace {

namespace txt = records::text;

// Pairs each page constant with a text written out here by hand, so the constant is checked
// against an independent spelling rather than against itself.
struct TextCase {
  // Streamed after a failed comparison, so the failure names the situation in which the page shows
  // the text instead of an array position.
  const char* shownFor;
  // The constant as the page uses it, read through a view that does not own it.
  std::string_view text;
  // Adjacent literals are joined by the compiler, so where an expected text is split over two
  // lines, the trailing space of the first piece is part of the text.
  std::string_view expected;
};

// EXPECT_EQ records a failure and goes on, so one run reports every wrong text at once rather than
// stopping at the first.
TEST(RecordTexts, EachTextReadsExactlyAsTheEngineerSeesIt) {
  // Two cases differ only in the width of the closing exclamation mark, the analog and the fault
  // download ends. Several end in a full-width colon and three spaces before a count or path is
  // appended; both details are pinned here byte for byte.
  const TextCase cases[] = {
      {"a download or a one-click start over the COM port", txt::kSwitchToTcp,
       "Error -1:Please switch to TCP / IP connections, then download records!"},
      {"a record file that cannot be opened", txt::kFileOpened,
       "Warning05:The file has been opened， please close it before proceeding！"},
      {"the end of the analog download (a full-width mark)", txt::kAnalogCompleted,
       "Download completed！"},
      {"the end of the fault download (an ASCII mark)", txt::kFaultCompleted,
       "Download completed!"},
      {"the record stream's request not sent whole", txt::kSendFailed,
       "Download Error00: Send Function_Code Byte Error!"},
      {"the status log's raw file not made", txt::kNoStatusFile,
       "Prompt04:No Status record to save data！"},
      {"the setting log's raw file not made", txt::kNoSettingFile,
       "Prompt04:No Setting record to save data！"},
      {"the status log's header not come", txt::kStatusTimeout, "Warning03:Download Timeout!"},
      {"the setting log's header read failed", txt::kSettingTimeout, "Warning02:Download Timeout!"},
      {"a status log without records", txt::kNoStatusRecords,
       "Prompt02:No amount of state run record!"},
      {"a status stream that is no whole number of records", txt::kStatusCountError,
       "Error01:Check error of status download record number!"},
      {"a setting stream that is no whole number of values", txt::kSettingCountError,
       "Error01:Check error of setting download record number!"},
      {"a one-click start while a run is active, before its state number", txt::kOneClickNotExited,
       "One-click download task has not exited yet, please wait：   "},
      {"\"Make\" without the analog raw file", txt::kNoAnalogData, "Prompt04:No data saved!"},
      {"\"Make\" without the alarm raw file", txt::kNoHistoryAlarm,
       "Prompt04:No historical alarm data stored!"},
      {"\"Make\" without the operation raw file", txt::kNoOperateRecord,
       "Prompt04:No operation record to save data！"},
      {"\"Make\" without the status raw file", txt::kNoStatusLog,
       "Prompt04:Stateless record-keeping data!"},
      {"\"Make\" without the fault raw file", txt::kNoFaultRecord,
       "Prompt04:No fault record to save data!"},
      {"\"Make\" without the setting raw file", txt::kNoSettingLog,
       "Prompt04:No amount of record keeping data set!"},
      {"the alarm export's DC soft-start count", txt::kDcSoftStartFailed,
       "直流输入软启动失败：   "},
      {"the analog export's aging power count", txt::kAgingPower, "老化功率数据：   "},
      {"the analog export's derating count", txt::kDeratingPower, "温度降额数据8K~11K：   "},
      {"the analog export's ambient count", txt::kAgingAmbient, "老化环境温度：   "},
      {"the end of the parameter export", txt::kExportCompleted,
       "Success: Parameter export completed！"},
      // The page's own reports of what goes wrong beyond those.
      {"a block without a valid reply after its attempts", txt::kNoValidReply,
       "Warning04:Download Timeout, no valid reply from the converter， the file is incomplete！"},
      {"replies that kept coming out of turn", txt::kRepliesOutOfTurn,
       "Warning11:The replies came out of turn (repeated by a gateway or the line)， the file is "
       "incomplete！"},
      {"a record file not written in full", txt::kWriteFailed,
       "Warning06:The file could not be written completely， please check the folder and the "
       "disk！"},
      {"a one-click start or \"Make\" during a download", txt::kDownloadRunning,
       "Warning10:A download is running， please wait until it has finished！"},
      {"a folder button without a desktop opener, before the path", txt::kFolderNotOpened,
       "Prompt05:The folder could not be opened， its path is：   "},
      {"a raw file that ends inside a record", txt::kRawFileIncomplete,
       "Warning07:The raw file is incomplete， its last record could not be converted！"},
      {"a raw file with more records than its list", txt::kRawFileTooLong,
       "Warning08:The raw file holds more records than can be converted， the rest were left "
       "out！"},
      {"a parameter export with registers not read", txt::kExportIncomplete,
       "Warning09:Parameter export incomplete， some registers could not be read！"},
  };
  for (const TextCase& c : cases) {
    // string_view equality compares the length and every byte, so a full-width mark replaced by
    // its ASCII look-alike, a lost trailing space or a changed letter all fail.
    EXPECT_EQ(c.text, c.expected) << c.shownFor;
  }
}

}  // namespace
}  // namespace records
