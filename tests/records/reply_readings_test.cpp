// The readings of a line's replies: which reply answered which block, by the order of requests
// and replies alone. Each case is written as the events in order: `|` a request sent, a letter a
// whole reply (equal letters, equal bytes); `seen` the letters that came before the first request.

#include "records/reply_readings.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

using Verdict = ReplyReadings::Verdict;

struct ReadingCase {
  const char* name;
  const char* seen;
  const char* events;
  bool quiet;
  Verdict verdict;
  const char* answers;  // when settled: the letter that answers each block, in order
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << c.name << ": seen \"" << c.seen << "\", \"" << c.events << "\""
      << (c.quiet ? ", quiet" : "");
}

class ReplyReadingsTest : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReplyReadingsTest, JudgesByWhatEveryReadingAgreesOn) {
  const ReadingCase& c = GetParam();
  const std::string seen = c.seen;
  const std::string events = c.events;
  ReplyReadings readings;
  std::string letters;  // of the replies, in order
  for (const char event : events) {
    if (event == '|') {
      readings.Request();
    } else {
      readings.Reply(static_cast<std::size_t>(event), seen.find(event) != std::string::npos);
      letters += event;
    }
  }
  const ReplyReadings::Judgement judgement = readings.Judge(c.quiet);
  EXPECT_EQ(judgement.verdict, c.verdict);
  std::string answers;
  for (const std::size_t at : judgement.answers) answers += letters.at(at);
  EXPECT_EQ(answers, c.answers);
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
        // A new reply before the request it could answer was sent, and more new replies than
        // requests: no gateway of the model does that.
        ReadingCase{"new_reply_before_its_request", "", "|BC|", true, Verdict::Broken, ""},
        ReadingCase{"more_new_replies_than_requests", "", "|B|CD", false, Verdict::Broken, ""},
        // A reply equal to an earlier one of the sequence may be its copy.
        ReadingCase{"copy_within_the_sequence", "", "|A|BB|X", true, Verdict::Settled, "ABX"}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace records
