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

}  // namespace records::text
