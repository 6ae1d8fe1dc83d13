// Feeds outside bytes to the conversion of raw record files into CSV text. The first byte picks
// the kind (modulo 6), the next four the header words of its record list (write index, count);
// the rest is the raw file.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/text/encoding.h"
#include "records/raw_record_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const auto kind = static_cast<records::RawKind>(data[0] % 6);
  const records::ListHeader list{static_cast<uint16_t>(data[1] | (data[2] << 8)),
                                 static_cast<uint16_t>(data[3] | (data[4] << 8))};
  const std::span<const uint8_t> file(data + 5, size - 5);
  records::MemorySource source(file);
  std::string text;
  const records::RawConvertResult result =
      records::ConvertRawRecords(kind, source, list, [&](std::string_view piece) {
        text += piece;
        return true;
      });
  const records::RawKindInfo& info = records::RawInfoOf(kind);
  // Never more than the file holds, nor beyond the list's room.
  if (result.records * info.recordSize + result.partialBytes > file.size()) std::abort();
  if (info.capacity != 0 && result.records > info.capacity) std::abort();
  if (result.partialBytes >= info.recordSize) std::abort();
  if (result.writeFailed || text.empty()) std::abort();
  if (!platform::text::IsValidUtf8(text)) std::abort();
  return 0;
}
