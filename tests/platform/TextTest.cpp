#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, FormatKeepsPrintfFormats)
{
    EXPECT_EQ(text::Format("%02d/%02d/%02d %0.3f %s", 5, 3, 24, 1.5, "x"), "05/03/24 1.500 x");
    EXPECT_EQ(text::Format("%d%%", 7), "7%");
}

TEST(Text, Cp1252RoundTripsDegreeSignAndEuro)
{
    const std::string bytes = "46\xB0 12' \x80";
    const std::string utf8 = text::FromCp1252(bytes);
    EXPECT_EQ(utf8, "46\xC2\xB0 12' \xE2\x82\xAC");
    EXPECT_EQ(text::ToCp1252(utf8), bytes);
    EXPECT_EQ(text::ToCp1252("\xE4\xB8\xAD"), "?");  // no Windows-1252 form
}

TEST(Text, NumbersReadWholeTextInCLocale)
{
    EXPECT_EQ(text::ParseDouble(" 12.5 "), 12.5);
    EXPECT_EQ(text::ParseDouble("+3"), 3.0);
    EXPECT_EQ(text::ParseDouble("12,5"), std::nullopt);
    EXPECT_EQ(text::ParseDouble(""), std::nullopt);
    EXPECT_EQ(text::ParseInt("-42"), -42);
    EXPECT_EQ(text::ParseInt("ff", 16), 255);
    EXPECT_EQ(text::ParseInt("0x1f", 16), std::nullopt);
    EXPECT_EQ(text::FormatDouble(0.1), "0.1");
}

TEST(Text, CaseAndSplitting)
{
    EXPECT_TRUE(text::EqualsNoCase("Goal", "gOAL"));
    EXPECT_TRUE(text::EndsWithNoCase("track.IGC", ".igc"));
    EXPECT_EQ(text::Split("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(text::StripControl("Joe\r\nB\x7F"), "JoeB");
}

TEST(Text, FilesDecodedAndSplitIntoLines)
{
    // UTF-8 when valid (without its byte-order mark), else Windows-1252.
    EXPECT_EQ(text::DecodeText("Ch\xC3\xA2teau \xC2\xBA"), "Ch\xC3\xA2teau \xC2\xBA");
    EXPECT_EQ(text::DecodeText("\xEF\xBB\xBFplain"), "plain");
    EXPECT_EQ(text::DecodeText("Ch\xE2teau \xBA"), "Ch\xC3\xA2teau \xC2\xBA");
    EXPECT_EQ(text::DecodeText("cut \xC3"), "cut \xC3\x83");

    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(text::SplitLines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(text::SplitLines("a\n\nb\r\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(text::SplitLines(""), Lines{});

    EXPECT_EQ(text::Utf8Prefix("Ch\xC3\xA2teau", 3), "Ch\xC3\xA2");
    EXPECT_EQ(text::Utf8Prefix("ab", 5), "ab");
}
