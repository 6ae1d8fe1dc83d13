/*
 * Formats a time point as local wall-clock text through the reentrant localtime_r, and returns an
 * empty string when that conversion fails.
 */
#include "platform/text/local_time.h"

#include <time.h>

#include <cstdio>

namespace platform::text {

std::string FormatLocalTime(std::chrono::system_clock::time_point when) {
  const time_t seconds = std::chrono::system_clock::to_time_t(when);
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[64];
  // struct tm counts years from 1900 and months from 0, so June 2024 is stored as 124 and 5.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace platform::text
