/*
 * Lists serial device names by scanning a device directory. ttyUSB and ttyACM entries with a
 * numeric suffix are taken as found, while ttyS entries must also pass a check of their tty class
 * directory. ListPorts runs the scan over the system's real roots.
 */
#include "platform/serial/port_list.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/serial/serial_port.h"

namespace platform::serial {

namespace detail {

namespace {

namespace fs = std::filesystem;

// `name` is `prefix` followed by one or more digits.
bool IsNumbered(std::string_view name, std::string_view prefix) {
  // At least one digit is required: "ttyS" alone fails the size test, and "ttyS1a" fails the digit
  // test.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool HasRealUart(const fs::path& ttyClass) {
  std::error_code error;
  // Without a bound driver link the entry is rejected; a failing lookup also counts as absent
  // rather than throwing.
  if (!fs::exists(ttyClass / "device" / "driver", error)) return false;
  std::ifstream typeFile(ttyClass / "type");
  // Without the attribute the driver is not the serial core's: being bound is all it can say.
  if (!typeFile) return true;
  std::string text;
  std::getline(typeFile, text);
  int type = 0;
  // A type text that does not parse, or that reads 0, rejects the port.
  return std::from_chars(text.data(), text.data() + text.size(), type).ec == std::errc() &&
         type != 0;
}

}  // namespace

std::vector<std::string> ListPortsUnder(const std::string& devRoot,
                                        const std::string& ttyClassRoot) {
  std::vector<std::string> ports;
  std::error_code error;
  // A directory that cannot be opened or read ends the scan with whatever was found so far,
  // possibly nothing, instead of throwing.
  for (fs::directory_iterator it(devRoot, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsNumbered(name, "ttyUSB") || IsNumbered(name, "ttyACM") ||
        (IsNumbered(name, "ttyS") && HasRealUart(fs::path(ttyClassRoot) / name))) {
      ports.push_back(name);
    }
  }
  std::sort(ports.begin(), ports.end());
  return ports;
}

}  // namespace detail

std::vector<std::string> ListPorts() {
  return detail::ListPortsUnder("/dev", "/sys/class/tty");
}

}  // namespace platform::serial
