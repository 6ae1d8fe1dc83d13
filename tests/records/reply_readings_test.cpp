// The readings of a line's replies: which reply answered which block, by the order of requests
// and replies alone. Each case is written as the events in order: `|` a request sent, `:` one
// whose answer's transaction id is not tested (a fault data block's), a letter a whole reply
// (equal letters, equal bytes; a lower-case letter a reply with another transaction id, which
// answers only a `:` request); `seen` the letters that came before the first request. The
// judgement is checked against every reading listed one by one, on many small lines.

#include "records/reply_readings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace records {
namespace {

using Verdict = ReplyReadings::Verdict;

struct Judged {
  Verdict verdict;
  std::string answers;  // the letter that answers each settled block, in order
};

bool operator==(const Judged& a, const Judged& b) {
  return a.verdict == b.verdict && a.answers == b.answers;
}

void PrintTo(const Judged& j, std::ostream* os) {
  const char* verdict = j.verdict == Verdict::Broken ? "broken"
                        : j.verdict == Verdict::Open ? "open"
                                                     : "settled";
  *os << verdict << " \"" << j.answers << "\"";
}

bool IsRequest(char event) {
  return event == '|' || event == ':';
}

bool IdOk(char reply) {
  return std::isupper(static_cast<unsigned char>(reply)) != 0;
}

Judged Judge(const std::string& seen, const std::string& events, bool quiet) {
  ReplyReadings readings;
  std::string letters;  // of the replies, in order
  for (const char event : events) {
    if (IsRequest(event)) {
      readings.Request(event == '|');
    } else {
      readings.Reply(static_cast<std::size_t>(event), seen.find(event) != std::string::npos,
                     IdOk(event));
      letters += event;
    }
  }
  const ReplyReadings::Judgement judgement = readings.Judge(quiet);
  std::string answers;
  for (const std::size_t at : judgement.answers) answers += letters.at(at);
  return {judgement.verdict, answers};
}

// The same judgement from every reading, listed one by one: each reply an answer (to the earliest
// request not yet answered, sent before it came) or a copy (of a reply that came before it).
Judged JudgeByListing(const std::string& seen, const std::string& events, bool quiet) {
  struct Reply {
    char letter;
    int requestsBefore;
    bool copy;
  };
  std::vector<Reply> replies;
  std::vector<bool> testsId;
  int requests = 0;
  std::string before = seen;
  for (const char event : events) {
    if (IsRequest(event)) {
      testsId.push_back(event == '|');
      ++requests;
      continue;
    }
    replies.push_back({event, requests, before.find(event) != std::string::npos});
    before += event;
  }
  std::vector<std::string> readings;  // each: the letter that answers each block, '.' for none
  std::string answers(static_cast<std::size_t>(requests), '.');
  const std::function<void(std::size_t, int)> list = [&](std::size_t j, int answered) {
    if (j == replies.size()) {
      if (!quiet || answered == requests) readings.push_back(answers);
      return;
    }
    const Reply& reply = replies[j];
    if (reply.copy) list(j + 1, answered);
    if (answered < reply.requestsBefore &&
        (IdOk(reply.letter) || !testsId[static_cast<std::size_t>(answered)])) {
      answers[static_cast<std::size_t>(answered)] = reply.letter;
      list(j + 1, answered + 1);
      answers[static_cast<std::size_t>(answered)] = '.';
    }
  };
  list(0, 0);
  if (readings.empty()) return {Verdict::Broken, ""};
  std::string settled;
  for (std::size_t block = 0; block < static_cast<std::size_t>(requests); ++block) {
    const char answer = readings.front()[block];
    bool alike = answer != '.';
    for (const std::string& reading : readings) alike = alike && reading[block] == answer;
    if (!alike) break;
    settled += answer;
  }
  return {settled.size() == static_cast<std::size_t>(requests) ? Verdict::Settled : Verdict::Open,
          settled};
}

struct ReadingCase {
  const char* name;
  const char* seen;
  const char* events;
  bool quiet;
  Verdict verdict;
  const char* answers;  // of the blocks that every reading answers alike, from the first on
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << c.name << ": seen \"" << c.seen << "\", \"" << c.events << "\""
      << (c.quiet ? ", quiet" : "");
}

class ReplyReadingsTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReplyReadingsTest, JudgesByWhatEveryReadingAgreesOn) {
  const ReadingCase& c = GetParam();
  const Judged expected{c.verdict, c.answers};
  EXPECT_EQ(Judge(c.seen, c.events, c.quiet), expected);
  EXPECT_EQ(JudgeByListing(c.seen, c.events, c.quiet), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyReadingsTest,
    ::testing::Values(
        // A clean line: each reply the answer to its own request, equal ones too once the line
        // is quiet; before that, equal ones may all be copies whose answers are still coming.
        ReadingCase{"clean_line", "", "|A|B|C", false, Verdict::Settled, "ABC"},
        ReadingCase{"clean_line_equal_blocks_quiet", "E", "|E|E|N", true, Verdict::Settled, "EEN"},
        ReadingCase{"clean_line_equal_blocks_not_yet_quiet", "E", "|E|E|N", false, Verdict::Open,
                    ""},
        // Every reply copied, the copy waited for before the next request: blocks that truly
        // repeat are settled by a quiet line.
        ReadingCase{"genuine_repeats_every_reply_copied", "XE", "|EE|EE|EE|EE", true,
                    Verdict::Settled, "EEEE"},
        // A copy taken for the answer, the answer found behind it: the answer is the block's.
        ReadingCase{"copy_taken_answer_behind_it", "A", "|AB", false, Verdict::Settled, "B"},
        // New replies as many as the blocks held are their answers, in order.
        ReadingCase{"new_replies_number_the_held_blocks", "A", "|A|B|CD", false, Verdict::Settled,
                    "BCD"},
        // A copy taken, its answer not yet come: nothing is wrong yet.
        ReadingCase{"copy_taken_answer_not_yet_come", "A", "|A", false, Verdict::Open, ""},
        // On a quiet line the lone reply is the answer; with another equal to an earlier reply
        // behind it, either may be.
        ReadingCase{"lone_reply_quiet", "A", "|A", true, Verdict::Settled, "A"},
        ReadingCase{"two_ways_to_read_it_quiet", "AB", "|AB", true, Verdict::Open, ""},
        // Every reply copied and the blocks differ: an answer may have come behind a later
        // request, the next block's bytes in its place.
        ReadingCase{"differing_repeats_every_reply_copied", "VW", "|VV|WW", true, Verdict::Open,
                    ""},
        // A run of equal blocks and a new one behind it, every reply copied: only the run's last
        // block can have taken the new one's answer; the blocks before it are settled.
        ReadingCase{"a_run_and_the_block_behind_it", "E", "|EE|EE|EE|BB", true, Verdict::Open,
                    "EE"},
        // A reply with another id answers no request that tests the id: it is a copy, or the
        // answer to one that does not.
        ReadingCase{"another_id_is_no_answer", "A", "|a", true, Verdict::Broken, ""},
        ReadingCase{"another_id_beside_the_answer", "a", "|aB", true, Verdict::Settled, "B"},
        ReadingCase{"another_id_beside_a_copy", "Aa", "|aA", true, Verdict::Settled, "A"},
        ReadingCase{"another_id_answers_an_untested_request", "", "|A:b", false, Verdict::Settled,
                    "Ab"},
        // Headers and data blocks in turn, the data answered with another id: an answer cannot
        // slip onto the next request, as the data's answer never answers a header's.
        ReadingCase{"an_answer_cannot_slip_past_another_id", "d", "|H:d|J:e|KK", true,
                    Verdict::Settled, "HdJeK"},
        ReadingCase{"without_the_other_id_it_can", "D", "|H:D|J:E|KK", true, Verdict::Open, "H"},
        // A new reply before the request it could answer was sent, and more new replies than
        // requests: no gateway of the model does that.
        ReadingCase{"new_reply_before_its_request", "", "|BC|", true, Verdict::Broken, ""},
        ReadingCase{"more_new_replies_than_requests", "", "|B|CD", false, Verdict::Broken, ""},
        // Whatever comes later, the blocks that every reading answers already are settled.
        ReadingCase{"the_first_blocks_settle_first", "", "|A|B|C", false, Verdict::Settled, "ABC"},
        ReadingCase{"the_answer_of_the_last_may_come_later", "C", "|A|B|C", false, Verdict::Open,
                    "AB"},
        // A reply equal to an earlier one of the sequence may be its copy.
        ReadingCase{"copy_within_the_sequence", "", "|A|BB|X", true, Verdict::Settled, "ABX"}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

// Many small lines of requests and replies, some equal, some seen before, some with another id:
// the judgement by sets of numbers is the one that listing every reading gives.
TEST(ReplyReadingsCrossCheck, AgreesWithEveryReadingListedOnSmallLines) {
  std::mt19937 random(20261213);
  for (int line = 0; line < 20000; ++line) {
    const std::size_t length = 1 + random() % 13;
    std::string events = "|";
    for (std::size_t k = 1; k < length; ++k) events += "|:ABCAb"[random() % 7];
    const std::string seen = random() % 2 == 0 ? "A" : "Ab";
    for (const bool quiet : {false, true}) {
      ASSERT_EQ(Judge(seen, events, quiet), JudgeByListing(seen, events, quiet))
          << "seen \"" << seen << "\", \"" << events << "\"" << (quiet ? ", quiet" : "");
    }
  }
}

}  // namespace
}  // namespace records
