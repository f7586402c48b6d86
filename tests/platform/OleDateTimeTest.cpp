/*
 * Pins down how COleDateTime stores and reads dates: a double that counts days, with the time of
 * day in its fraction. The tests set dates from components, raw values, text or Unix time, read
 * them back through the getters and Format, and check that spans add and subtract as elapsed time.
 */
#include "platform/OleDateTime.h"

#include <gtest/gtest.h>

TEST(OleDateTime, StoredValueIsDaysSince18991230)
{
    EXPECT_DOUBLE_EQ(COleDateTime(1899, 12, 30, 0, 0, 0).GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(COleDateTime(1970, 1, 1, 0, 0, 0).GetValue(), 25569.0);
    EXPECT_DOUBLE_EQ(COleDateTime(2024, 3, 5, 12, 0, 0).GetValue(), 45356.5);
}

TEST(OleDateTime, NegativeValuesKeepTimeOfDayAsPositiveFraction)
{
    const COleDateTime t(1899, 12, 29, 6, 0, 0);
    EXPECT_DOUBLE_EQ(t.GetValue(), -1.25);
    EXPECT_EQ(t.GetHour(), 6);
    EXPECT_EQ(t.GetDay(), 29);
    // Adding the raw numbers would give -1.25 + 0.75 = -0.5. The sum has to run on elapsed time,
    // where this date lies 0.75 days before day 0, so 18 hours reach exactly 0.
    EXPECT_DOUBLE_EQ((t + COleDateTimeSpan(0, 18, 0, 0)).GetValue(), 0.0);
}

TEST(OleDateTime, ComponentsRoundToNearestSecond)
{
    // 59.6 seconds after noon rounds to 60, and the carry must reach the minute: 12:01:00.
    const COleDateTime t(45356.5 + 59.6 / 86400.0);
    EXPECT_EQ(t.GetMinute(), 1);
    EXPECT_EQ(t.GetSecond(), 0);
    EXPECT_EQ(t.GetDayOfWeek(), 3);  // Tuesday
    EXPECT_EQ(t.GetDayOfYear(), 65);
}

TEST(OleDateTime, InvalidDatesAreRefused)
{
    COleDateTime t;
    EXPECT_FALSE(t.SetDate(2023, 2, 29));
    EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
    EXPECT_TRUE(t.SetDate(2024, 2, 29));
    EXPECT_FALSE(t.SetDateTime(2024, 1, 1, 24, 0, 0));
}

TEST(OleDateTime, FormatAndParse)
{
    const COleDateTime t(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(t.Format("%d/%m/%y %H:%M:%S"), "05/03/24 14:07:09");
    EXPECT_EQ(t.Format("%#d %B %Y %a"), "5 March 2024 Tue");
    COleDateTime parsed;
    ASSERT_TRUE(parsed.ParseDateTime("2024-03-05 14:07:09"));
    EXPECT_EQ(parsed, t);
    ASSERT_TRUE(parsed.ParseDateTime("05/03/2024"));
    EXPECT_EQ(parsed.GetMonth(), 3);
    EXPECT_FALSE(parsed.ParseDateTime("yesterday"));
}

TEST(OleDateTime, SpansAndUnixTime)
{
    const COleDateTime a(2024, 3, 5, 23, 30, 0);
    const COleDateTime b = a + COleDateTimeSpan(0, 1, 0, 0);
    EXPECT_EQ(b.GetDay(), 6);
    EXPECT_EQ(b.GetHour(), 0);
    // A double near 45356 days resolves only about 0.6 microseconds, hence the tolerance.
    EXPECT_NEAR((b - a).GetTotalSeconds(), 3600.0, 1e-6);
    EXPECT_EQ(COleDateTimeSpan(1, 2, 3, 4).Format("%D %H:%M:%S"), "1 02:03:04");
    EXPECT_NEAR(COleDateTime::FromUnixTime(1709647629).ToUnixTime(), 1709647629.0, 1e-3);
    EXPECT_EQ(COleDateTime::FromUnixTime(1709647629).Format("%H:%M:%S"), "14:07:09");
}
