#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace records {

// The ways a line's replies can be read, for blocks asked for one after another over a line that
// may copy replies (RecordBlockReader states the line it holds to). From the first request on, it
// is told each request sent and each whole reply that came (by its hash), in the order they
// happened. Each reply is either
// - an answer: to the earliest request not yet answered, one that was sent before the reply came
//   (the converter answers each request once, in order), and one that the reply's transaction id
//   may answer; or
// - a copy: of a reply that came before it, in this sequence or earlier in the download.
// A reading gives every reply one of these parts. Judge() says whether there is a reading at all
// and which blocks every reading answers with the same bytes.
//
// The readings are never listed: after each reply, the numbers of requests that some reading has
// answered by then are kept as a set (a copy keeps a number, an answer adds one), and so, from
// the end backwards, are the numbers from which a reading goes on to its end. A reply answers the
// request of a number in some reading when the number lies in both sets around it.
class ReplyReadings {
 public:
  // A request for the next block was sent. `testsId`: its answer carries the kind's transaction
  // id (the fault log's data blocks may be answered with another).
  void Request(bool testsId = true);
  // A whole reply came. `seenBefore`: it equals a reply that came before the first request (one
  // equal to an earlier reply of this sequence is known to be so without it). `idOk`: it carries
  // the kind's transaction id; else it answers only a request that does not test the id.
  void Reply(std::size_t hash, bool seenBefore, bool idOk = true);

  std::size_t Requests() const { return m_testsId.size(); }

  enum class Verdict {
    Broken,   // no reading at all: the line did what no gateway of the model does
    Open,     // the readings leave the answers of some blocks open, or answers may yet come
    Settled,  // every reading answers every block, and each block with the same bytes
  };
  struct Judgement {
    Verdict verdict = Verdict::Broken;
    // For the first blocks asked that every reading answers, each with the same bytes (all of
    // them when settled), in order: the place (among the replies, from 0) of a reply whose bytes
    // are its answer.
    std::vector<std::size_t> answers;
  };
  // `quiet`: every answer has come (the line has been quiet long enough after the last request);
  // else answers to the last requests may still come, or never.
  Judgement Judge(bool quiet) const;

 private:
  // A set of numbers of requests answered, one bit each.
  using Numbers = std::vector<std::uint64_t>;
  struct Arrival {
    std::size_t hash;
    std::size_t requestsBefore;  // the requests sent before it came
    bool copy;                   // it may be a copy
    bool idOk;
    Numbers before;  // answered before it, over all readings
  };

  // The numbers of the requests that `reply` may answer, among those sent before it came.
  Numbers Answerable(const Arrival& reply) const;

  std::vector<bool> m_testsId;  // of each request
  Numbers m_idFree;             // the requests that do not test the id
  std::vector<Arrival> m_replies;
  Numbers m_answered{1};                     // after the replies so far: the number 0
  std::unordered_set<std::size_t> m_hashes;  // of the replies so far
};

}  // namespace records
