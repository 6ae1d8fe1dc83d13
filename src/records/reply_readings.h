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
// and which blocks every reading answers with the same bytes.
//
// The readings are never listed. After each reply, the number of requests answered so far lies,
// over all readings, in a range of whole numbers: a copy keeps the number, an answer adds one, so
// that the numbers after a reply are those before it and those one higher (up to the requests
// sent by then). So it is backwards, from the end. A reply can answer the requests whose number
// lies in both ranges around it; the replies that can answer one request follow one another.
class ReplyReadings {
 public:
  // A request for the next block was sent.
  void Request();
  // A whole reply came. `seenBefore`: it equals a reply that came before the first request (one
  // equal to an earlier reply of this sequence is known to be so without it). `mayAnswer`: it may
  // be an answer (not so a reply that no request accepts, such as one with another transaction
  // id): else it can only be a copy.
  void Reply(std::size_t hash, bool seenBefore, bool mayAnswer = true);

  std::size_t Requests() const { return static_cast<std::size_t>(m_requests); }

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
  // Requests answered, from `low` to `high`; empty when low > high.
  struct Answered {
    long low = 0;
    long high = -1;
    bool Empty() const { return low > high; }
    bool Has(long n) const { return low <= n && n <= high; }
  };
  struct Arrival {
    std::size_t hash;
    long requestsBefore;  // the requests sent before it came
    bool copy;            // it may be a copy
    bool answer;          // it may be an answer
    Answered before;      // over all readings, before it
  };

  // The numbers answered after `reply`, from those before it.
  static Answered After(const Arrival& reply, Answered before);
  // The numbers answered before `reply` from which a reading goes on to an end, from those after.
  static Answered Before(const Arrival& reply, Answered after);

  long m_requests = 0;
  std::vector<Arrival> m_replies;
  Answered m_answered{0, 0};                 // after the replies so far
  std::unordered_set<std::size_t> m_hashes;  // of the replies so far
};

}  // namespace records
