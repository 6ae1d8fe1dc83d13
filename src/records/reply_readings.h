#pragma once

#include <cstddef>
#include <unordered_set>
#include <vector>

namespace records {

// The ways a line's replies can be read, for blocks asked for one after another over a line that
// may copy replies (RecordBlockReader states the line it holds to). From the first request on, it
// is told each request sent and each whole reply that came (by its hash), in the order they
// happened. Each reply is either
// - an answer: to the earliest request not yet answered, one that was sent before the reply came
//   (the converter answers each request once, in order), or
// - a copy: of a reply that came before it, in this sequence or earlier in the download.
// A reading gives every reply one of these parts. Judge() says whether there is a reading at all
// and what every reading agrees on.
class ReplyReadings {
 public:
  // A request for the next block was sent.
  void Request();
  // A whole reply came. `seenBefore`: it equals a reply that came before the first request (one
  // equal to an earlier reply of this sequence is known to be so without it).
  void Reply(std::size_t hash, bool seenBefore);

  std::size_t Requests() const { return m_requests; }

  enum class Verdict {
    Broken,   // no reading at all: the line did what no gateway of the model does
    Open,     // the readings leave the answers of some blocks open, or answers may yet come
    Settled,  // every reading answers every block, and each block with the same bytes
  };
  struct Judgement {
    Verdict verdict = Verdict::Broken;
    // When settled: for each block asked for, in order, the place (among the replies, from 0) of
    // a reply whose bytes are its answer.
    std::vector<std::size_t> answers;
  };
  // `quiet`: every answer has come (the line has been quiet long enough after the last request);
  // else answers to the last requests may still come.
  Judgement Judge(bool quiet) const;

 private:
  struct Arrival {
    std::size_t hash;
    std::size_t requestsBefore;  // the requests sent before it came
    bool copy;                   // it may be a copy
  };

  std::size_t m_requests = 0;
  std::vector<Arrival> m_replies;
  std::unordered_set<std::size_t> m_hashes;  // of the replies so far
};

}  // namespace records
