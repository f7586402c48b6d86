// Regression files of a task's verification: a gold run, then test runs on the task unchanged
// and changed, and the gold files that cannot serve.
#include <gtest/gtest.h>

#include "aerotally/publish/CRegTest.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "scoring/OpenTaskFixture.h"
#include "support/CompetitionFile.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "support/TempDir.h"

namespace {

// Holds one open task and the regression object that the tests run on it. Tracks are not stored by
// the constructor, so a test without StoreTracks verifies a task in which no pilot has a track.
class CRegTestTest : public OpenTaskFixture {
protected:
    CRegTestTest()
    {
        folder.SetFromDatabasePath(file.Path().string());
        task.OpenOne(kTask);
    }

    // Gives pilots 1 to 3 a different real flight each as current track. A failed assertion leaves
    // only this helper, not the calling test.
    void StoreTracks(const std::filesystem::path& corpus)
    {
        const char* flights[] = {"0162.igc", "0186.igc", "2008-05-12-CGP-XDFE-01.igc"};
        for (int pilot = 1; pilot <= 3; ++pilot) {
            std::unique_ptr<Flight> flight = MovedFlight(corpus / flights[pilot - 1]);
            ASSERT_NE(flight, nullptr);
            CDBPilot record(db);
            record.OpenOne(pilot);
            const TrackOwner owner = task.MakeTrackOwner(record.GetTrackPilot());
            ASSERT_TRUE(tracks.AppendTrackIgc(tracks.TrackPath(owner, false), owner, *flight, true));
        }
    }
    // Report runs only when the start succeeded, so false can mean that the run was refused or
    // that its report failed.
    bool Gold() { return regression.StartGold(task) && regression.Report(); }
    // False for a gold file that cannot serve as well as for a difference found; the last message
    // tells which.
    bool Test() { return regression.StartTest(task) && regression.Report(); }
    // The check for an empty list comes first because back() needs at least one element.
    std::string LastMessage() { return services.prompt.Texts().empty() ? "" : services.prompt.Texts().back(); }

    TestServices services;
    // Declaration order matters: the track store is built from the folder, and the regression
    // object from both.
    CompetitionFolder folder;
    TrackStore tracks{folder, "test"};
    CDBTask task{db};
    CRegTest regression{folder, tracks};
};

TEST_F(CRegTestTest, UnchangedTaskPassesAndAMovedTakeOffListsThePilots)
{
    IGC_CORPUS_OR_SKIP(corpus);
    StoreTracks(corpus);
    ASSERT_TRUE(Gold());
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{std::string(CRegTest::kGoldGenerated)});
    const std::string gold = ReadFileBytes(regression.GetGoldPath());
    // One line for each of the three pilots with a track.
    EXPECT_EQ(std::count(gold.begin(), gold.end(), '\n'), 3) << gold;
    EXPECT_TRUE(gold.starts_with("0101,4,")) << gold;

    EXPECT_TRUE(Test());
    EXPECT_EQ(LastMessage(), std::string(CRegTest::kTestCompleted) + "No differences.");
    EXPECT_EQ(ReadFileBytes(regression.GetTestPath()), gold);

    // Open distances run from the take-off: 2 km further south changes every one of them.
    const Semicircles moved = TaskRows::Place(0, -2000).ToSemicircles();
    // There is no where clause, so every turnpoint moves. The task was opened before this, so the
    // next run has to pick up the new positions from the database.
    Exec("update tblTurnpoint set trnLatitude=%d, trnLongitude=%d", moved.lat, moved.lon);
    EXPECT_FALSE(Test());
    const std::string message = LastMessage();
    EXPECT_TRUE(message.starts_with(std::string(CRegTest::kTestCompleted) + "The verification differs for:"))
        << message;
    for (const char* pilot : {"\r\nPilot 0101: gold 0101,", "\r\nPilot 0102: gold 0102,", "\r\nPilot 0103: gold 0103,"})
        EXPECT_NE(message.find(pilot), std::string::npos) << pilot << " in " << message;
}

TEST_F(CRegTestTest, GoldFilesThatCannotServe)
{
    // No gold run has been made yet: the test run is refused before it writes its own file.
    EXPECT_FALSE(Test());
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{std::string(CRegTest::kCannotReadGold)});
    EXPECT_FALSE(std::filesystem::exists(regression.GetTestPath()));

    // An existing but empty gold file has a message of its own.
    WriteFileBytes(regression.GetGoldPath(), "");
    EXPECT_FALSE(Test());
    EXPECT_EQ(LastMessage(), CRegTest::kGoldEmpty);
}

TEST_F(CRegTestTest, RegeneratingAsksAndNoKeepsTheGoldFile)
{
    ASSERT_TRUE(Gold());
    // A recognisable line takes the place of the generated content, which shows later whether the
    // file was kept or overwritten.
    WriteFileBytes(regression.GetGoldPath(), "0101,4,5000,,,0,0\r\n");
    // Drops the message of the first gold run, so that only the question remains to be compared.
    services.prompt.Clear();
    services.prompt.Answer(PromptAnswer::No);
    EXPECT_FALSE(regression.StartGold(task));
    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{std::string(CRegTest::kRegenerate)});
    EXPECT_EQ(ReadFileBytes(regression.GetGoldPath()), "0101,4,5000,,,0,0\r\n");

    services.prompt.Answer(PromptAnswer::Yes);
    EXPECT_TRUE(Gold());
    // No pilot has a stored track here, so the new gold file is empty and the planted line is
    // gone.
    EXPECT_EQ(ReadFileBytes(regression.GetGoldPath()), "");
}

}  // namespace
