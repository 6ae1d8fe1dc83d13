/*
 * Turns converter-supplied bytes and folder paths into file-system pieces: it makes the record
 * folder on demand before creating a CSV file in it, cleans a device name byte by byte into a
 * folder name, and normalizes a path lexically for display without touching the disk.
 */
#include "records/record_folder.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/fs/files.h"

namespace records {

bool CreateCsvInFolder(platform::text::CsvTextFile& file, const std::string& folder,
                       const std::string& name) {
  if (!platform::fs::IsFolder(folder)) platform::fs::MakeFolder(folder);
  return file.Create(folder + name);
}

std::string DeviceFolderName(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kNotInNames = "/\\:*?\"<>|";
  std::string name;
  for (const std::uint8_t b : bytes.first(std::min(bytes.size(), kDeviceNameBytes))) {
    if (b == 0) continue;
    const bool plain =
        b >= 0x20 && b < 0x7F && kNotInNames.find(static_cast<char>(b)) == std::string_view::npos;
    name += plain ? static_cast<char>(b) : '_';
  }
  // When every kept character is a blank or a dot, or no bytes were kept, nothing is left: " . "
  // gives an empty name.
  const std::size_t first = name.find_first_not_of(" .");
  if (first == std::string::npos) return {};
  const std::size_t last = name.find_last_not_of(" .");
  return name.substr(first, last - first + 1);
}

std::string PathForDisplay(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace records
