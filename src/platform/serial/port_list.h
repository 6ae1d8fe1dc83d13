#pragma once

#include <string>
#include <vector>

// Internal to platform::serial: ListPorts() with its roots as parameters, so that the filter
// can be tried on a made-up tree.

namespace platform::serial::detail {

// The serial device names found in `devRoot` (normally "/dev"): ttyUSB<n> and ttyACM<n> that
// exist, and ttyS<n> only when `ttyClassRoot` (normally "/sys/class/tty") shows it bound to a
// driver with a port type other than "unknown" (0): a plain PC lists 4 or 32 ttyS entries of
// which usually none has a UART behind it. Sorted by name.
std::vector<std::string> ListPortsUnder(const std::string& devRoot,
                                        const std::string& ttyClassRoot);

}  // namespace platform::serial::detail
