// The device name as a folder name: what the converter sends never leaves the log folder.

#include "records/record_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NameCase {
  const char* name;
  std::string bytes;
  const char* folder;
};

// The cases show the rules. Zero bytes drop out wherever they are. Path separators, colons,
// reserved and control characters, and bytes from 0x80 on each become '_'. Dots and blanks are
// trimmed only at the two ends. Only the first 16 bytes count.
TEST(DeviceFolderNameTest, TheConvertersBytesAreCleanedIntoOneFolderName) {
  const NameCase cases[] = {
      {"sixteen letters", "QDX0032024SIM001", "QDX0032024SIM001"},
      {"a short name and its zero padding", std::string("PCS30K") + std::string(10, '\0'),
       "PCS30K"},
      {"zero bytes inside", std::string("AB\0\0CD", 6), "ABCD"},
      {"path characters", "../PCS/30K\\A:B", "_PCS_30K_A_B"},
      {"only dots", "..", ""},
      {"dots and blanks at the ends", " .name. . ", "name"},
      {"dots inside stay", "a..b", "a..b"},
      {"control characters", "a\tb\x01\x7F", "a_b__"},
      {"bytes from 0x80 on", "\xB5\xE7\xD4\xB4", "____"},
      {"reserved characters", "*?\"<>|", "______"},
      {"nothing but zero bytes", std::string(16, '\0'), ""},
      {"no more than sixteen bytes", std::string(20, 'x'), "xxxxxxxxxxxxxxxx"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case strings carry explicit lengths, so embedded zero bytes reach the function as part
    // of the name.
    const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    const std::string folder = records::DeviceFolderName(bytes);
    EXPECT_EQ(folder, c.folder);
    EXPECT_LE(folder.size(), records::kDeviceNameBytes);
    // Besides the exact match, every result must fit the name size and hold no slash.
    EXPECT_EQ(folder.find('/'), std::string::npos);
  }
}

}  // namespace
