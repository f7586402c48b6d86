#include <gtest/gtest.h>

#include <string>

#include "aerotally/scoring/CDBSumming.h"

namespace {

struct DropCase {
    const char* schedule;
    int tasks;
    int partiallyValid;
    bool dropUseLV;
    bool dropForLV;
    bool minTasks;
    int drops;
};

class NumDropsTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(NumDropsTest, FollowsTheSchedule)
{
    const DropCase& c = GetParam();
    CDBSumming summing(nullptr);
    summing.m_sumTaskDrop = c.schedule;
    summing.m_sumDropUseLV = c.dropUseLV;
    summing.m_sumDropForLV = c.dropForLV;
    summing.m_sumMinTasks = c.minTasks;
    EXPECT_EQ(summing.NumDrops(c.tasks, c.partiallyValid), c.drops);
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, NumDropsTest,
    ::testing::Values(
        // One drop at 3 tasks, one at 5, then (10 - 5) / 3 more.
        DropCase{"@3; +2; +3*", 10, 0, false, false, false, 3}, DropCase{"@4; +3*", 10, 0, false, false, false, 3},
        DropCase{"@4; +3*", 3, 0, false, false, false, 0}, DropCase{"", 10, 0, false, false, false, 0},
        DropCase{"@3;+2", 4, 0, false, false, false, 1},
        // Partially valid tasks are left out of N unless they are used to earn drops...
        DropCase{"@3; +2; +3*", 8, 2, false, false, false, 2}, DropCase{"@3; +2; +3*", 8, 2, true, false, false, 3},
        // ...and each adds a drop of its own when asked.
        DropCase{"@3; +2; +3*", 8, 2, false, true, false, 4}, DropCase{"", 6, 2, false, true, false, 2},
        // The minimum retained (the first entry less one) caps the drops: 6 tasks keep 5.
        DropCase{"@2; +1*", 6, 0, false, false, false, 5}, DropCase{"@6; +1*", 6, 3, false, true, false, 3},
        DropCase{"@6; +1*", 6, 3, false, true, true, 1}, DropCase{"@2; +1*", 6, 0, false, false, true, 5},
        // Fewer tasks than the minimum: nothing is dropped.
        DropCase{"@6; +1*", 4, 2, false, true, true, 0}));

TEST(NumDropsTest, MinimumRetainedFollowsTheFirstEntry)
{
    // With every task partially valid and each earning a drop, the minimum is what is left.
    CDBSumming summing(nullptr);
    summing.m_sumDropForLV = true;
    summing.m_sumMinTasks = true;
    summing.m_sumTaskDrop = "@3; +2; +3*";
    EXPECT_EQ(summing.NumDrops(10, 10), 8);
    summing.m_sumTaskDrop = "@4; +3*";
    EXPECT_EQ(summing.NumDrops(10, 10), 7);
}

}  // namespace
