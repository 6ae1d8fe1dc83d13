#include "platform/serial/port_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::serial::detail {
namespace {

namespace fs = std::filesystem;

// A made-up /dev and /sys/class/tty in a folder of this test's own.
class FakeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/ports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directories(Dev());
    fs::create_directories(Sys());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
  }

  std::string Dev() const { return (m_root / "dev").string(); }
  std::string Sys() const { return (m_root / "sys").string(); }
  void AddDevice(const std::string& name) { std::ofstream(m_root / "dev" / name) << ""; }
  // The sysfs entry of a serial-core port: bound to a driver or not, with a type attribute or
  // none (an empty `type`).
  void AddTtyClass(const std::string& name, bool driver, const std::string& type) {
    const fs::path entry = m_root / "sys" / name;
    fs::create_directories(entry / "device");
    if (driver) fs::create_directory(entry / "device" / "driver");
    if (!type.empty()) std::ofstream(entry / "type") << type << "\n";
  }

 private:
  fs::path m_root;
};

TEST_F(FakeMachine, ListsAdaptersAndOnlyTheOnboardPortsWithAUart) {
  for (const char* name :
       {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS4", "ttyS5", "ttyUSB0", "ttyUSB10", "ttyUSB2",
        "ttyACM0", "tty0", "tty", "ttyUSB", "ttyUSBx", "ttyACM1a", "console", "ttyprintk"}) {
    AddDevice(name);
  }
  AddTtyClass("ttyS0", true, "4");   // a 16550A
  AddTtyClass("ttyS1", true, "0");   // a legacy slot with nothing behind it
  AddTtyClass("ttyS2", false, "4");  // no driver bound
  AddTtyClass("ttyS3", true, "");    // bound, not a serial-core driver
  AddTtyClass("ttyS4", true, "junk");
  // ttyS5 has no sysfs entry at all; ttyS9 has one but no device node.
  AddTtyClass("ttyS9", true, "4");

  const std::vector<std::string> expected = {"ttyACM0", "ttyS0",    "ttyS3",
                                             "ttyUSB0", "ttyUSB10", "ttyUSB2"};
  EXPECT_EQ(ListPortsUnder(Dev(), Sys()), expected);
}

TEST_F(FakeMachine, NothingToListIsAnEmptyList) {
  EXPECT_TRUE(ListPortsUnder(Dev(), Sys()).empty());
  EXPECT_TRUE(ListPortsUnder(Dev() + "/missing", Sys()).empty());
}

}  // namespace
}  // namespace platform::serial::detail
