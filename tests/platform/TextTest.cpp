/*
 * Checks the text helpers on literal bytes: printf-style formatting, conversion between UTF-8 and
 * Windows-1252, number parsing, splitting, and cutting at character boundaries. Non-ASCII input is
 * mostly written as hex escapes, so the bytes under test are exact. Parsing returns an empty
 * optional for text that is not wholly a number.
 */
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
    EXPECT_EQ(text::ToCp1252(text::FromCp1252("\x81\x8D\x8F\x90\x9D")), "\x81\x8D\x8F\x90\x9D");  // undefined bytes
}

TEST(Text, NumbersReadWholeTextInCLocale)
{
    EXPECT_EQ(text::ParseDouble(" 12.5 "), 12.5);
    EXPECT_EQ(text::ParseDouble("+3"), 3.0);
    EXPECT_EQ(text::ParseDouble("12,5"), std::nullopt);
    EXPECT_EQ(text::ParseDouble(""), std::nullopt);
    EXPECT_EQ(text::ParseInt("-42"), -42);
    EXPECT_EQ(text::ParseInt("ff", 16), 255);
    // The base is given by the argument alone: a 0x prefix is not part of the number, so the text
    // is refused.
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
    // The lone lead byte makes the text invalid UTF-8, so it is read as Windows-1252, where C3 is
    // a character of its own.
    EXPECT_EQ(text::DecodeText("cut \xC3"), "cut \xC3\x83");

    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(text::SplitLines("a\r\nb\nc"), (Lines{"a", "b", "c"}));
    // A line break at the very end closes the last line and adds no empty one, while an empty line
    // in the middle is kept.
    EXPECT_EQ(text::SplitLines("a\n\nb\r\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(text::SplitLines(""), Lines{});

    // The limit counts characters, not bytes: three characters take four bytes here.
    EXPECT_EQ(text::Utf8Prefix("Ch\xC3\xA2teau", 3), "Ch\xC3\xA2");
    EXPECT_EQ(text::Utf8Prefix("ab", 5), "ab");
}

TEST(Text, ValidUtf8KeepsCharactersAndReadsStrayBytesAsCp1252)
{
    // A byte that starts no valid sequence is converted by itself and reading goes on with the
    // next one, so E2 82 becomes two characters.
    const std::pair<std::string, std::string> cases[] = {
        {"Zürich 中 😀", "Zürich 中 😀"},     // valid text stays
        {"M\xFCller", "Müller"},            // a Windows-1252 name
        {"\xC0\xAF", "À¯"},                 // overlong '/'
        {"\xED\xA0\x80", "í\u00A0€"},       // an encoded surrogate
        {"\xF4\x90\x80\x80", "ô\u0090€€"},  // beyond U+10FFFF
        {"ab\xE2\x82", "abâ\u201A"},        // cut at the end
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(text::ValidUtf8(in), out) << in;
    // The literal is split because "\x01b" would be read as the single escape 0x1B. The predicate
    // drops the characters it returns false for.
    EXPECT_EQ(text::ValidUtf8("a\x01"
                              "b",
                              [](char32_t c) { return c >= 0x20; }),
              "ab");
}

TEST(Text, CutUtf8StopsAtCharacterBoundaries)
{
    const std::string name = "Aé中😀";  // 1 + 2 + 3 + 4 bytes
    // Limits here are bytes. A limit inside a character drops that whole character: 5 ends within
    // the three-byte one, so 3 bytes remain, and 9 ends within the last, so 6 remain.
    const std::pair<std::size_t, std::string> cases[] = {{0, ""},     {1, "A"},    {2, "A"},   {3, "Aé"}, {5, "Aé"},
                                                         {6, "Aé中"}, {9, "Aé中"}, {10, name}, {50, name}};
    for (const auto& [bytes, out] : cases)
        EXPECT_EQ(text::CutUtf8(name, bytes), out) << bytes;
    EXPECT_EQ(text::CutUtf8("\xE9\xE9\xE9", 2), "\xE9\xE9");  // Windows-1252 bytes are characters too
}
