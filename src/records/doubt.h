#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "records/block_link.h"
#include "records/record_block.h"
#include "records/reply_readings.h"

namespace records {

// The blocks held from the first one whose reply is in doubt (its bytes came before, so that it
// may be a copy taken for the answer), until the readings of what the line sent settle which
// reply answered each: the parser as it was before them, the request of each, and every whole
// reply that came after the first request, taken for a block or not, in order.
class Doubt {
 public:
  using Clock = BlockLink::Clock;

  // `parserBefore`: the parser as it was before the first held block; `replyBefore`: the hash of
  // the reply of the block before it; `alone`: the first block is to be settled on its own.
  Doubt(const RecordBlockParser& parserBefore, std::size_t replyBefore, bool alone)
      : m_parserBefore(parserBefore), m_replyBefore(replyBefore), m_alone(alone) {}

  // The request for block `index` was sent: the block is held. `testsId`: its answer carries the
  // kind's transaction id.
  void Ask(std::uint16_t index, bool testsId);
  // A whole reply came at `at`. `before`: when equal bytes came before it, if they did; `idOk`: it
  // carries the kind's transaction id.
  void Came(const ReplyBytes& reply, std::optional<Clock::time_point> before, Clock::time_point at,
            bool idOk);
  // The reply that came last was taken for the block asked last.
  void Took();

  const RecordBlockParser& ParserBefore() const { return m_parserBefore; }
  std::uint16_t FirstIndex() const { return m_held.front().index; }
  std::size_t Held() const { return m_held.size(); }
  // Each held block's reply taken equals the reply of the block before it: a run of equal blocks,
  // such as empty ones.
  bool EqualRun() const { return m_equalRun; }
  bool Alone() const { return m_alone; }

  struct Settled {
    bool broken = false;  // no reading at all
    // The answers of the first held blocks, in order, that every reading gives alike (all of
    // them when settled whole).
    std::vector<const ReplyBytes*> answers;
    // How late each reply taken for them that was a copy after all came after equal bytes had.
    std::vector<Clock::duration> copiesTaken;
  };
  // `quiet`: every answer owed has come.
  Settled Judge(bool quiet) const;

 private:
  struct HeldBlock {
    std::uint16_t index;
    std::optional<std::size_t> taken;  // the place of the reply taken for it
  };
  struct Reply {
    ReplyBytes bytes;
    std::optional<Clock::duration> late;  // after equal bytes came, if they had
  };

  RecordBlockParser m_parserBefore;
  std::size_t m_replyBefore;
  bool m_alone;
  bool m_equalRun = true;
  std::vector<HeldBlock> m_held;
  std::vector<Reply> m_replies;
  ReplyReadings m_readings;
};

}  // namespace records
