// The point-table file comes from outside the program: whatever its bytes, the reader and the
// two loaders must neither overrun nor store outside their tables.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "pages/live/point_table.h"
#include "pages/live/point_table_reader.h"

namespace {

std::string g_path;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::size_t Utf8Chars(const std::string& text) {
  std::size_t chars = 0;
  for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars;
}

void RemoveFile() {
  std::remove(g_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char path[] = "/tmp/point_table_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) std::abort();
  close(fd);
  g_path = path;
  std::atexit(RemoveFile);
  // The diagnostics would flood the fuzzer's output; they have tests of their own.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(g_path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  // As the information page reads it.
  const auto analog = LoadAnalogTable(g_path);
  Check(analog.has_value());
  for (std::size_t n = 0; n < analog->points.size(); ++n) {
    const AnalogPoint& point = analog->points[n];
    Check(point.number == -1 || point.number == static_cast<std::int16_t>(n));
    Check(Utf8Chars(point.name) <= kAnalogNameChars);
  }

  // As the status and alarm page reads it.
  const auto names = LoadStatusAlarmTables(g_path);
  Check(names.has_value());
  for (std::size_t n = 0; n < names->statusInfo.size(); ++n) {
    Check(names->statusInfo[n].number == 0 || names->statusInfo[n].number == n);
    Check(Utf8Chars(names->statusInfo[n].name) <= kStateNameChars);
    Check(names->alarmInfo[n].number == 0 ||
          names->alarmInfo[n].number == static_cast<std::int32_t>(n));
    Check(Utf8Chars(names->alarmInfo[n].name) <= kStateNameChars);
  }

  // The conversions no page uses yet: sub-fields, hexadecimal and floating point.
  Cfile reader;
  Check(reader.open(g_path.c_str()));
  std::int16_t a = 0;
  std::int16_t b = 0;
  double f = 0;
  double g = 0;
  std::string text;
  for (int i = 0; i < 64; ++i) {
    if (reader.read("%x%/d/s/f%f%s", &a, &b, Cfile::Text{&text, 8}, &f, &g,
                    Cfile::Text{&text, 700}) == 0) {
      break;
    }
    Check(Utf8Chars(text) <= Cfile::kLineChars);
  }
  reader.close();
  return 0;
}
