/*
 * Checks the order in which Take combines queued, register and every-request faults, which
 * requests each kind of fault reaches, and that ClearRegister and Clear remove them.
 */
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

// Reduces faults to their kinds, so that expectations compare by vector equality without comparing
// fault parameters.
std::vector<FaultKind> Kinds(const std::vector<Fault>& faults) {
  std::vector<FaultKind> kinds;
  for (const Fault& f : faults) kinds.push_back(f.kind);
  return kinds;
}

TEST(FaultPlan, QueueServesOneEntryPerRequestInOrder) {
  FaultPlan plan;
  plan.QueueNext(Fault::Silent(), 2);
  plan.QueueNext(std::vector<Fault>{}, 1);  // one clean request
  plan.QueueNext({Fault::Delay(std::chrono::milliseconds(300)), Fault::StaleBefore()});
  // The count is 2 + 1 + 1 = 4, because a list of two faults still makes a single entry.
  EXPECT_EQ(plan.Queued(), 4u);
  EXPECT_EQ(Kinds(plan.Take(1, 1)), std::vector<FaultKind>{FaultKind::Silent});
  EXPECT_EQ(Kinds(plan.Take(1, 1)), std::vector<FaultKind>{FaultKind::Silent});
  // The clean entry yields an empty result instead of falling through to the next entry.
  EXPECT_TRUE(plan.Take(1, 1).empty());
  EXPECT_EQ(Kinds(plan.Take(1, 1)),
            (std::vector<FaultKind>{FaultKind::Delay, FaultKind::StaleBefore}));
  // Once the queue runs out, Take simply returns nothing.
  EXPECT_TRUE(plan.Take(1, 1).empty());
  EXPECT_EQ(plan.Queued(), 0u);
}

TEST(FaultPlan, RegisterFaultsApplyToEveryRequestTouchingTheRegister) {
  FaultPlan plan;
  plan.SetForRegister(135, Fault::Exception(3));
  struct Case {
    std::uint16_t start;
    std::uint16_t count;
    bool touched;
  } cases[] = {
      {135, 1, true},  {101, 100, true}, {134, 1, false},
      {136, 5, false}, {135, 0, false},  {65535, 1, false},
  };
  // 101 with count 100 covers 101..200, which includes 135. 136 starts just past it, count 0
  // touches nothing, and 65535 lies beyond 135.
  for (const Case& c : cases) {
    // No function is passed, so only the register's `any` faults can match here.
    EXPECT_EQ(plan.Take(c.start, c.count).size(), c.touched ? 1u : 0u)
        << c.start << " count " << c.count;
  }
  plan.ClearRegister(135);
  EXPECT_TRUE(plan.Take(135, 1).empty());
}

TEST(FaultPlan, ReadAndWriteFaultsOfARegisterMeetOnlyItsReadsOrItsWrites) {
  FaultPlan plan;
  plan.SetForReadsOf(948, Fault::Silent());
  plan.SetForWritesOf(948, Fault::LostReply());
  // It is set last but still comes first in results, because Take puts `any` before reads or
  // writes.
  plan.SetForRegister(948, Fault::Delay(std::chrono::milliseconds(300)));
  struct Case {
    std::uint8_t function;
    std::uint16_t start;
    std::uint16_t count;
    std::vector<FaultKind> kinds;
  } cases[] = {
      {3, 948, 20, {FaultKind::Delay, FaultKind::Silent}},
      {3, 940, 9, {FaultKind::Delay, FaultKind::Silent}},
      {3, 949, 19, {}},
      {6, 948, 1, {FaultKind::Delay, FaultKind::LostReply}},
      {16, 948, 2, {FaultKind::Delay, FaultKind::LostReply}},
      {16, 947, 2, {FaultKind::Delay, FaultKind::LostReply}},
      {6, 949, 1, {}},
  };
  // 940 with count 9 ends exactly at 948, 949 with count 19 starts just past it, and 947 with
  // count 2 covers 947..948.
  for (const Case& c : cases) {
    EXPECT_EQ(Kinds(plan.Take(c.start, c.count, c.function)), c.kinds)
        << int{c.function} << " " << c.start << " count " << c.count;
  }
  plan.ClearRegister(948);
  // These checks show that ClearRegister removed the read list and the write list along with
  // `any`.
  EXPECT_TRUE(plan.Take(948, 1, 3).empty());
  EXPECT_TRUE(plan.Take(948, 1, 6).empty());
}

TEST(FaultPlan, QueueAndRegisterFaultsCombineAndClearTogether) {
  FaultPlan plan;
  plan.SetForRegister(650, Fault::Delay(std::chrono::milliseconds(300)));
  plan.QueueNext(Fault::Truncate(5));
  // The queued entry comes before the register's faults.
  EXPECT_EQ(Kinds(plan.Take(650, 1)),
            (std::vector<FaultKind>{FaultKind::Truncate, FaultKind::Delay}));
  plan.QueueNext(Fault::Silent(), 3);
  // Clear also drops the three Silent entries just queued, not only the earlier faults.
  plan.Clear();
  EXPECT_EQ(plan.Queued(), 0u);
  EXPECT_TRUE(plan.Take(650, 1).empty());
}

TEST(FaultPlan, FaultsOfEveryRequestComeLastAndStayUntilCleared) {
  FaultPlan plan;
  plan.SetForEveryRequest({Fault::Trickle(std::chrono::milliseconds(900))});
  plan.SetForRegister(650, Fault::Delay(std::chrono::milliseconds(300)));
  plan.QueueNext(Fault::Truncate(5));
  EXPECT_EQ(Kinds(plan.Take(650, 1)),
            (std::vector<FaultKind>{FaultKind::Truncate, FaultKind::Delay, FaultKind::Trickle}));
  // Count 0 touches no register and the queue is empty, so only the every-request fault remains.
  EXPECT_EQ(Kinds(plan.Take(0, 0)), std::vector<FaultKind>{FaultKind::Trickle});
  // An empty list ends the every-request faults.
  plan.SetForEveryRequest({});
  EXPECT_TRUE(plan.Take(0, 0).empty());
  plan.SetForEveryRequest({Fault::Silent()});
  // Clear forgets the every-request list as well.
  plan.Clear();
  EXPECT_TRUE(plan.Take(0, 0).empty());
}

}  // namespace
}  // namespace sim
