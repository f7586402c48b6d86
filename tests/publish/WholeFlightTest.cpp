// A pilot's flight is stored whole, whatever road it comes by; only its validation cuts it to the
// task's window. The real Dalmatian competition, imported from FS: its second task's land-by
// time is set too early (an hour before Igor Eržen reaches goal), his flight comes in, the time is
// corrected and the tracks verified again: he is in goal, as FS has him. Also what Import Track
// says of a file of another pilot or of another day, and that both imports verify what they
// take, with the task's distances, as Reverify would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../doc/DocFixture.h"
#include "JobRecorder.h"
#include "aerotally/db/Database.h"
#include "aerotally/publish/FsExchange.h"
#include "aerotally/publish/ResultTrack.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "platform/Text.h"
#include "support/SharedData.h"
#include "verify/Flight.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSecondTask = 2;
constexpr int kIgor = 10;   // in goal in task 2 at 15:30:53 local time
constexpr int kJerko = 11;  // landed out in task 2
constexpr const char* kIgorTask1 = "Task 1/Igor_Er_en.20190711-105428.10699.10.igc";
constexpr const char* kIgorTask2 = "Task 2/Igor_Er_en.20190712-114142.10699.10.igc";

// The fixes of a track file read whole.
int FixesOf(const std::string& path)
{
    IGCFile file(path);
    EXPECT_TRUE(file.Load({})) << path;
    return file.GetFlight().GetCount();
}

class WholeFlightTest : public DocTest {
protected:
    WholeFlightTest() { EXPECT_TRUE(doc.OnOpenDocument(MakeCompetition("dalmatian.aer"))); }

    void Import(const fs::path& data)
    {
        competition = data / "dalmatian-2019";
        FsExchange exchange(doc);
        ASSERT_TRUE(exchange.ImportFile((competition / "dalmatian-2019.fsdb").string()));
        prompt.Clear();
    }
    Database& Db() { return *doc.GetDatabase(); }
    std::string Real(const char* name) const { return (competition / name).string(); }
    void SetLandBy(int hour)
    {
        CDBTask task(&Db());
        task.OpenOne(kSecondTask);
        task.Edit();
        task.m_tasLandBy.hour = static_cast<unsigned short>(hour);
        task.Update();
    }
    TrackOwner Owner(int pilot)
    {
        CDBTask task(&Db());
        task.OpenOne(kSecondTask);
        CDBPilot row(&Db());
        row.OpenOne(pilot);
        return task.MakeTrackOwner(row.GetTrackPilot());
    }
    std::string StoredPath(int pilot) { return doc.Tracks().TrackPath(Owner(pilot), false) + ".igc"; }
    long long Result(const char* column, int pilot)
    {
        const auto value = Db().QueryValue(text::Format("select %s from tblResult where tasPk=? and pilPk=?", column),
                                           {kSecondTask, pilot});
        return value ? value->AsInt() : -1;
    }
    ResultTrackCommands::Import ImportTrack(int pilot, const std::string& path)
    {
        const std::unique_ptr<ResultTrack> track = ResultTrack::Open(Db(), static_cast<int>(Result("resPk", pilot)));
        EXPECT_NE(track, nullptr);
        ResultTrackCommands commands(Db(), doc.Folder(), doc.Tracks(), "test", nullptr);
        return commands.ImportTrack(*track, path);
    }
    // "Reverify Tracks" of the results form.
    void ReverifyTracks(ReverifyOptions options = {})
    {
        JobRecorder report;
        ResultJob job{report, nullptr};
        CMutex recordLock;
        ASSERT_TRUE(Reverify(job,
                             std::make_unique<TrackReverify>(Db(), recordLock, doc.Folder(), doc.Tracks(), nullptr,
                                                             kSecondTask, options),
                             1));
        job.Wait();
    }
    // "Import Tracks" of the task form, every pass it asks for confirmed.
    void ImportTracks()
    {
        JobRecorder report;
        ResultJob job{report, nullptr};
        TrackImport import(Db(), doc.Locks(), doc.Folder(), doc.Tracks(), nullptr, kSecondTask, 1);
        for (bool running = import.Start(job); running; running = import.PassEnded(job, !report.warnings.empty()))
            job.Wait();
    }
    // The task as never verified: no stored distances, and the pilots waiting for their
    // flights, their tracks in the task's folder (singly: gone).
    void AwaitFlights(const std::vector<int>& pilots, bool removeTracks)
    {
        Db().Execute("update tblTask set tasDistance=0, tasSSDistance=0, tasESDistance=0 where tasPk=?", {kSecondTask});
        for (const int pilot : pilots) {
            Db().Execute("update tblResult set resRealType=0, resDistance=0, resFlags=0 where tasPk=? and pilPk=?",
                         {kSecondTask, pilot});
            if (removeTracks)
                fs::remove(StoredPath(pilot));
        }
    }
    long long TaskDistance()
    {
        return Db().QueryValue("select tasDistance from tblTask where tasPk=?", {kSecondTask})->AsInt();
    }
    // Each pilot's result type and distance.
    std::vector<std::pair<long long, long long>> Flights(const std::vector<int>& pilots)
    {
        std::vector<std::pair<long long, long long>> flights;
        for (const int pilot : pilots)
            flights.emplace_back(Result("resRealType", pilot), Result("resDistance", pilot));
        return flights;
    }
    // "Output Results" of the task: the pages written.
    std::vector<std::string> OutputResults()
    {
        JobRecorder report;
        ResultJob job{report, nullptr};
        EXPECT_TRUE(
            OutputTask(job, std::make_unique<TaskOutput>(Db(), doc.Locks().scoring, doc.Folder(), kSecondTask), 1));
        job.Wait();
        return job.ProducedFiles();
    }

    // After the land-by time is corrected, Igor is in goal with FS's distance.
    void ExpectGoalOnceTheTimeIsCorrected()
    {
        SetLandBy(20);
        ReverifyTracks();
        EXPECT_EQ(Result("resRealType", kIgor), kGOAL);
        EXPECT_NEAR(static_cast<double>(Result("resDistance", kIgor)), 15763, 100);
    }

    fs::path competition;
};

TEST_F(WholeFlightTest, ATrackImportedWhileTheLandByIsEarlyKeepsEveryFixAndReachesGoalOnceTheTimeIsMoved)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    SetLandBy(14);
    // The FS import stored a track already: the scorer replaces it.
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_EQ(ImportTrack(kIgor, Real(kIgorTask2)), ResultTrackCommands::Import::Stored);
    // His own file: no question but the one about the stored track.
    EXPECT_EQ(prompt.Texts().size(), 1U);
    EXPECT_EQ(FixesOf(StoredPath(kIgor)), FixesOf(Real(kIgorTask2)));
    ExpectGoalOnceTheTimeIsCorrected();
}

// Import Track verifies the file it stores, as Import Tracks does, and stores the task's
// distances: the flight scores at once, as Reverify would have it, in goal or landed out.
TEST_F(WholeFlightTest, ImportTrackVerifiesTheFlightAtOnce)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    SetLandBy(20);
    AwaitFlights({kIgor, kJerko}, true);
    EXPECT_EQ(ImportTrack(kIgor, Real(kIgorTask2)), ResultTrackCommands::Import::Stored);
    EXPECT_EQ(ImportTrack(kJerko, Real("Task 2/Jerko_Od_ak.20190712-185321.12915.11.igc")),
              ResultTrackCommands::Import::Stored);
    EXPECT_TRUE(prompt.Texts().empty()) << prompt.Texts().front();
    EXPECT_GT(TaskDistance(), 15000);
    const auto imported = Flights({kIgor, kJerko});
    EXPECT_EQ(imported[0].first, kGOAL);
    EXPECT_NEAR(static_cast<double>(imported[0].second), 15763, 100);
    EXPECT_EQ(imported[1].first, kLO);
    EXPECT_GT(imported[1].second, 0);
    EXPECT_LT(imported[1].second, imported[0].second);
    const long long distance = TaskDistance();
    ReverifyTracks();
    EXPECT_EQ(Flights({kIgor, kJerko}), imported);
    EXPECT_EQ(TaskDistance(), distance);
}

// Import Tracks stores the task's distances as it verifies the flights: the pages can follow at
// once, and Reverify changes nothing. Before any flight was verified no page is written.
TEST_F(WholeFlightTest, ImportTracksComputesTheTaskDistanceThatThePagesNeed)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    SetLandBy(20);
    AwaitFlights({kIgor, kJerko}, false);
    EXPECT_TRUE(OutputResults().empty());
    ASSERT_EQ(prompt.Texts().size(), 1U);
    EXPECT_TRUE(prompt.Texts()[0].ends_with("No page was written.")) << prompt.Texts()[0];

    prompt.Clear();
    ImportTracks();
    EXPECT_EQ(prompt.Texts().back(), "Import complete: 2 tracks imported.");
    const long long distance = TaskDistance();
    EXPECT_GT(distance, 15000);
    const auto imported = Flights({kIgor, kJerko});
    EXPECT_EQ(imported[0].first, kGOAL);
    const std::vector<std::string> pages = OutputResults();
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(ReadFileBytes(pages.front()).find(text::Format("%0.1f km", static_cast<double>(distance) / 1000)),
              std::string::npos);
    ReverifyTracks();
    EXPECT_EQ(Flights({kIgor, kJerko}), imported);
    EXPECT_EQ(TaskDistance(), distance);
}

TEST_F(WholeFlightTest, TheFsImportStoresEveryFixOfEachFile)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    for (const auto& entry : fs::directory_iterator(competition / "Task 2")) {
        const std::string name = entry.path().filename().string();
        const int pilot = std::stoi(name.substr(name.rfind('.', name.size() - 5) + 1));
        EXPECT_EQ(FixesOf(StoredPath(pilot)), FixesOf(entry.path().string())) << name;
    }
}

// A live track taken as the pilot's real track, by Import Tracks' transfer and by Reverify
// Tracks scoring from live tracks.
TEST_F(WholeFlightTest, ALiveTrackTakenAsTheRealTrackKeepsEveryFix)
{
    FS_DATA_OR_SKIP(data);
    for (const bool byReverify : {false, true}) {
        SCOPED_TRACE(byReverify ? "Reverify Tracks from live tracks" : "Import Tracks transfer");
        ASSERT_TRUE(doc.OnOpenDocument(MakeCompetition(byReverify ? "reverify.aer" : "transfer.aer")));
        Import(data);
        SetLandBy(14);
        // Igor was live-tracked the whole flight and landed; his real result waits.
        fs::remove(StoredPath(kIgor));
        Db().Execute("update tblResult set resRealType=0, resLiveType=4, resFlags=0 where tasPk=? and pilPk=?",
                     {kSecondTask, kIgor});
        IGCFile real(Real(kIgorTask2));
        ASSERT_TRUE(real.Load({}));
        const std::unique_ptr<Flight> flight = real.TakeFlight();
        const TrackOwner owner = Owner(kIgor);
        ASSERT_TRUE(doc.Tracks().AppendTrackIgc(doc.Tracks().TrackPath(owner, true), owner, *flight, true));
        if (byReverify) {
            ReverifyTracks({.scoreFromLive = true});
        } else {
            ImportTracks();
            EXPECT_EQ(prompt.Texts().back(), "Import complete: 1 tracks imported.");
        }
        EXPECT_EQ(FixesOf(StoredPath(kIgor)), flight->GetCount());
        ExpectGoalOnceTheTimeIsCorrected();
    }
}

TEST_F(WholeFlightTest, AFileNamingAnotherRegisteredPilotIsStoredOnlyWhenTheScorerSays)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    const std::string stored = StoredPath(kJerko);
    const std::string before = ReadFileBytes(stored);
    const long long distance = Result("resDistance", kJerko);
    // Igor's file for Jerko: its header names IGOR ERZEN.
    prompt.Answer(PromptAnswer::No);
    EXPECT_EQ(ImportTrack(kJerko, Real(kIgorTask2)), ResultTrackCommands::Import::Declined);
    ASSERT_EQ(prompt.Messages().size(), 1U);
    const ScriptedPrompt::Shown asked = prompt.Messages().front();
    EXPECT_EQ(asked.buttons, PromptButtons::YesNoDefaultNo);
    EXPECT_NE(asked.text.find("the pilot 'IGOR ERZEN'"), std::string::npos) << asked.text;
    for (const int pilot : {kIgor, kJerko}) {
        CDBPilot row(&Db());
        row.OpenOne(pilot);
        EXPECT_NE(asked.text.find(row.GetShortName()), std::string::npos) << asked.text;
    }
    EXPECT_EQ(ReadFileBytes(stored), before);
    EXPECT_FALSE(fs::exists(fs::path(stored).replace_extension().string() + "_DUP.igc"));
    EXPECT_EQ(Result("resDistance", kJerko), distance);

    // Yes: stored as his (the stored one kept as a version).
    prompt.Clear();
    prompt.Answer(PromptAnswer::Yes);
    prompt.Answer(PromptAnswer::Yes);
    EXPECT_EQ(ImportTrack(kJerko, Real(kIgorTask2)), ResultTrackCommands::Import::Stored);
    EXPECT_EQ(FixesOf(stored), FixesOf(Real(kIgorTask2)));
}

TEST_F(WholeFlightTest, AFileOfAnotherDaySaysSoWithItsDate)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    const std::string before = ReadFileBytes(StoredPath(kIgor));
    EXPECT_EQ(ImportTrack(kIgor, Real(kIgorTask1)), ResultTrackCommands::Import::OtherDay);
    ASSERT_EQ(prompt.Texts().size(), 1U);
    EXPECT_EQ(prompt.Texts().front(),
              text::Format("None of the fixes of '%s' falls on the task's day (12/07/2019) or in its window.\r\n\r\n"
                           "The file's fixes are of 11/07/2019.",
                           Real(kIgorTask1)));
    EXPECT_EQ(ReadFileBytes(StoredPath(kIgor)), before);
}

}  // namespace
