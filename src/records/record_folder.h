#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/text/csv_text_file.h"

namespace records {

// Creates (or empties) the CSV file `name` in `folder`, making the folder first when it is
// missing: record files go under the working directory, which need not be the program's own.
bool CreateCsvInFolder(platform::text::CsvTextFile& file, const std::string& folder,
                       const std::string& name);

// The longest device name: eight registers of two characters.
inline constexpr std::size_t kDeviceNameBytes = 16;

// The converter's device name as a folder name. The bytes come from the converter, so the name
// is cleaned before it becomes part of a path: zero bytes (the padding after a short name) are
// dropped; control bytes, bytes from 0x80 on, and the characters / \ : * ? " < > | become '_';
// blanks and dots at either end are removed, so "." and ".." cannot arise. The result has at
// most kDeviceNameBytes characters and may be empty.
std::string DeviceFolderName(std::span<const std::uint8_t> bytes);

// A folder's path as the engineer reads it in a box: "." steps and doubled separators taken out
// ("/opt/tool/.//log/" reads "/opt/tool/log/").
std::string PathForDisplay(const std::string& path);

}  // namespace records
