// Feeds outside bytes to the record block read's reply check and to the parser that turns the
// converter's blocks into CSV lines. The first byte picks the record kind (bits 0-1) and the
// names (bit 2), the next two the first block index as an offset into the kind's range; the
// rest is a run of 209-byte replies, the last one possibly short.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/text/encoding.h"
#include "records/record_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto kind = static_cast<records::RecordKind>((data[0] & 3) + 1);
  const bool english = (data[0] & 4) != 0;
  const records::RecordKindInfo& info = records::InfoOf(kind);
  auto index = static_cast<uint16_t>(info.firstIndex + ((data[1] << 8) | data[2]) % 600);
  records::RecordBlockParser parser(kind, english);
  std::span<const uint8_t> rest(data + 3, size - 3);
  while (!rest.empty()) {
    const size_t take =
        rest.size() < records::kBlockReplySize ? rest.size() : records::kBlockReplySize;
    const std::span<const uint8_t> reply = rest.first(take);
    rest = rest.subspan(take);
    const bool valid = records::IsValidBlockReply(reply, kind, parser.TestsTransactionId(index));
    if (valid && take != records::kBlockReplySize) std::abort();
    if (take != records::kBlockReplySize) break;
    const records::RecordBlockParser::Output out =
        parser.Parse(index, reply.first<records::kBlockReplySize>());
    if (out.end && !out.text.empty()) std::abort();
    if (!platform::text::IsValidUtf8(out.text)) std::abort();
    ++index;
  }
  return 0;
}
