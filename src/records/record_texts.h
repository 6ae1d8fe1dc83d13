#pragma once

// The record page's message texts.

namespace records::text {

inline constexpr char kSwitchToTcp[] =
    "Error -1:Please switch to TCP / IP connections, then download records!";
inline constexpr char kFileOpened[] =
    "Warning05:The file has been opened， please close it before proceeding！";
// The end of the analog and of the fault download.
inline constexpr char kAnalogCompleted[] = "Download completed！";
inline constexpr char kFaultCompleted[] = "Download completed!";
// A block that got no valid reply after every attempt: the download stops there.
inline constexpr char kNoValidReply[] =
    "Warning04:Download Timeout, no valid reply from the converter， the file is incomplete！";
// Replies that kept coming out of turn (a gateway or a line that repeats them): the download
// stops where they could not be told apart.
inline constexpr char kRepliesOutOfTurn[] =
    "Warning11:The replies came out of turn (repeated by a gateway or the line)， the file is "
    "incomplete！";
// A record file whose writing failed (a full disk, a folder gone).
inline constexpr char kWriteFailed[] =
    "Warning06:The file could not be written completely， please check the folder and the disk！";

// The record stream.
inline constexpr char kSendFailed[] = "Download Error00: Send Function_Code Byte Error!";
inline constexpr char kNoStatusFile[] = "Prompt04:No Status record to save data！";
inline constexpr char kNoSettingFile[] = "Prompt04:No Setting record to save data！";
inline constexpr char kStatusTimeout[] = "Warning03:Download Timeout!";
inline constexpr char kSettingTimeout[] = "Warning02:Download Timeout!";
inline constexpr char kNoStatusRecords[] = "Prompt02:No amount of state run record!";
inline constexpr char kStatusCountError[] = "Error01:Check error of status download record number!";
inline constexpr char kSettingCountError[] =
    "Error01:Check error of setting download record number!";

// The one-click download.
inline constexpr char kOneClickNotExited[] =
    "One-click download task has not exited yet, please wait：   ";
// A one-click start or "Make" while a download writes the record files.
inline constexpr char kDownloadRunning[] =
    "Warning10:A download is running， please wait until it has finished！";

// The folder buttons on a desktop without an opener: followed by the folder's path.
inline constexpr char kFolderNotOpened[] =
    "Prompt05:The folder could not be opened， its path is：   ";

// The exports of the raw record files: the raw file is missing.
inline constexpr char kNoAnalogData[] = "Prompt04:No data saved!";
inline constexpr char kNoHistoryAlarm[] = "Prompt04:No historical alarm data stored!";
inline constexpr char kNoOperateRecord[] = "Prompt04:No operation record to save data！";
inline constexpr char kNoStatusLog[] = "Prompt04:Stateless record-keeping data!";
inline constexpr char kNoFaultRecord[] = "Prompt04:No fault record to save data!";
inline constexpr char kNoSettingLog[] = "Prompt04:No amount of record keeping data set!";
// A raw file that ends inside a record, or could not be read to its end: the whole records
// before are converted, the rest is not.
inline constexpr char kRawFileIncomplete[] =
    "Warning07:The raw file is incomplete， its last record could not be converted！";
// A raw file that holds more records than the record list: the rest is not converted.
inline constexpr char kRawFileTooLong[] =
    "Warning08:The raw file holds more records than can be converted， the rest were left out！";
// "Make" after the alarm export and, with the aging boxes checked, after the analog export.
inline constexpr char kDcSoftStartFailed[] = "直流输入软启动失败：   ";
inline constexpr char kAgingPower[] = "老化功率数据：   ";
inline constexpr char kDeratingPower[] = "温度降额数据8K~11K：   ";
inline constexpr char kAgingAmbient[] = "老化环境温度：   ";

// The debug page's parameter export.
inline constexpr char kExportCompleted[] = "Success: Parameter export completed！";
// Some register blocks could not be read: their parameters are missing from the file.
inline constexpr char kExportIncomplete[] =
    "Warning09:Parameter export incomplete， some registers could not be read！";

}  // namespace records::text
