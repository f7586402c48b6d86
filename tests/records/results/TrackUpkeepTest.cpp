// The upkeep of the track folders: files of numbers no pilot has go to the trash tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "aerotally/records/results/TrackUpkeep.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "support/CompetitionFile.h"

namespace {

namespace fs = std::filesystem;

// Instruments write ".IGC" as often as ".igc": an orphan is one whatever the case, and whatever
// track file it is (live, final, flight-result, KML, older track). A file of the trash is never
// replaced: the newer one goes beside it. Deleting a pilot runs this, so a pilot given his number
// later finds no file of his.
TEST(TrackUpkeep, OrphanTracksOfAnyKindGoToTheTrash)
{
    CompetitionFile file;
    file.Exec("insert into tblEvent (evtPk) values (1); insert into tblTask (tasPk, evtPk) values (2, 1);"
              "insert into tblPilot (pilPk, pilCompId) values (1, 17)");
    CompetitionFolder folder;
    folder.SetFromDatabasePath(file.Path().string());
    TrackStore tracks(folder, "test");
    const std::string trk = folder.BuildPath(1, 2, {}, "trk");
    const std::string ltr = folder.BuildPath(1, 2, {}, "ltr");
    const fs::path trash = folder.BuildPath(1, 2, {}, "trk", true);
    WriteFileBytes(trash / "0099.IGC", "earlier");
    for (const char* name : {"0017.igc", "0017.IGC", "0099.IGC", "0098_DUP.igc", "0097.Igc", "0096.kml", "0095.flt",
                             "12345.trk", "notes.txt"})
        WriteFileBytes(fs::path(trk) / name, name);
    WriteFileBytes(fs::path(ltr) / "0094.igc", "");

    EXPECT_EQ(TrackUpkeep(file.db.get(), folder, tracks).MoveOrphanTracks(), 7);
    for (const char* name : {"0098_DUP.igc", "0097.Igc", "0096.kml", "0095.flt", "12345.trk"})
        EXPECT_TRUE(fs::exists(trash / name)) << name;
    EXPECT_EQ(ReadFileBytes(trash / "0099.IGC"), "earlier");
    EXPECT_EQ(ReadFileBytes(trash / "0099_2.IGC"), "0099.IGC");
    EXPECT_TRUE(fs::exists(folder.BuildPath(1, 2, "0094.igc", "ltr", true)));
    for (const char* name : {"0017.igc", "0017.IGC", "notes.txt"})
        EXPECT_TRUE(fs::exists(fs::path(trk) / name)) << name;
}

}  // namespace
