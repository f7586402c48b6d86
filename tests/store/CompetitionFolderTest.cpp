/*
 * Checks how a competition's folder is derived from its database path and how the paths of tracks,
 * web pages, exports and trash are built below it. SetUp points the folder at "open" inside a
 * temporary directory, and In() spells out the expected path for comparison. Some calls only
 * compute a name while others also create directories, so the tests look at the disk as well as at
 * the returned string. The last two tests cover the move of older, flat task folders to the trk
 * and ver layout.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "aerotally/store/CompetitionFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

class CompetitionFolderTest : public ::testing::Test {
protected:
    void SetUp() override { folder.SetFromDatabasePath((dir / "open.aer").string()); }
    std::string In(const std::string& relative) const { return (dir / "open" / relative).string(); }

    TempDir dir;
    CompetitionFolder folder;
};

TEST_F(CompetitionFolderTest, FolderIsDatabasePathWithoutExtension)
{
    EXPECT_EQ(folder.Path(), (dir / "open").string());
    // The extension is matched without regard to case, and the rest of the path keeps its
    // spelling. Any other extension, as in the .db case below, stays part of the folder name.
    CompetitionFolder upper;
    upper.SetFromDatabasePath("/comps/OPEN.AER");
    EXPECT_EQ(upper.Path(), "/comps/OPEN");
    CompetitionFolder other;
    other.SetFromDatabasePath("/comps/open.db");
    EXPECT_EQ(other.Path(), "/comps/open.db");
}

TEST_F(CompetitionFolderTest, BuildPathLeavesOutEmptyLevelsAndCreatesFolders)
{
    struct Case {
        int event, task;
        const char* subfolder;
        bool trash;
        const char* expected;
    };
    // The levels come in a fixed order: trash, event, task, subfolder, file. A zero key or an
    // empty subfolder drops its level instead of leaving a "0" or a double separator.
    const Case cases[] = {
        {0, 0, "html", false, "html/x"},
        {3, 0, "", false, "3/x"},
        {3, 7, "trk", true, "trash/3/7/trk/x"},
        {0, 0, "", true, "trash/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folder.BuildPath(c.event, c.task, "x", c.subfolder, c.trash), In(c.expected));
        EXPECT_TRUE(fs::is_directory(fs::path(In(c.expected)).parent_path())) << c.expected;
        // Just the parent directories are made; creating the file is left to the caller.
        EXPECT_FALSE(fs::exists(In(c.expected)));
    }
}

TEST_F(CompetitionFolderTest, BuildPathKeepsFileNamesInsideTheFolder)
{
    // Of a file name only the last component counts, so "../../etc/passwd" becomes "passwd". A
    // subfolder that climbs upwards is dropped altogether.
    EXPECT_EQ(folder.BuildPath(0, 0, "../../etc/passwd", "html"), In("html/passwd"));
    EXPECT_EQ(folder.BuildPath(3, 0, "x", "../.."), In("3/x"));
    // Before a database path is set there is no folder to build on, and the empty string tells the
    // caller so.
    CompetitionFolder none;
    EXPECT_EQ(none.BuildPath(3, 7, "x"), "");
}

TEST_F(CompetitionFolderTest, TrackPaths)
{
    // Pilot 12 is padded to four digits. The fourth argument decides whether the directory is
    // created, which the two directory checks in this test confirm for true and false.
    EXPECT_EQ(folder.GetTrackPath(3, 7, 12, true, "trk"), In("3/7/trk/0012"));
    EXPECT_TRUE(fs::is_directory(In("3/7/trk")));
    // A version number or the original flag sends the path to ver, whatever track folder was
    // passed in; a version of 0 adds no suffix.
    EXPECT_EQ(folder.GetTrackPath(3, 7, 12, false, "trk", 2), In("3/7/ver/0012_2"));
    EXPECT_EQ(folder.GetTrackPath(3, 7, 12, false, "trk", 0, true), In("3/7/ver/0012_o"));
    EXPECT_EQ(folder.GetTrackPath(3, 7, 12, false, "trk", 2, true), In("3/7/ver/0012_2_o"));
    EXPECT_FALSE(fs::exists(In("3/7/ver")));
    // Without a pilot the result is the folder itself.
    EXPECT_EQ(folder.GetTrackPath(3, 7, std::nullopt, false, "ltr"), In("3/7/ltr"));
    EXPECT_EQ(CompetitionFolder::GetTrackFolder(TrackFolder::Final), "trk");
    EXPECT_EQ(CompetitionFolder::GetTrackFolder(TrackFolder::Live), "ltr");
    EXPECT_EQ(CompetitionFolder::GetTrackFolder(TrackFolder::Positions), "pos");
}

TEST_F(CompetitionFolderTest, ResultStemsAndHtmlPaths)
{
    EXPECT_EQ(CompetitionFolder::GetResultStem(3, 7, 0, ".htm"), "t_3_7.htm");
    EXPECT_EQ(CompetitionFolder::GetResultStem(3, 0, 2), "e_3_2");
    // Without an event the stem is "c", even though a task key of 5 is given.
    EXPECT_EQ(CompetitionFolder::GetResultStem(0, 5, 0), "c");
    EXPECT_EQ(CompetitionFolder::GetTrackMapStem(3, 7, {KmzColour::Rank, true, true}, ".csv"), "t_3_7_arl.csv");
    EXPECT_EQ(CompetitionFolder::GetTrackMapStem(3, 0, {.colour = KmzColour::Time}), "e_3_tt");
    EXPECT_EQ(folder.GetHtmlPath(3, 7, 0, ".htm"), In("html/t_3_7.htm"));
    // A file name given by the caller replaces both the stem and the extension.
    EXPECT_EQ(folder.GetHtmlPath(3, 7, 0, ".htm", "index.htm"), In("html/index.htm"));
    EXPECT_EQ(folder.GetTrackMapPath(0, 0, {}, ".htm"), In("html/c_tp.htm"));
}

TEST_F(CompetitionFolderTest, DeleteFileRemovesOnlyThatFile)
{
    // BuildPath has also created the 3/7 directory that the log is written into.
    const std::string log = folder.BuildPath(3, 7, "livetrk.log");
    WriteFileBytes(log, "x");
    EXPECT_TRUE(folder.DeleteFile(3, 7, "livetrk.log"));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_FALSE(folder.DeleteFile(3, 7, "livetrk.log"));
}

TEST_F(CompetitionFolderTest, ExportBaseIsRelativeOnlyWhenTheFolderIsInside)
{
    folder.SetExportBase((dir / "open.fsdb").string());
    EXPECT_EQ(folder.GetExportBase(), "open");
    // Another name beside the folder still names the folder the tracks are in.
    folder.SetExportBase((dir / "results.fsdb").string());
    EXPECT_EQ(folder.GetExportBase(), "open");
    folder.SetExportBase((dir.Path().parent_path() / "results.fsdb").string());
    EXPECT_EQ(folder.GetExportBase(), dir.Path().filename().string() + "/open");
    // The export file's directory does not contain the competition folder, so the base falls back
    // to the full path.
    folder.SetExportBase((dir / "elsewhere" / "open.fsdb").string());
    EXPECT_EQ(folder.GetExportBase(), folder.Path());
    // A sibling whose name merely starts with the folder's parent is not a parent.
    const std::string sibling = dir.Path().string() + "X/open.fsdb";
    folder.SetExportBase(sibling);
    EXPECT_EQ(folder.GetExportBase(), folder.Path());
}

TEST_F(CompetitionFolderTest, UpgradeMovesFlatTrackFilesIntoTrkAndVer)
{
    const fs::path task = In("3/7");
    fs::create_directories(task);
    // Each file holds its own name, so the content read later proves which file was moved. This
    // matters for 0012.igc and 0012.IGC, which differ in case alone: the first moves, the second
    // stays. a.igc stays too, as its stem is not a pilot number.
    for (const char* name : {"0012.igc", "0012_1.igc", "0012.IGC", "notes.txt", "0013.flt", "0014.trk", "a.igc"})
        WriteFileBytes(task / name, name);

    EXPECT_TRUE(folder.UpgradeTaskFolder(3, 7));

    EXPECT_EQ(ReadFileBytes(task / "trk" / "0012.igc"), "0012.igc");
    EXPECT_TRUE(fs::exists(task / "ver" / "0012_1.igc"));
    EXPECT_TRUE(fs::exists(task / "trk" / "0013.flt"));
    EXPECT_TRUE(fs::exists(task / "trk" / "0014.trk"));
    for (const char* stays : {"0012.IGC", "notes.txt", "a.igc"})
        EXPECT_TRUE(fs::exists(task / stays)) << stays;
    EXPECT_FALSE(fs::exists(task / "0012.igc"));

    // A task with a track in trk is never touched again.
    WriteFileBytes(task / "0015.igc", "late");
    EXPECT_FALSE(folder.UpgradeTaskFolder(3, 7));
    EXPECT_TRUE(fs::exists(task / "0015.igc"));
}

TEST_F(CompetitionFolderTest, UpgradeKeepsAFileWhoseNameIsTakenInTheTarget)
{
    const fs::path task = In("3/8");
    fs::create_directories(task / "ver");
    WriteFileBytes(task / "ver" / "0012_1.igc", "kept");
    WriteFileBytes(task / "0012_1.igc", "flat");
    // The result is true although nothing could be moved, so it does not tell the caller that
    // files changed place.
    EXPECT_TRUE(folder.UpgradeTaskFolder(3, 8));
    EXPECT_EQ(ReadFileBytes(task / "ver" / "0012_1.igc"), "kept");
    EXPECT_EQ(ReadFileBytes(task / "0012_1.igc"), "flat");
    // No track in trk yet: the next open tries again, harmlessly.
    EXPECT_TRUE(folder.UpgradeTaskFolder(3, 8));
    EXPECT_TRUE(fs::is_directory(task / "trk"));
}
