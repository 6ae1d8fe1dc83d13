/*
 * Formats printf-style text into a fixed stack buffer and appends what fits to a string.
 */
#include "records/append_format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace records {

void AppendFormat(std::string& out, const char* format, ...) {
  char text[96];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // n is the untruncated length, so 120 wanted bytes append only 95; an empty result or an error
  // appends nothing.
  if (n > 0) out.append(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1));
}

}  // namespace records
