// The results index: the frameset's width by the number of methods, the links of the list
// with their time stamp, and which methods and summings are linked where.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "OverallFixture.h"
#include "aerotally/publish/ResultsIndex.h"
#include "support/TempDir.h"

// Creates the folder and the writer over one database, so the tests publish empty files, run the
// writer and read both pages back from disk. writer takes db, folder and the warning callback in
// its initialiser, so folder and warnings must stay declared before it.
class ResultsIndexTest : public OverallFixture {
protected:
    // Fixed so that expected links can be spelt out in full; the digits read 25-12-09 14:30:05,
    // year first.
    static constexpr const char* kStamp = "251209143005";

    // writer is already built when this body runs, as member initialisers go first; the tests rely
    // on it using the path set here.
    ResultsIndexTest() { folder.SetFromDatabasePath(file.Path().string()); }

    // Writes both files; the list's links.
    std::string Links()
    {
        const ResultsIndexWriter::Result result = writer.Write(kStamp);
        EXPECT_EQ(result.produced, (std::vector<std::string>{Html("index.htm"), Html("results.htm")}));
        EXPECT_EQ(result.failed, "");
        const std::string list = ReadFile(Html("results.htm"));
        // Keeps the list from its first rule up to the closing body tag, so the head of the page
        // plays no part in comparisons. Without a rule, begin is npos and substr throws, which
        // fails the test.
        const size_t begin = list.find("<hr>");
        return list.substr(begin, list.find("</body>") - begin);
    }
    std::string Html(const std::string& name) const { return folder.GetHtmlPath(0, 0, 0, {}, name); }
    std::string Index() const { return ReadFile(Html("index.htm")); }
    void Publish(const std::string& name) const
    {
        // Tests publish before the first Write, when the output folder may not stand yet.
        std::filesystem::create_directories(std::filesystem::path(Html(name)).parent_path());
        // Content does not matter: an empty file is enough for the list to link it.
        WriteFileBytes(Html(name), "");
    }
    // Every page, archive and track map the list may link: the pages of methods 1 to 3 of each
    // task, event and the competition.
    void PublishEverything() const
    {
        // Pairs of event and task. Task 0 stands for the overall pages of an event, and 0, 0 for
        // those of the competition, which gives stems such as t_1_1_2, e_1_2 and c_1.
        const std::pair<int, int> tasks[] = {{1, 1}, {1, 2}, {2, 3}, {1, 0}, {2, 0}, {0, 0}};
        for (const auto& [event, task] : tasks) {
            if (task != 0) {
                // Method 0 leaves the method out of the stem: t_1_1.zip is one archive for the
                // whole task.
                Publish(CompetitionFolder::GetResultStem(event, task, 0) + ".zip");
                Publish(CompetitionFolder::GetTrackMapStem(event, task, kTrackMap.FileName()) + ".kmz");
            }
            // Pages are made even for methods the list must leave out, so a link that is absent
            // shows the writer's choice and not a missing file.
            for (int method : {1, 2, 3})
                Publish(CompetitionFolder::GetResultStem(event, task, method) + ".htm");
        }
    }

    // Publish and writer must get the same options, because they decide the map's file name, here
    // t_1_1_ar.kmz.
    static constexpr KmzOptions kTrackMap{.colour = KmzColour::Rank, .animated = true};

    CompetitionFolder folder;
    std::vector<std::string> warnings;
    ResultsIndexWriter writer{*db, folder, kTrackMap,
                              [this](std::string warning) { warnings.push_back(std::move(warning)); }};
};

TEST_F(ResultsIndexTest, LeftFrameIsFortyFivePixelsPerMethodAndAtLeast210)
{
    // Three methods would need 3 * 45 = 135 pixels, so the minimum of 210 applies.
    Links();
    EXPECT_NE(Index().find("<frameset cols=\"210,*\""), std::string::npos);
    for (int method : {4, 5, 6})
        AddMethod(method, 1, "M");
    // Six methods now: 6 * 45 = 270, above the minimum.
    Links();
    EXPECT_NE(Index().find("<frameset cols=\"270,*\""), std::string::npos);
    EXPECT_NE(Index().find("<title>Open &amp; Cup, Alps 2025 - Results</title>"), std::string::npos);
    EXPECT_NE(Index().find("<frame name=qvcont scrolling=auto src=\"results.htm?ts=251209143005\">"),
              std::string::npos);
}

TEST_F(ResultsIndexTest, ListLinksTasksEventOverallsAndSeasonOveralls)
{
    // Method 3 is hidden and yields the season standing too.
    Exec("update tblScoring set scrName='.hidden' where scrPk=3; update tblSumming set sumTarget=3 where sumPk=2");
    PublishEverything();
    const std::string links = Links();
    const std::string expected =
        "<hr><p><h4 style=\"display:inline\">Austria</h4>\r\n"
        "<p><b>T1. Tue 09 Dec 25</b> <a href=t_1_1.zip>IGC</a> <a href=t_1_1_ar.kmz>KMZ</a><br>\r\n"
        "<a href=t_1_1_1.htm?ts=251209143005 target=qvmain>Open</a>\r\n"
        "<a href=t_1_1_2.htm?ts=251209143005 target=qvmain>Nations</a>\r\n<br>\r\n";
    EXPECT_TRUE(links.starts_with(expected)) << links;
    // The team method has an event link but no season link; the hidden one the reverse.
    EXPECT_NE(links.find("<p><b>Event Overalls (Comp)</b><br>\r\n"
                         "<a href=e_1_1.htm?ts=251209143005 target=qvmain>Open</a>\r\n"
                         "<a href=e_1_2.htm?ts=251209143005 target=qvmain>Nations</a>\r\n<br>\r\n"
                         "<p><b>Event Overalls (Ladies)</b><br>\r\n<br>\r\n"),
              std::string::npos);
    EXPECT_TRUE(links.ends_with("<p><h4 style=\"display:inline\">Season Overalls (Comp)</h4><br>\r\n"
                                "<a href=c_1.htm?ts=251209143005 target=qvmain>Open</a>\r\n<br>\r\n"
                                "<p><h4 style=\"display:inline\">Season Overalls (Ladies)</h4><br>\r\n"
                                "<a href=c_3.htm?ts=251209143005 target=qvmain>.hidden</a>\r\n<br>\r\n"))
        << links;
    // First and last occurrence coincide, so the hidden method is linked once; the check above has
    // already shown that it is there.
    EXPECT_EQ(links.find(">.hidden</a>"), links.rfind(">.hidden</a>"));
    // Every page link carries the stamp.
    const std::regex pageLink("href=[^ >]*\\.htm([^ >]*)");
    // The group captures what follows ".htm" up to a blank or the closing bracket, so a link
    // without a stamp yields an empty text and fails.
    for (auto it = std::sregex_iterator(links.begin(), links.end(), pageLink); it != std::sregex_iterator(); ++it)
        EXPECT_EQ((*it)[1].str(), "?ts=251209143005");
}

TEST_F(ResultsIndexTest, TheTrackMapLinkIsTheFileTheKmzOutputWritesWithTheSameOptions)
{
    const KmzOptions cases[] = {
        {},  // the form's first settings
        {.colour = KmzColour::Score, .animated = true, .live = true},
        {.colour = KmzColour::Time, .kmlOnly = true},
    };
    Publish("t_1_1.zip");
    for (const KmzOptions& options : cases) {
        const std::string written =
            std::filesystem::path(folder.GetTrackMapPath(1, 1, options.FileName(), options.Extension()))
                .filename()
                .string();
        // Maps of the earlier cases stay in the folder, so the link has to follow the options and
        // not just take a map that stands.
        Publish(written);
        // The fixture's writer is bound to kTrackMap, hence one of its own for each case.
        ResultsIndexWriter index{*db, folder, options, [](std::string) {}};
        index.Write(kStamp);
        EXPECT_NE(ReadFile(Html("results.htm")).find("<a href=t_1_1.zip>IGC</a> <a href=" + written + ">KMZ</a>"),
                  std::string::npos)
            << written;
    }
}

TEST_F(ResultsIndexTest, EventWithoutEventSummingsListsOnlyItsTasks)
{
    Exec("update tblSumming set sumTarget=2");
    // The event pages stand on disk, so the missing heading below can only come from the summings'
    // target.
    PublishEverything();
    const std::string links = Links();
    EXPECT_EQ(links.find("Event Overalls"), std::string::npos);
    EXPECT_NE(links.find("<a href=t_2_3_1.htm?ts="), std::string::npos);
}

TEST_F(ResultsIndexTest, OnlyFilesThatStandAreLinked)
{
    // Nothing produced yet: the names, no link.
    EXPECT_EQ(Links(), "<hr><p><h4 style=\"display:inline\">Austria</h4>\r\n"
                       "<p><b>T1. Tue 09 Dec 25</b><br>\r\n<br>\r\n"
                       "<p><b>T2. Wed 10 Dec 25</b><br>\r\n<br>\r\n"
                       "<p><b>Event Overalls (Comp)</b><br>\r\n<br>\r\n"
                       "<p><b>Event Overalls (Ladies)</b><br>\r\n<br>\r\n"
                       "<hr><p><h4 style=\"display:inline\">Austria</h4>\r\n"
                       "<p><b>T3. Thu 11 Dec 25</b><br>\r\n<br>\r\n"
                       "<p><b>Event Overalls (Comp)</b><br>\r\n<br>\r\n"
                       "<p><b>Event Overalls (Ladies)</b><br>\r\n<br>\r\n"
                       "<p><h4 style=\"display:inline\">Season Overalls (Comp)</h4><br>\r\n<br>\r\n");

    // Some: a task's archive and one of its pages, an event page; a page whose writing failed
    // on a full disk is no file to link.
    Publish("t_1_1.zip");
    Publish("t_1_1_2.htm");
    Publish("e_2_1.htm");
    // The link exists but leads to a device, not a regular file, so a mere test for existence
    // would wrongly list the page of method 1.
    std::filesystem::create_symlink("/dev/full", Html("t_1_1_1.htm"));
    const std::string links = Links();
    EXPECT_NE(links.find("<p><b>T1. Tue 09 Dec 25</b> <a href=t_1_1.zip>IGC</a><br>\r\n"
                         "<a href=t_1_1_2.htm?ts=251209143005 target=qvmain>Nations</a>\r\n<br>\r\n"
                         "<p><b>T2. Wed 10 Dec 25</b><br>\r\n<br>\r\n"),
              std::string::npos)
        << links;
    EXPECT_NE(links.find("<a href=e_2_1.htm?ts=251209143005 target=qvmain>Open</a>\r\n"), std::string::npos);
    EXPECT_EQ(DeadLinks(folder), std::vector<std::string>{});
}

TEST_F(ResultsIndexTest, StampIsTheLocalTimeInTwelveDigits)
{
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv points to; afterwards zone serves only
    // to tell unset from set.
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ before the stamp is formed.
    tzset();
    // The fraction is cut off, not rounded: 5.7 seconds give 05.
    EXPECT_EQ(ResultsIndexWriter::Stamp(1765290605.7), "251209143005");
    if (zone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Later tests in the same process must see the former zone again.
    tzset();
}

TEST_F(ResultsIndexTest, ListThatCannotBeCreatedProducesNeitherFile)
{
    // A directory in the list's place makes opening the file for writing fail, whatever the user's
    // rights.
    std::filesystem::create_directories(Html("results.htm"));
    const ResultsIndexWriter::Result result = writer.Write(kStamp);
    // The index is not reported either, although nothing blocks its own path.
    EXPECT_TRUE(result.produced.empty());
    EXPECT_EQ(result.failed, Html("results.htm"));
    EXPECT_EQ(warnings, std::vector<std::string>{"Couldn't create output file: " + Html("results.htm")});
}
