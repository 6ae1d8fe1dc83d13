// Drives records::RecordBlockReader through the scripted line of the tests, on a clock of the
// line's own so that the reader's waits cost nothing; the input picks the log and what the line
// does as the reader goes (tests/records/lines/scripted_line.h). A case found here belongs in
// fuzz/seeds/record_block_reader_fuzz/, which the suite replays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "records/lines/scripted_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<std::string> fault =
      records_test::ScriptedReadFault(std::span<const uint8_t>(data, size));
  if (fault) {
    std::fprintf(stderr, "record block reader: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
