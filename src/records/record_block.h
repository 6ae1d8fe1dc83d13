#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The converter's record blocks: the block read on function 7 (one block of 100 registers by a
// block index, one record kind per transaction id), the check of its 209-byte reply, and the
// turning of each block into the lines of the kind's CSV file.

namespace records {

// The record kinds, by their transaction id.
enum class RecordKind : std::uint8_t { Analog = 1, Fault = 2, Alarm = 3, Operate = 4 };

struct RecordKindInfo {
  RecordKind kind;
  std::uint16_t firstIndex;
  std::uint16_t lastIndex;
  const char* file;  // in the record folder
};
const RecordKindInfo& InfoOf(RecordKind kind);

inline constexpr std::size_t kBlockRequestSize = 12;
inline constexpr std::size_t kBlockReplySize = 209;
inline constexpr std::uint16_t kBlockRegisters = 100;

using BlockRequest = std::array<std::uint8_t, kBlockRequestSize>;
using BlockReply = std::span<const std::uint8_t, kBlockReplySize>;
using ReplyBytes = std::array<std::uint8_t, kBlockReplySize>;

// The request for block `index` of `kind`: a Modbus TCP frame on function 7.
BlockRequest RecordBlockRead(RecordKind kind, std::uint16_t index);

// A reply is valid when exactly 209 bytes came, byte 1 is the kind's transaction id (unless
// `testTransactionId` is false), the unit is 1, the function 7 and the byte count 200.
bool IsValidBlockReply(std::span<const std::uint8_t> reply, RecordKind kind,
                       bool testTransactionId);

// Whether `reply`, the answer for block `index`, is the end marker of the stored records: the
// first block of an analog or fault record whose time bytes are all 0xFF.
bool EndsRecords(RecordKind kind, std::uint16_t index, BlockReply reply);

// Turns the valid replies of one download, in block order, into the text of its CSV file.
// Every value is taken from the fixed offsets of the 209-byte reply; nothing is looked up by a
// count from the reply, and a code without a name gets an empty one.
class RecordBlockParser {
 public:
  // `english`: the English record names, else the Chinese ones.
  RecordBlockParser(RecordKind kind, bool english);

  // The file's first line (alarm and operation files), or empty.
  std::string_view HeaderLine() const;
  // False for the fault data blocks (even indexes), whose transaction id is not tested.
  bool TestsTransactionId(std::uint16_t index) const;

  struct Output {
    std::string text;  // UTF-8, "\n" line ends
    bool end = false;  // the end marker of the stored records: nothing more to read
  };
  Output Parse(std::uint16_t index, BlockReply reply);

 private:
  void ParseAnalog(std::uint16_t index, BlockReply reply, Output& out) const;
  void ParseFault(std::uint16_t index, BlockReply reply, Output& out);
  void ParseEvents(BlockReply reply, Output& out);

  RecordKind m_kind;
  bool m_english;
  int m_serial = 0;
  // The header block of the fault record whose data block comes next.
  std::array<std::uint8_t, kBlockReplySize> m_faultHeader{};
};

}  // namespace records
