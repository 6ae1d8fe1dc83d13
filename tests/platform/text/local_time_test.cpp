/*
 * Checks that FormatLocalTime yields 19 characters with the seconds in the last two, and that one
 * second later only those two change.
 */
#include "platform/text/local_time.h"

#include <gtest/gtest.h>

#include "support/time_text.h"

namespace {

TEST(LocalTime, IsTheDateAndTimeWithFixedWidthFields) {
  const std::string text = platform::text::FormatLocalTime(std::chrono::system_clock::now());
  EXPECT_TRUE(test::IsTimeText(text)) << text;
}

TEST(LocalTime, FollowsTheClockBySeconds) {
  // 24*365*30 = 262800 hours after the clock's epoch, a whole number of minutes.
  const auto start = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 30);
  const std::string a = platform::text::FormatLocalTime(start);
  const std::string b = platform::text::FormatLocalTime(start + std::chrono::seconds(1));
  ASSERT_EQ(a.size(), 19u);
  // A whole minute in every time zone: only the seconds differ.
  EXPECT_EQ(a.substr(0, 17), b.substr(0, 17));
  EXPECT_EQ(a.substr(17), "00");
  EXPECT_EQ(b.substr(17), "01");
}

}  // namespace
