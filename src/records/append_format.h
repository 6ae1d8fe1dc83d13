#pragma once

#include <string>

namespace records {

// Appends printf-formatted text of numbers and short texts (at most 95 bytes per call) to
// `out`. Integers follow the "C" rules whatever the process locale.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace records
