/*
 * Checks Search, which lists the names in a folder that match a wildcard pattern, and its matching
 * function by itself. A Search keeps a position: GetNext moves it on and returns an empty string
 * at the end, while GetFirst returns the entry it stands on. No match, a missing folder and an
 * empty pattern all behave as an empty list.
 */
#include <gtest/gtest.h>

#include "file/Search.h"
#include "support/TempDir.h"

TEST(Search, MatchesWithoutRegardToCaseInStableOrder)
{
    TempDir dir;
    for (const char* name : {"B.IGC", "a.igc", "c.txt", "D.Igc", "notes.igc.bak", "noext"})
        WriteFileBytes(dir / name, "x");
    std::filesystem::create_directory(dir / "Sub.igc");
    const std::string folder = dir.Path().string() + "/";

    Search igc(folder + "*.IGC");
    // Sorted without regard to case; by byte value "B.IGC" would precede "a.igc". The folder
    // Sub.igc counts as well, while "notes.igc.bak" does not end as the pattern asks.
    EXPECT_EQ(igc.Names(), (std::vector<std::string>{"a.igc", "B.IGC", "D.Igc", "Sub.igc"}));
    EXPECT_EQ(igc.GetFirst(), "a.igc");
    EXPECT_EQ(igc.GetNext(), "B.IGC");
    EXPECT_EQ(igc.GetFirst(), "B.IGC");  // the entry found last
    EXPECT_EQ(igc.GetNext(), "D.Igc");
    EXPECT_EQ(igc.GetNext(), "Sub.igc");
    EXPECT_EQ(igc.GetNext(), "");
    EXPECT_EQ(igc.GetFirst(), "Sub.igc");

    // Six files and one folder; "noext" is among them although it has no dot.
    EXPECT_EQ(Search(folder + "*.*").Names().size(), 7u);  // no "." or ".."
    EXPECT_EQ(Search(folder + "?.txt").Names(), std::vector<std::string>{"c.txt"});

    for (const std::string& pattern : {folder + "*.kml", dir.Path().string() + "/missing/*.igc", std::string()}) {
        Search none(pattern);
        EXPECT_EQ(none.GetFirst(), "") << pattern;
        EXPECT_EQ(none.GetNext(), "") << pattern;
    }
    EXPECT_EQ(Search().GetFirst(), "");
}

TEST(Search, WildcardMatching)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The pattern must cover the whole name. In "aXbYbZc" the star may run past the first b, but
    // "aXbYc d" does not end in c. Brackets are ordinary characters, not a set.
    const Case cases[] = {
        {"*", "anything", true},
        {"*.igc", ".igc", true},
        {"*.igc", "a.igcx", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc d", false},
        {"??.txt", "ab.TXT", true},
        {"??.txt", "abc.txt", false},
        {"[a].txt", "[A].txt", true},
        {"", "", true},
        {"*x", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search::Matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}
