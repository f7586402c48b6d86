// The upkeep of the track folders: files of numbers no pilot has go to the trash tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "aerotally/records/results/TrackUpkeep.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "support/CompetitionFile.h"

namespace {

namespace fs = std::filesystem;

// Instruments write ".IGC" as often as ".igc": an orphan is one whatever the case.
TEST(TrackUpkeep, OrphanTracksOfAnyCaseGoToTheTrash)
{
    CompetitionFile file;
    file.Exec("insert into tblEvent (evtPk) values (1); insert into tblTask (tasPk, evtPk) values (2, 1);"
              "insert into tblPilot (pilPk, pilCompId) values (1, 17)");
    CompetitionFolder folder;
    folder.SetFromDatabasePath(file.Path().string());
    TrackStore tracks(folder, "test");
    const std::string trk = folder.BuildPath(1, 2, {}, "trk");
    for (const char* name : {"0017.igc", "0017.IGC", "0099.IGC", "0098_DUP.igc", "0097.Igc", "notes.txt"})
        WriteFileBytes(fs::path(trk) / name, "");

    EXPECT_EQ(TrackUpkeep(file.db.get(), folder, tracks).MoveOrphanTracks(), 3);
    const fs::path trash = folder.BuildPath(1, 2, {}, "trk", true);
    for (const char* name : {"0099.IGC", "0098_DUP.igc", "0097.Igc"})
        EXPECT_TRUE(fs::exists(trash / name)) << name;
    for (const char* name : {"0017.igc", "0017.IGC", "notes.txt"})
        EXPECT_TRUE(fs::exists(fs::path(trk) / name)) << name;
}

}  // namespace
