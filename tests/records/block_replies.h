#pragma once

// Block replies and a moment on the reader's clock, for the tests of the record reader's parts.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>

#include "records/block_link.h"
#include "records/record_block.h"

namespace records_test {

inline const records::BlockLink::Clock::time_point kT0 =
    records::BlockLink::Clock::time_point() + std::chrono::hours(1);

// A reply that passes the check for transaction id `id`, its data bytes all `fill`.
inline records::ReplyBytes FilledReply(std::uint8_t fill, std::uint8_t id = 1) {
  records::ReplyBytes reply{};
  reply.fill(fill);
  const std::uint8_t header[] = {0, id, 0, 0, 0, 0xCB, 1, 7, 0xC8};
  std::copy(std::begin(header), std::end(header), reply.begin());
  return reply;
}

}  // namespace records_test
