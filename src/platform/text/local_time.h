#pragma once

#include <chrono>
#include <string>

namespace platform::text {

// `when` in the PC's local time zone as "%Y-%m-%d %H:%M:%S" (2024-06-15 12:30:45). Safe from
// any thread; the process locale plays no part.
std::string FormatLocalTime(std::chrono::system_clock::time_point when);

}  // namespace platform::text
