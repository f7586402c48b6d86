/*
 * Tries the journal on a real database and real folders in a temporary directory. The test records
 * each move as a pair of paths relative to the folder and does the rename itself;
 * RestoreUncommitted then undoes whatever is still recorded. Forgetting the records in a committed
 * transaction makes a move final.
 */
#include "aerotally/doc/FolderMoveJournal.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "aerotally/db/SqliteDatabase.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class FolderMoveJournalTest : public testing::Test {
protected:
    // Order matters: the later members are built from dir, and the journal from the database and
    // folder.
    TempDir dir;
    fs::path folder = dir / "comp";
    SqliteDatabase database{dir / "comp.aer", SqliteDatabase::OpenMode::Create};
    FolderMoveJournal journal{database, folder};
};

TEST_F(FolderMoveJournalTest, AMoveNotCommittedIsPutBackAndACommittedOneStays)
{
    fs::create_directories(folder / "1" / "1" / "trk");
    WriteFileBytes(folder / "1" / "1" / "trk" / "0004.igc", "old");
    fs::create_directories(folder / "trash");
    journal.Record({{"1", "trash/1_fs_1"}});
    fs::rename(folder / "1", folder / "trash" / "1_fs_1");
    // What the change stored before it was stopped.
    fs::create_directories(folder / "1" / "1" / "trk");
    WriteFileBytes(folder / "1" / "1" / "trk" / "0004.igc", "new");

    // Folder 1 exists again by now, so the restore must replace it with the one in trash, not skip
    // or merge.
    journal.RestoreUncommitted();
    EXPECT_EQ(ReadFileBytes(folder / "1" / "1" / "trk" / "0004.igc"), "old");
    EXPECT_FALSE(fs::exists(folder / "trash" / "1_fs_1"));
    EXPECT_EQ(database.QueryValue("select count(*) from tblFolderMove")->AsInt(), 0);

    journal.Record({{"1", "trash/1_fs_2"}});
    fs::rename(folder / "1", folder / "trash" / "1_fs_2");
    {
        Transaction change(database);
        journal.Forget();
        change.Commit();
    }
    journal.RestoreUncommitted();
    EXPECT_FALSE(fs::exists(folder / "1"));
    EXPECT_TRUE(fs::exists(folder / "trash" / "1_fs_2" / "1" / "trk" / "0004.igc"));
}

TEST_F(FolderMoveJournalTest, RecordsThatLeadOutOfTheFolderAreDroppedUntouched)
{
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside" / "keep.txt", "keep");
    fs::create_directories(folder / "trash" / "x");
    // The first source climbs out, the second destination is absolute, and the third source is
    // empty, which would name the folder itself.
    journal.Record({{"../outside", "trash/x"}, {"1", "/tmp"}, {"", "trash/x"}});
    journal.RestoreUncommitted();
    EXPECT_EQ(ReadFileBytes(dir / "outside" / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(folder / "trash" / "x"));
    EXPECT_EQ(database.QueryValue("select count(*) from tblFolderMove")->AsInt(), 0);
}

}  // namespace
