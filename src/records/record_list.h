#pragma once

#include <atomic>
#include <cstdint>

// The header of one of the record page's record lists: the write index and the record count,
// two u16 counters. The record stream fills the status list's header from what the converter
// sends; the status line after a download shows the header of the list of its kind.
struct RecordList {
  std::atomic<std::uint16_t> addIndex{0};
  std::atomic<std::uint16_t> size{0};
};
