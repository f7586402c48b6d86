/*
 * Checks rounding between date-times and epoch seconds, the local-time offset and the colour
 * scale. For the offset, a fixed clock is installed with ServiceScope and two hours with
 * LocalTimeScope, and the local-now functions add the two. Leaving the inner block puts the offset
 * back to zero.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "platform/Clock.h"
#include "verify/ColourRamp.h"
#include "verify/LocalTime.h"

TEST(LocalTime, EpochSecondsRoundHalvesAwayFromZero)
{
    const COleDateTime epoch(1970, 1, 1, 0, 0, 0);
    // This span is 0.6 s, so the epoch plus or minus it must give 1 and -1; truncation would give
    // 0 for both.
    const COleDateTimeSpan tenth(0.6 / 86400.0);
    EXPECT_EQ(TimeToEpochSeconds(epoch + tenth), 1);
    EXPECT_EQ(TimeToEpochSeconds(epoch - tenth), -1);
    EXPECT_EQ(TimeToEpochSeconds(EpochSecondsToTime(1467554700)), 1467554700);
    EXPECT_EQ(EpochSecondsToTime(86400.0 * 365).GetYear(), 1971);
}

TEST(LocalTime, OffsetBelongsToTheThreadAndItsScope)
{
    const COleDateTimeSpan twoHours(0, 2, 0, 0);
    TestClock clock(1467554700.0);  // 2016-07-03 14:05:00 UTC
    ServiceScope<Clock> useClock(clock);
    {
        LocalTimeScope scope(twoHours);
        EXPECT_EQ(GetLocalTimeOffset(), twoHours);
        EXPECT_EQ(GetLocalTimeOffset(true), COleDateTimeSpan());
        EXPECT_EQ(LocalNow().GetHour(), 16);
        EXPECT_EQ(LocalNow(true).GetHour(), 14);
        EXPECT_EQ(LocalNowEpochSeconds(), 1467554700 + 7200);

        // Starts at one day, so that the zero read later proves the thread stored its own offset.
        COleDateTimeSpan seenElsewhere(1.0);
        std::thread([&] { seenElsewhere = GetLocalTimeOffset(); }).join();
        EXPECT_EQ(seenElsewhere, COleDateTimeSpan());
    }
    EXPECT_EQ(GetLocalTimeOffset(), COleDateTimeSpan());
}

TEST(ColourRamp, RunsRedYellowGreenCyanBlueAndBack)
{
    struct Case {
        long long value;
        int period;
        Colour colour;
    };
    // One period runs from red to blue in four equal parts, then back: 12500 mirrors 7500. 1250 is
    // half of the first part, so green is 127.5 cut to 127.
    const Case cases[] = {
        {0, 10000, MakeColour(255, 0, 0)},      {2500, 10000, MakeColour(255, 255, 0)},
        {5000, 10000, MakeColour(0, 255, 0)},   {7500, 10000, MakeColour(0, 255, 255)},
        {10000, 10000, MakeColour(0, 0, 255)},  {12500, 10000, MakeColour(0, 255, 255)},
        {20000, 10000, MakeColour(255, 0, 0)},  {-2500, 10000, MakeColour(255, 255, 0)},
        {1250, 10000, MakeColour(255, 127, 0)}, {3, 0, MakeColour(0, 255, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourRamp(c.value, c.period), c.colour) << c.value << " / " << c.period;
    EXPECT_NO_THROW(ColourRamp(std::numeric_limits<long long>::min(), 10000));
}
