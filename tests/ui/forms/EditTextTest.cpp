/*
 * Checks how the text of an edit field is read as numbers and hour:minute spans and held against
 * limits. The strict tests judge the whole first line, while the leading readers take the number
 * that the text starts with and ignore the rest. The range checks return whether the value passed
 * and append a line to a message that the caller gathers over several fields.
 */
#include "aerotally/ui/forms/EditText.h"

#include <gtest/gtest.h>

TEST(EditText, StrictNumberForms)
{
    // A plus sign is good for a time but not for a number, and a time may have a blank after its
    // sign. "3." is a double although no digit follows the point, whereas "." alone is nothing. A
    // time has one colon at most.
    const struct {
        const char* text;
        bool isInt;
        bool isDouble;
        bool isTime;
    } cases[] = {
        {"-12", true, true, true},       {"0", true, true, true},        {"+12", false, false, true},
        {"1.5", false, true, false},     {"-", false, false, false},     {"", false, false, false},
        {"-0.5", false, true, false},    {"3.", false, true, false},     {"1.2.3", false, false, false},
        {".", false, false, false},      {"- 1:30", false, false, true}, {"1:30:00", false, false, false},
        {"12\r\nabc", true, true, true},  // only the first line counts
    };
    for (const auto& c : cases) {
        const EditText text(c.text);
        EXPECT_EQ(text.IsInt(), c.isInt) << c.text;
        EXPECT_EQ(text.IsDouble(), c.isDouble) << c.text;
        EXPECT_EQ(text.IsTime(), c.isTime) << c.text;
    }
}

TEST(EditText, LeadingNumbersInTheCLocale)
{
    EXPECT_EQ(EditText(" 42abc").LeadingInt(), 42);
    EXPECT_EQ(EditText("-7").LeadingInt(), -7);
    EXPECT_EQ(EditText("12.9").LeadingInt(), 12);
    // Too large a number stops at the largest int and does not wrap round.
    EXPECT_EQ(EditText("99999999999").LeadingInt(), 2147483647);
    EXPECT_EQ(EditText("abc").LeadingInt(), std::nullopt);
    // GetInt turns "no number" into 0; a caller that must tell the two apart needs LeadingInt.
    EXPECT_EQ(EditText("abc").GetInt(), 0);
    EXPECT_DOUBLE_EQ(*EditText("12.5'").LeadingDouble(), 12.5);
    EXPECT_DOUBLE_EQ(*EditText("-.5").LeadingDouble(), -0.5);
    EXPECT_DOUBLE_EQ(*EditText("1,5").LeadingDouble(), 1.0);  // a comma is no decimal point
    // "inf" and "nan" are refused too, though the C library's own number parsing accepts them.
    for (const char* none : {"", "-", ".", "x1", "inf", "nan"})
        EXPECT_EQ(EditText(none).LeadingDouble(), std::nullopt) << none;
}

TEST(EditText, HourMinuteSpans)
{
    // The sign covers the whole span: "-0:30" is -30 minutes although its hours, 0, cannot carry a
    // sign. A number without a colon is hours, so "2" is 120 minutes.
    const struct {
        const char* text;
        double minutes;
    } cases[] = {{"1:30", 90}, {"-0:30", -30}, {":45", 45}, {"2", 120}, {"+ 1:05", 65}, {"- 2:00", -120}};
    for (const auto& c : cases)
        EXPECT_NEAR(EditText(c.text).GetTimeSpan().GetTotalMinutes(), c.minutes, 1e-9) << c.text;

    EXPECT_EQ(EditText::TimeText(COleDateTimeSpan(0, -1, -30, 0), false), "- 1:30");
    EXPECT_EQ(EditText::TimeText(COleDateTimeSpan(0, 1, 30, 0), true), "+ 1:30");
    EXPECT_EQ(EditText::TimeText(COleDateTimeSpan(0, 1, 30, 0), false), "1:30");
    // Whole days are dropped: 25 hours is one day and 1:00.
    EXPECT_EQ(EditText::TimeText(COleDateTimeSpan(0, 25, 0, 0), false), "1:00");
    EXPECT_EQ(EditText::TimeText(COleDateTimeSpan(0, 0, -5, 0), true), "- 0:05");
}

TEST(EditText, RangeChecksAddOneLine)
{
    // The heading is 23 characters long, so cutting it off leaves just what the check appended.
    // With a minimum of 0 the text names the maximum alone, unless `always` asks for both limits.
    const auto checkInt = [](const char* text, int minimum, bool always) {
        std::string message = "Missing/incorrect data:";
        const bool ok = EditText(text).CheckInt("Radius", minimum, 10, message, always);
        return std::make_pair(ok, message.substr(23));
    };
    EXPECT_EQ(checkInt("12", 0, false),
              std::make_pair(false, std::string("\r\n- Radius must not be greater than 10.")));
    EXPECT_EQ(checkInt("12", 1, false), std::make_pair(false, std::string("\r\n- Radius must be between 1 and 10.")));
    EXPECT_EQ(checkInt("-1", 0, true), std::make_pair(false, std::string("\r\n- Radius must be between 0 and 10.")));
    // "1.5" is no whole number by the strict test, so it counts as not set and is not cut to 1.
    EXPECT_EQ(checkInt("1.5", 0, false), std::make_pair(false, std::string("\r\n- Radius has not been set.")));
    EXPECT_EQ(checkInt("10", 0, false), std::make_pair(true, std::string()));

    std::string message;
    // A maximum of 1e99 serves as no upper limit, so only the minimum is named; the last argument
    // gives its decimals, 0.50 for 2.
    EXPECT_FALSE(EditText("-2").CheckDouble("Speed", 0.5, 1e99, message, 2));
    EXPECT_EQ(message, "\r\n- Speed must not be less than than 0.50.");
    message.clear();
    EXPECT_FALSE(EditText("7").CheckDouble("Factor", 0, 5, message, 1));
    EXPECT_EQ(message, "\r\n- Factor must be between 0.0 and 5.0.");
    message.clear();
    EXPECT_FALSE(EditText("x").CheckDouble("Factor", 0, 5, message, 1));
    EXPECT_EQ(message, "\r\n- Factor is not a number.");
}

TEST(EditText, GreaterChecksStopAtTheFirstFailure)
{
    std::string message;
    EXPECT_TRUE(EditText("5").CheckIntGreater(EditText("3"), "End", "Start", 0, 10, message));
    // Equal values fail, as the end must lie strictly above the start.
    EXPECT_FALSE(EditText("3").CheckIntGreater(EditText("3"), "End", "Start", 0, 10, message));
    EXPECT_EQ(message, "\r\n- End must be greater than Start.");
    message.clear();
    // This field fails: the other is not looked at.
    EXPECT_FALSE(EditText("").CheckIntGreater(EditText("x"), "End", "Start", 0, 10, message));
    EXPECT_EQ(message, "\r\n- End has not been set.");
    message.clear();
    // 2.5 is within 0 to 5 and passes, so the other field is checked next; its 9 is out of range,
    // and the line names Floor.
    EXPECT_FALSE(EditText("2.5").CheckDoubleGreater(EditText("9"), "Ceiling", "Floor", 0, 5, message, 0));
    EXPECT_EQ(message, "\r\n- Floor must be between 0 and 5.");
}
