// Verifying a handed-over flight into the pilot's result on a competition open in the window:
// the stored track, the result and the explorer's refresh; a task that cannot be verified; a
// store that fails; a second download the operator does not let overwrite the first.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/live/FlightValidation.h"
#include "aerotally/records/results/CDBResult.h"
#include "ui/FlightFixture.h"
#include "ui/PlayedInstrument.h"

namespace {

class FlightValidationTest : public FlightFixture {
protected:
    FlightValidationTest()
    {
        AddPilot(1);
        doc.SetExplorer(&explorer);
    }
    ~FlightValidationTest() override { doc.SetExplorer(previousExplorer); }

    // Verifies the flight along the ways, read in the task's grid, as pilot 1's download.
    ValidationOutcome Validate(const Ways& ways)
    {
        CDBTask task(&Db());
        task.OpenOne(kTask);
        const TaskGridScope grid(task.SetLocalGrid());
        CDBPilot pilot(&Db());
        pilot.OpenOne(1);
        CDBResult result(&Db());
        result.OpenForTaskPilot(kTask, 1);
        PlayedInstrument driver;
        driver.Play(Fly(ways));
        status.clear();
        message.clear();
        return FlightValidation(doc).ValidateFlight(task, pilot, result, driver, status, message);
    }
    std::string TrackFolder() { return doc.Folder().GetTrackPath(kEvent, kTask, std::nullopt, false, "trk"); }
    long long RealType() { return Number("select resRealType from tblResult where pilPk=1"); }
    static Ways Goal() { return Along({{0, 0}, {20000, 0}, {20000, 20000}, {20000, 21000}}, 1000); }

    ExplorerLink* previousExplorer = doc.GetExplorer();
    FlightRecorder explorer;
    std::string status;
    std::string message;
};

}  // namespace

TEST_F(FlightValidationTest, StoresTheTrackAndVerifiesItIntoTheResult)
{
    EXPECT_EQ(Validate(Goal()), ValidationOutcome::Verified);
    EXPECT_TRUE(std::filesystem::exists(TrackFolder() + "/0001.igc"));
    EXPECT_EQ(RealType(), kGOAL);
    EXPECT_THAT(message, testing::HasSubstr("GOAL!"));
    EXPECT_THAT(status, testing::HasSubstr(message));
    EXPECT_EQ(explorer.flights, (std::vector<std::pair<int, bool>>{{1, false}}));
    EXPECT_TRUE(prompt.Texts().empty());
}

TEST_F(FlightValidationTest, ATaskWithoutCourseIsNotVerified)
{
    Db().ExecuteScript("delete from tblTaskTurnpoint");
    EXPECT_EQ(Validate(Goal()), ValidationOutcome::NoVerifyTask);
    EXPECT_EQ(status, FlightValidation::kBadTask);
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{std::string(FlightValidation::kBadTask)});
    EXPECT_FALSE(std::filesystem::exists(TrackFolder() + "/0001.igc"));
    EXPECT_EQ(RealType(), kNYP);
    EXPECT_TRUE(explorer.flights.empty());
}

TEST_F(FlightValidationTest, AStoreThatThrowsIsReportedAsFailed)
{
    // A file where the track folder belongs.
    std::filesystem::create_directories(std::filesystem::path(TrackFolder()).parent_path());
    std::filesystem::remove_all(TrackFolder());
    {
        std::ofstream(TrackFolder()) << "in the way";
    }
    EXPECT_EQ(Validate(Goal()), ValidationOutcome::Failed);
    EXPECT_THAT(status, testing::StartsWith("Validation Failed. ("));
    EXPECT_EQ(message, status);
    ASSERT_EQ(prompt.Messages().size(), 1u);
    EXPECT_EQ(prompt.Messages()[0].icon, PromptIcon::Error);
    EXPECT_EQ(RealType(), kNYP);
}

TEST_F(FlightValidationTest, ASecondDownloadKeptBesideTheFirstLeavesTheResult)
{
    ASSERT_EQ(Validate(Goal()), ValidationOutcome::Verified);
    explorer.flights.clear();
    prompt.Clear();
    // Not overwritten (the prompt's default answer is No): the short flight goes beside it.
    EXPECT_EQ(Validate(Along({{0, 0}, {5000, 0}}, 1000)), ValidationOutcome::Verified);
    ASSERT_EQ(prompt.Texts().size(), 1u);
    EXPECT_THAT(prompt.Texts()[0], testing::HasSubstr("has already been downloaded"));
    EXPECT_TRUE(std::filesystem::exists(TrackFolder() + "/0001_DUP.igc"));
    EXPECT_EQ(message, status);
    EXPECT_THAT(status, testing::HasSubstr("_DUP"));
    EXPECT_EQ(RealType(), kGOAL);
    EXPECT_TRUE(explorer.flights.empty());
}

// The first track survives as a version that the version records name, so that the scorer sees
// it and can restore it.
TEST_F(FlightValidationTest, AnOverwrittenDownloadIsKeptAsARecordedVersion)
{
    ASSERT_EQ(Validate(Goal()), ValidationOutcome::Verified);
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_EQ(Validate(Along({{0, 0}, {5000, 0}}, 1000)), ValidationOutcome::Verified);
    const std::string version = doc.Folder().GetTrackPath(kEvent, kTask, 1, false, "ver", 1, false) + ".igc";
    EXPECT_TRUE(std::filesystem::exists(version));
    EXPECT_EQ(Text("select verNumber||':'||verOriginal||':'||verType from tblVersion where resPk in "
                   "(select resPk from tblResult where pilPk=1)"),
              text::Format("1:0:%d", kGOAL));
    EXPECT_NE(RealType(), kGOAL);
}
