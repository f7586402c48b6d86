/*
 * Checks the text patterns used for dates, times and comma-separated point lines. Formatting and
 * parsing must undo each other, and text outside the exact pattern must throw. LineReader hands
 * out fields from left to right, and the name given with each request ends up in the error
 * message.
 */
#include <gtest/gtest.h>

#include "verify/PointFile.h"

// The tests sit in the namespace they test.
namespace pointfile {

TEST(PointFile, DatesAndTimesReadBackExactly)
{
    const COleDateTime time(2016, 7, 3, 14, 5, 59);
    EXPECT_EQ(FormatTime(time), "03/07/2016 14:05:59");
    EXPECT_EQ(FormatDate(time), "03/07/2016");
    EXPECT_EQ(ParseTime(FormatTime(time)), time);
    EXPECT_EQ(ParseDate("25/12/2017"), COleDateTime(2017, 12, 25, 0, 0, 0));

    // An invalid time is written as empty text, and empty text is read as an invalid time without
    // an error.
    COleDateTime invalid;
    invalid.SetStatus(COleDateTime::invalid);
    EXPECT_EQ(FormatTime(invalid), "");
    EXPECT_FALSE(ParseTime("").IsValid());
}

TEST(PointFile, OnlyTheWrittenPatternsAreAccepted)
{
    // Among these, 31 February and hour 24 fit the digit pattern and fail on their values alone.
    for (const char* bad : {"03/07/16 14:05", "2016-07-03 14:05:00", "3/7/2016 14:05:00", "03/07/2016 14:05",
                            "31/02/2016 10:00:00", "03/07/2016 24:00:00", "03/07/2016 14:05:00x", "03/07/2016"})
        EXPECT_THROW(ParseTime(bad), Error) << bad;
    for (const char* bad : {"25/12/17", "12/25/2017", "25/12/2017 "})
        EXPECT_THROW(ParseDate(bad), Error) << bad;
}

TEST(PointFile, LineReaderTakesFieldsInTurnAndNamesWhatIsWrong)
{
    LineReader line("45.5,-6.25,1200,03/07/2016 14:05:00");
    EXPECT_DOUBLE_EQ(line.NextDouble("latitude"), 45.5);
    EXPECT_DOUBLE_EQ(line.NextDouble("longitude"), -6.25);
    EXPECT_EQ(line.NextInt("altitude"), 1200);
    EXPECT_EQ(line.NextTime("time"), COleDateTime(2016, 7, 3, 14, 5, 0));
    EXPECT_TRUE(line.AtEnd());
    try {
        line.Next("close time");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Missing close time");
    }

    // A decimal comma splits 45,5 into two fields, so abc is the third. The control character
    // after it is left out of the message.
    LineReader bad("45,5,abc\x01");
    bad.Next("latitude");
    bad.Next("longitude");
    try {
        bad.NextInt("altitude");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Bad altitude \"abc\"");
    }
    EXPECT_THROW(LineReader("99999999999").NextInt("altitude"), Error);
}

}  // namespace pointfile
