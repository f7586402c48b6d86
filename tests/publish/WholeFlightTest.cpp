// A pilot's flight is stored whole, whatever road it comes by; only its validation cuts it to the
// task's window. The real Dalmatian competition, imported from FS: its second task's land-by
// time is set too early (an hour before Igor Eržen reaches goal), his flight comes in, the time is
// corrected and the tracks verified again: he is in goal, as FS has him. Also what Import Track
// and Import Tracks say of a file of another pilot or of another day, and that both imports
// verify what they take, with the task's distances, as Reverify would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../doc/DocFixture.h"
#include "JobRecorder.h"
#include "aerotally/db/Database.h"
#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/publish/FsExchange.h"
#include "aerotally/publish/ResultTrack.h"
#include "aerotally/publish/TaskOutput.h"
#include "aerotally/publish/TrackImport.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/ScoringRepairs.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "gps/IGCFile.h"
#include "platform/Mutex.h"
#include "platform/Text.h"
#include "support/SharedData.h"
#include "support/StandAloneJob.h"
#include "support/TempDir.h"
#include "verify/Flight.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSecondTask = 2;
constexpr int kIgor = 10;   // in goal in task 2 at 15:30:53 local time
constexpr int kJerko = 11;  // landed out in task 2
// Landed out at the minimum distance in task 2: the file has no track of theirs.
constexpr int kMinimumDistance1 = 32;
constexpr int kMinimumDistance2 = 35;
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
        ResultTrackCommands commands(Db(), doc.Folder(), doc.Tracks(), "test", nullptr, doc.Locks().record);
        return commands.ImportTrack(*track, path);
    }
    // "Reverify Tracks" of the results form: the warnings its end shows.
    std::vector<std::string> ReverifyTracks(ReverifyOptions options = {})
    {
        JobRecorder report;
        ResultJob job{report, nullptr};
        CMutex recordLock;
        EXPECT_TRUE(Reverify(job,
                             std::make_unique<TrackReverify>(Db(), recordLock, doc.Folder(), doc.Tracks(), nullptr,
                                                             kSecondTask, options),
                             1));
        job.Wait();
        return report.warnings;
    }
    // "Import Tracks" of the task form, every pass it asks for confirmed.
    void ImportTracks()
    {
        JobRecorder report;
        ResultJob job{report, nullptr};
        StandAloneJob owner;
        TrackImport import(owner.Lease(), Db(), doc.Locks(), doc.Folder(), doc.Tracks(), nullptr, kSecondTask, 1);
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
        const std::optional<PassedTask> passed = ResultsGate::TaskOrSay(Db(), kSecondTask);
        if (!passed)
            return {};
        EXPECT_TRUE(OutputTask(job, std::make_unique<TaskOutput>(Db(), doc.Locks().scoring, doc.Folder(), *passed), 1));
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

    // The pilot's stored track file in the task's folder (live: in "ltr").
    std::string TrackFolderPath(int pilot, bool live, const char* extension)
    {
        return doc.Tracks().TrackPath(Owner(pilot), live) + extension;
    }

    std::string PilotName(int pilot)
    {
        CDBPilot row(&Db());
        row.OpenOne(pilot);
        return row.GetShortName();
    }
    void ExpectPagesOnceReverifiedAfterAChange(std::vector<int> trackless);
    CDBTask::Verified TaskVerified()
    {
        CDBTask task(&Db());
        task.OpenOne(kSecondTask);
        return task.CheckVerified();
    }
    // The radius of the task's second turnpoint, on its form.
    void ChangeRadius(int metres)
    {
        Db().Execute("update tblTaskTurnpoint set ttpRadius=ttpRadius+? where tasPk=? and ttpOrder=2",
                     {metres, kSecondTask});
    }

    fs::path competition;
};

// A copy of a real file with only its date header changed ("HFDTEDATE:120719,01" to the day
// given) and the lines inserted before its first fix.
std::string Redated(const std::string& path, const std::string& ddmmyy, const std::string& beforeFixes)
{
    std::string text = ReadFileBytes(path);
    const std::size_t date = text.find("HFDTEDATE:");
    EXPECT_NE(date, std::string::npos);
    text.replace(date + 10, 6, ddmmyy);
    const std::size_t firstFix = text.find("\nB");
    EXPECT_NE(firstFix, std::string::npos);
    if (!beforeFixes.empty())
        text.insert(firstFix + 1, beforeFixes + (text[firstFix - 1] == '\r' ? "\r\n" : "\n"));
    return text;
}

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

// The results belong to the task as it stands: a turnpoint's radius changed after the import,
// or after Reverify, refuses the pages with the word to reverify, rather than print the new
// radius beside the old distances; once the tracks are verified again the pages are written.
TEST_F(WholeFlightTest, AChangedTurnpointRefusesThePagesUntilTheTracksAreVerifiedAgain)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    const std::string refused = ResultsGate::Refusal({"Task 2"});
    for (const bool reverifiedFirst : {false, true}) {
        SCOPED_TRACE(reverifiedFirst);
        if (reverifiedFirst)
            ReverifyTracks();
        const std::vector<std::string> pages = OutputResults();
        ASSERT_FALSE(pages.empty());
        EXPECT_TRUE(prompt.Texts().empty());
        for (const std::string& page : pages)
            fs::remove(page);

        ChangeRadius(-100);
        EXPECT_TRUE(OutputResults().empty());
        EXPECT_EQ(prompt.Texts(), std::vector<std::string>{refused});
        for (const std::string& page : pages)
            EXPECT_FALSE(fs::exists(page)) << page;
        prompt.Clear();

        ReverifyTracks();
        EXPECT_EQ(OutputResults(), pages);
        EXPECT_TRUE(prompt.Texts().empty());
    }
}

// A turnpoint's radius changed: the pages are refused with the word to reverify; after Reverify,
// which names the pilots it found no track of (those given), the pages of the task as it stands
// are written, with no word. The file's two pilots of the minimum distance have no track but a
// landing at take-off: Reverify verifies them from it, as pilots of the minimum distance.
void WholeFlightTest::ExpectPagesOnceReverifiedAfterAChange(std::vector<int> trackless)
{
    std::vector<std::string> named;
    if (!trackless.empty()) {
        named.emplace_back(ResultJob::kNoTrackFound);
        for (const int pilot : trackless)
            named.back() += "\r\n" + PilotName(pilot);
    }

    const long long distance = TaskDistance();
    ChangeRadius(-1000);
    EXPECT_TRUE(OutputResults().empty());
    EXPECT_EQ(prompt.Texts(), std::vector<std::string>{ResultsGate::Refusal({"Task 2"})});
    prompt.Clear();

    EXPECT_EQ(ReverifyTracks(), named);
    EXPECT_FALSE(OutputResults().empty());
    EXPECT_TRUE(prompt.Texts().empty());
    EXPECT_NE(TaskDistance(), distance);
    for (const int pilot : {kMinimumDistance1, kMinimumDistance2}) {
        EXPECT_EQ(Result("resRealType", pilot), static_cast<int>(kMIN)) << pilot;
        EXPECT_EQ(Result("resVerified is not null", pilot), 1) << pilot;
    }
}

// The FS import gives a pilot of the minimum distance a landing at the task's first point, in a
// file that names no UTM zone; a new competition's event has no default zone, yet the landing
// reads back where it was written.
TEST_F(WholeFlightTest, TheMinimumDistanceLandingReadsBackAtTheFirstPoint)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    ASSERT_EQ(Db().QueryValue("select evtDefZone from tblEvent")->AsInt(), 0);
    CDBTask task(&Db());
    task.OpenOne(kSecondTask);
    auto verifyTask = task.MakeVerifyTask(false);
    ASSERT_NE(verifyTask, nullptr);
    std::string error;
    auto landing = doc.Tracks().LoadTrackFile(Owner(kMinimumDistance1), error);
    ASSERT_NE(landing, nullptr) << error;
    const TrackPoint* finish = landing->GetFlight().m_FinishFix;
    ASSERT_NE(finish, nullptr);
    EXPECT_LT(finish->GetPosition().VectorFrom(verifyTask->GetFirst()->GetPosition()).Distance(), 2.0);
}

// Results Reverify cannot verify again never keep a changed task refused: an average result's
// points are not its flight's; a result whose track is gone, or one an older file stamped with
// no track, is named by Reverify and stands as it is.
TEST_F(WholeFlightTest, AnAverageResultDoesNotKeepAChangedTaskRefused)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    ReverifyTracks();
    Db().Execute("update tblResult set resFlags=resFlags|? where tasPk=? and pilPk=?",
                 {ResultFlag::kAverage, kSecondTask, kJerko});
    ExpectPagesOnceReverifiedAfterAChange({});
}

TEST_F(WholeFlightTest, AResultWhoseTrackIsGoneDoesNotKeepAChangedTaskRefused)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    ReverifyTracks();
    fs::remove(StoredPath(kJerko));
    const long long jerkoDistance = Result("resDistance", kJerko);
    ExpectPagesOnceReverifiedAfterAChange({kJerko});
    EXPECT_EQ(Result("resDistance", kJerko), jerkoDistance);
}

TEST_F(WholeFlightTest, AnOlderFilesResultWithoutATrackDoesNotKeepAChangedTaskRefused)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    // Set by hand in an older file, with no track: the column added at open stamps it.
    Db().Execute("update tblResult set resRealType=4, resDistance=9000, resVerified=null where tasPk=? and pilPk=?",
                 {kSecondTask, kJerko});
    fs::remove(StoredPath(kJerko));
    Db().Execute("alter table tblResult drop column resVerified");
    ScoringRepairs repairs;
    CreateMissingColumns(Db(), [&](const std::vector<std::string>& added) { repairs.FillNewColumns(Db(), added); });
    ASSERT_FALSE(Db().QueryValue("select 1 from tblResult where resVerified is null and tasPk=? and resRealType>?",
                                 {kSecondTask, static_cast<int>(kMIN)}));
    ExpectPagesOnceReverifiedAfterAChange({kJerko});
    EXPECT_EQ(Result("resDistance", kJerko), 9000);
}

// Results that carry no stamp of their own (an FS file imported without its track folders)
// were taken under the task as it was then: a change refuses them as it refuses verified ones.
TEST_F(WholeFlightTest, ResultsWithoutAStampOfAChangedTaskAreRefused)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    Db().Execute("update tblResult set resVerified=null");
    ExpectPagesOnceReverifiedAfterAChange({});
}

// An FS file imported without its track folders (no result stamped), then a radius change.
class UnverifiedChangeTest : public WholeFlightTest {
protected:
    void ImportAndChange(const fs::path& data)
    {
        Import(data);
        Db().Execute("update tblResult set resVerified=null");
        ChangeRadius(-1000);
        ASSERT_EQ(TaskVerified(), CDBTask::Verified::Changed);
    }
};

// A Reverify stamps the task only once it has reached every result: one killed or stopped
// after its start (its setup written, no flight verified) leaves the results refused.
TEST_F(UnverifiedChangeTest, AReverifyThatNeverReachedTheResultsKeepsThemRefused)
{
    FS_DATA_OR_SKIP(data);
    ImportAndChange(data);
    CMutex recordLock;
    TrackReverify reverify(Db(), recordLock, doc.Folder(), doc.Tracks(), nullptr, kSecondTask, {});
    ASSERT_EQ(reverify.Prepare(), TrackReverify::Setup::Ready);
    EXPECT_EQ(TaskVerified(), CDBTask::Verified::Changed);
}

// "Score From LT: " passes over every real result: it vouches for none of them.
TEST_F(UnverifiedChangeTest, AScoreFromLiveReverifyKeepsTheRealResultsRefused)
{
    FS_DATA_OR_SKIP(data);
    ImportAndChange(data);
    const long long jerkoDistance = Result("resDistance", kJerko);
    ReverifyTracks({.scoreFromLive = true});
    EXPECT_EQ(TaskVerified(), CDBTask::Verified::Changed);
    prompt.Clear();
    EXPECT_TRUE(OutputResults().empty());
    EXPECT_EQ(Result("resDistance", kJerko), jerkoDistance);
}

// A result landed out by hand (Replace Download: the live track kept as the real one, not
// verified) belongs to the task as it was then, even for a task no Reverify or import stamped:
// once the others are verified again after a change, it alone keeps the task refused.
TEST_F(WholeFlightTest, AResultLandedOutByHandIsRefusedAfterAChangeOfATaskNeverStamped)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    ReverifyTracks();
    Db().Execute("update tblTask set tasVerified=null where tasPk=?", {kSecondTask});
    // Jerko's flight, live-tracked, waits for his real result.
    IGCFile stored(StoredPath(kJerko));
    ASSERT_TRUE(stored.Load({}));
    const std::unique_ptr<Flight> flight = stored.TakeFlight();
    const TrackOwner owner = Owner(kJerko);
    ASSERT_TRUE(doc.Tracks().AppendTrackIgc(doc.Tracks().TrackPath(owner, true), owner, *flight, true));
    Db().Execute("update tblResult set resRealType=0, resVerified=null where tasPk=? and pilPk=?",
                 {kSecondTask, kJerko});
    prompt.Answer(PromptAnswer::Yes);
    {
        const std::unique_ptr<ResultTrack> track = ResultTrack::Open(Db(), static_cast<int>(Result("resPk", kJerko)));
        ASSERT_NE(track, nullptr);
        ResultTrackCommands commands(Db(), doc.Folder(), doc.Tracks(), "test", nullptr, doc.Locks().record);
        ASSERT_TRUE(commands.ReplaceDownload(*track));
    }
    ASSERT_EQ(Result("resRealType", kJerko), kLO);
    EXPECT_EQ(TaskVerified(), CDBTask::Verified::Yes);

    ChangeRadius(-100);
    // Every other result verified again under the new definition (an Import Tracks of theirs).
    CDBTask task(&Db());
    task.OpenOne(kSecondTask);
    Db().Execute("update tblResult set resVerified=? where tasPk=? and pilPk<>?",
                 {task.DefinitionStamp(), kSecondTask, kJerko});
    EXPECT_EQ(TaskVerified(), CDBTask::Verified::Changed);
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

// A flight as FS writes a track into KML: the time of the first fix, the seconds after it, the
// places.
std::string FsKml(const Flight& flight)
{
    const TrackPoint* head = flight.GetHead();
    std::string seconds;
    std::string places;
    for (const TrackPoint* fix = head; fix != nullptr; fix = fix->GetNext()) {
        seconds += text::Format("%d ", static_cast<int>(fix->SecondsAfter(*head)));
        places += text::Format("%.6f,%.6f,%d ", fix->GetPosition().Lon() * LatLong::kDegreesPerRadian,
                               fix->GetPosition().Lat() * LatLong::kDegreesPerRadian, fix->GetGPSAltitude());
    }
    return "<kml><Document><Folder><Placemark><Metadata type=\"track\"><FsInfo time_of_first_point=\"" +
           head->GetTime().Format("%Y-%m-%dT%H:%M:%SZ") + "\"><SecondsFromTimeOfFirstPoint>" + seconds +
           "</SecondsFromTimeOfFirstPoint></FsInfo></Metadata><LineString><coordinates>" + places +
           "</coordinates></LineString></Placemark></Folder></Document></kml>";
}

// A real track of the task's day copied with only its date changed, to the day before and the
// day after, with and without a record that marks the next fix (a pilot event, a logbook mark)
// or another record between the headers and the fixes: Import Track refuses every copy; Import
// Tracks imports none, in the flights or the live folder, names each and moves it to the trash.
// The copy of the task's own day, with the pilot event, is imported.
TEST_F(WholeFlightTest, ACopyOfAnotherDayIsRefusedByBothImportsWhateverPrecedesItsFixes)
{
    FS_DATA_OR_SKIP(data);
    Import(data);
    struct Copy {
        int pilot;
        const char* date;
        const char* beforeFixes;
        bool live;
        const char* extension = ".igc";
    };
    const Copy copies[] = {
        {10, "110719", "", false},           {11, "110719", "E114142PEV", true},  {15, "110719", "LOOIBEG:", false},
        {18, "110719", "GA1B2C3D4", true},   {19, "130719", "E114142PEV", false}, {22, "130719", "", true},
        {24, "130719", "E114142FIN", false}, {26, "130719", "LOOIBEG:", true},    {32, "110719", "", false, ".kml"},
        {35, "130719", "", true, ".kml"},
    };
    TempDir copied;
    Db().Execute("update tblResult set resRealType=0, resLiveType=0, resFlags=0 where tasPk=?", {kSecondTask});
    for (const Copy& copy : copies) {
        SCOPED_TRACE(copy.pilot);
        for (const char* extension : {".igc", ".flt"})
            fs::remove(TrackFolderPath(copy.pilot, false, extension));
        const std::string igc = (copied / text::Format("%d.igc", copy.pilot)).string();
        WriteFileBytes(igc, Redated(Real(kIgorTask2), copy.date, copy.beforeFixes));
        std::string path = igc;
        if (std::string_view(copy.extension) == ".kml") {
            IGCFile read(igc);
            ASSERT_TRUE(read.Load({}));
            const std::unique_ptr<Flight> flight = read.TakeFlight();
            path = (copied / text::Format("%d.kml", copy.pilot)).string();
            WriteFileBytes(path, FsKml(*flight));
        }
        EXPECT_EQ(ImportTrack(copy.pilot, path), ResultTrackCommands::Import::OtherDay) << copy.beforeFixes;
        const std::string placed = TrackFolderPath(copy.pilot, copy.live, copy.extension);
        fs::create_directories(fs::path(placed).parent_path());
        fs::copy_file(path, placed);
    }
    prompt.Clear();
    ImportTracks();

    const std::string report = prompt.Texts().back();
    EXPECT_EQ(report.find("Import complete"), std::string::npos) << report;
    for (const Copy& copy : copies) {
        const std::string placed = TrackFolderPath(copy.pilot, copy.live, copy.extension);
        const std::string line = text::Format("%s/%04d%s: fixes of %s/07/2019", copy.live ? "ltr" : "trk", copy.pilot,
                                              copy.extension, std::string(copy.date).substr(0, 2));
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        EXPECT_FALSE(fs::exists(placed)) << placed;
        const fs::path relative = fs::path(placed).lexically_relative(doc.Folder().Path());
        EXPECT_TRUE(fs::exists(fs::path(doc.Folder().Path()) / "trash" / relative)) << relative;
        EXPECT_EQ(Result("resRealType", copy.pilot), kNYP) << copy.pilot;
        EXPECT_EQ(Result("resLiveType", copy.pilot), kNYP) << copy.pilot;
    }

    // The task's own day, with the pilot event before the first fix.
    WriteFileBytes(TrackFolderPath(kIgor, false, ".igc"), Redated(Real(kIgorTask2), "120719", "E114142PEV"));
    prompt.Clear();
    ImportTracks();
    EXPECT_EQ(prompt.Texts().back(), "Import complete: 1 tracks imported.");
    EXPECT_GT(Result("resRealType", kIgor), kDNF);
}

}  // namespace
