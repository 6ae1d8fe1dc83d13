// Drives records::RecordBlockReader through the scripted gateway of the tests, with a clock of
// the gateway's own so that the reader's waits of seconds cost nothing; the input picks the
// records and what the gateway does as the reader goes (tests/records/scripted/scripted_read.h).
// A case found here belongs in fuzz/seeds/record_block_reader_fuzz/, which the suite replays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "records/scripted/scripted_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<std::string> fault =
      records_test::ScriptedReadFault(std::span<const uint8_t>(data, size));
  if (fault) {
    std::fprintf(stderr, "record block reader: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
