// Reverification of a task's stored tracks as a job: the workers' shares of the results, the
// live tracks that "Score From LT: " uses or leaves out, the live state, the leading-data file
// and real tracks giving the results a direct verification gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "JobRecorder.h"
#include "aerotally/publish/TrackReverify.h"
#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/results/CDBVersion.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "scoring/OpenTaskFixture.h"
#include "support/AnotherHand.h"
#include "support/CompetitionFile.h"
#include "support/IgcCorpus.h"
#include "support/MovedFlight.h"
#include "support/RaceCourse.h"
#include "support/TempDir.h"
#include "verify/Flight.h"

namespace {

constexpr const char* kFlights[] = {"0162.igc", "0186.igc", "2008-05-12-CGP-XDFE-01.igc"};

class TrackReverifyTest : public OpenTaskFixture {
protected:
    static constexpr int kPilots = 6;

    TrackReverifyTest()
    {
        folder.SetFromDatabasePath(file.Path().string());
        CDBResult results(db);
        for (int pilot = 4; pilot <= kPilots; ++pilot) {
            AddPilot(pilot, "P" + std::to_string(pilot), false);
            results.InsertForPilot(kEvent, pilot);
        }
    }

    void Run(ReverifyOptions options, int workers)
    {
        ASSERT_TRUE(Reverify(
            job, std::make_unique<TrackReverify>(*db, recordLock, folder, tracks, nullptr, kTask, options), workers));
        job.Wait();
    }

    // Stores a corpus flight as the pilot's real or live track.
    void StoreTrack(const std::filesystem::path& corpus, int pilot, const char* name, bool live)
    {
        std::unique_ptr<Flight> flight = MovedFlight(corpus / name);
        ASSERT_NE(flight, nullptr) << name;
        const TrackOwner owner = Owner(pilot);
        ASSERT_TRUE(tracks.AppendTrackIgc(tracks.TrackPath(owner, live), owner, *flight, true));
    }
    // Verifies the flight into the pilot's result the way a download does.
    void VerifyAlone(CDBTask& record, int pilot, Flight& flight)
    {
        std::unique_ptr<Task> task = record.MakeVerifyTask(false);
        ASSERT_NE(task, nullptr);
        CDBTaskLink link(record);
        CDBResult result(db);
        result.OpenForTaskPilot(kTask, pilot);
        FlightUpdate update;
        ASSERT_TRUE(result.UpdateFromFlight(link, *task, flight, update)) << update.report;
        result.Close();
    }
    void SetResult(int pilot, int realType, int liveType, int flags)
    {
        Exec("update tblResult set resRealType=%d, resLiveType=%d, resFlags=%d, resDistance=0 where pilPk=%d", realType,
             liveType, flags, pilot);
    }
    long long Column(const char* column, int pilot)
    {
        return file.Number(text::Format("select %s from tblResult where pilPk=%d and tasPk=1", column, pilot));
    }
    std::vector<std::string> StatusStarting(int worker, const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : report.status[worker])
            if (line.starts_with(prefix))
                lines.push_back(line);
        return lines;
    }

    TestServices services;
    CompetitionFolder folder;
    TrackStore tracks{folder, "test"};
    CMutex recordLock;
    JobRecorder report;
    ResultJob job{report, nullptr};
};

TEST_F(TrackReverifyTest, TwoWorkersShareFiveResultsByKey)
{
    Exec("delete from tblResult where pilPk=6");
    for (int pilot = 1; pilot <= 5; ++pilot)
        SetResult(pilot, kLO, kNYP, 0);
    Run({}, 2);

    EXPECT_EQ(report.range, 5);
    EXPECT_EQ(report.progress.back(), 5);
    EXPECT_EQ(report.ended, 1);
    // No track is stored: each worker still tries its own pilots, in the order of the results.
    EXPECT_EQ(StatusStarting(0, "Reverifying: "), (std::vector<std::string>{"Reverifying: 0102", "Reverifying: 0104"}));
    EXPECT_EQ(StatusStarting(1, "Reverifying: "),
              (std::vector<std::string>{"Reverifying: 0101", "Reverifying: 0103", "Reverifying: 0105"}));
    EXPECT_TRUE(StatusStarting(0, "Verified: ").empty());
    EXPECT_TRUE(report.status[1].back().starts_with("Finished in "));
}

TEST_F(TrackReverifyTest, AResultDeletedBetweenTwoWorkersReadsLeavesEveryOtherOneToOneWorker)
{
    Exec("delete from tblResult where pilPk=6");
    for (int pilot = 1; pilot <= 5; ++pilot)
        SetResult(pilot, kLO, kNYP, 0);
    // The first worker reads the results and works through its share before the second reads
    // them; another program deletes a result in between.
    TrackReverify work(*db, recordLock, folder, tracks, nullptr, kTask, {});
    work.RunWorker(job, WorkerSlot{2, 0});
    Exec("delete from tblResult where pilPk=1");
    work.RunWorker(job, WorkerSlot{2, 1});

    std::vector<std::string> tried = StatusStarting(0, "Reverifying: ");
    for (const std::string& line : StatusStarting(1, "Reverifying: "))
        tried.push_back(line);
    std::sort(tried.begin(), tried.end());
    EXPECT_EQ(tried, (std::vector<std::string>{"Reverifying: 0102", "Reverifying: 0103", "Reverifying: 0104",
                                               "Reverifying: 0105"}));
}

TEST_F(TrackReverifyTest, ScoreFromLiveUsesOnlyLandedCleanLiveTracks)
{
    IGC_CORPUS_OR_SKIP(corpus);
    using namespace ResultFlag;
    struct Case {
        int pilot;
        int realType;
        int flags;
        bool used;
    };
    const Case cases[] = {
        {1, kGOAL, 0, false},                                // already a real result
        {2, kNYP, kLiveFlying, false},                       // no landing
        {3, kNYP, kIgnoreAnomalies, true},                   // gaps ignored
        {4, kNYP, kLiveNotClean, false},                     // gaps
        {5, kNYP, kLiveNotClean | kIgnoreAnomalies, false},  // gaps ignored, but still counted
        {6, kNYP, kExcluded, false},                         // excluded from scores
    };
    for (const Case& c : cases) {
        SetResult(c.pilot, c.realType, kLO, c.flags);
        StoreTrack(corpus, c.pilot, kFlights[0], true);
    }
    Run({.scoreFromLive = true}, 3);

    for (const Case& c : cases) {
        EXPECT_EQ(Column("resDistance", c.pilot) > 0, c.used) << c.pilot;
        EXPECT_EQ(std::filesystem::exists(tracks.TrackPath(Owner(c.pilot), false) + ".igc"), c.used) << c.pilot;
    }
    EXPECT_EQ(Column("resRealType", 1), kGOAL);
    EXPECT_EQ(Column("resRealType", 3), kLO);
    EXPECT_EQ(report.warnings, std::vector<std::string>{"Some live tracks were ignored:\r\n"
                                                        "\r\n- 3 because no landing was detected"
                                                        "\r\n- 1 because there were gaps in the track"});
}

// A download lands while "Score From LT: " has the pilot's live track in hand: the live track
// replaces nothing, the download keeps its track and its result, and the pilot is named.
TEST_F(TrackReverifyTest, ScoreFromLiveLeavesATrackDownloadedMeanwhile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    SetResult(3, kNYP, kLO, ResultFlag::kIgnoreAnomalies);
    StoreTrack(corpus, 3, kFlights[0], true);
    const std::string stored = tracks.TrackPath(Owner(3), false) + ".igc";
    StoreTrack(corpus, 3, kFlights[1], false);
    const std::string downloaded = ReadFileBytes(stored);
    std::filesystem::remove(stored);
    const AnotherHand download("Storing the live track of 0103", [&] {
        WriteFileBytes(stored, downloaded);
        db->Execute(text::Format("update tblResult set resRealType=%d, resDistance=12345 where pilPk=3", kLO));
    });
    CDQVersion versions(db);
    TrackStore versioned(folder, "test", &versions);
    ASSERT_TRUE(Reverify(job,
                         std::make_unique<TrackReverify>(*db, recordLock, folder, versioned, nullptr, kTask,
                                                         ReverifyOptions{.scoreFromLive = true}),
                         1));
    job.Wait();

    EXPECT_TRUE(ReadFileBytes(stored) == downloaded);
    EXPECT_EQ(Column("resDistance", 3), 12345);
    EXPECT_EQ(file.Number("select count(*) from tblVersion"), 0);
    CDBPilot pilot(db);
    pilot.OpenOne(3);
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{std::string(ResultJob::kChangedMeanwhile) + "\r\n" + pilot.GetShortName()});
}

TEST_F(TrackReverifyTest, LiveDataAloneWritesTheLiveStateAndStoresNoTrack)
{
    IGC_CORPUS_OR_SKIP(corpus);
    SetResult(1, kNYP, kMISS, 0);
    StoreTrack(corpus, 1, kFlights[1], true);
    Run({.liveData = true}, 1);

    EXPECT_EQ(Column("resLiveType", 1), kLO);
    EXPECT_EQ(Column("resRealType", 1), kNYP);
    EXPECT_FALSE(std::filesystem::exists(tracks.TrackPath(Owner(1), false) + ".igc"));
    EXPECT_TRUE(report.warnings.empty());
}

TEST_F(TrackReverifyTest, FixedLeadingWindowClosesTheLeadingDataFile)
{
    IGC_CORPUS_OR_SKIP(corpus);
    Exec("update tblParams set gapFixedLO=1 where gapPk=1");
    Exec("update tblTask set tasTimes=tasTimes | 8, tasESClose=%f where tasPk=1",
         COleDateTime(2016, 7, 3, 18, 0, 0).GetValue());
    SetResult(1, kLO, kNYP, 0);
    StoreTrack(corpus, 1, kFlights[0], false);
    Run({.leadingData = true}, 1);

    std::ifstream csv(folder.GetTrackPath(kEvent, kTask, 101, false, "lod") + ".csv", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "targ,time,es_secs,tsk_done,tsk_todo,es_done,es_todo,bar_alt,gps_alt\r");
    // Start open 00:00 to ES close 18:00.
    for (const std::string& closing : {lines[lines.size() - 2], lines.back()}) {
        EXPECT_TRUE(closing.starts_with("18:00:00,")) << closing;
        EXPECT_TRUE(closing.ends_with(",64800\r")) << closing;
    }
    EXPECT_GT(Column("resDistance", 1), 0);
}

TEST_F(TrackReverifyTest, RealTracksGiveTheResultsOfADirectVerification)
{
    IGC_CORPUS_OR_SKIP(corpus);
    // Each flight verified the way a download verifies it, then reset and stored as a track.
    CDBTask record(db);
    record.OpenOne(kTask);
    record.SetLocalGrid();
    record.PrepareVerify(nullptr, nullptr, true);
    std::map<int, std::pair<long long, long long>> direct;
    for (int pilot = 1; pilot <= 3; ++pilot) {
        std::unique_ptr<Flight> flight = MovedFlight(corpus / kFlights[pilot - 1]);
        ASSERT_NE(flight, nullptr);
        ASSERT_NO_FATAL_FAILURE(VerifyAlone(record, pilot, *flight));
        direct[pilot] = {Column("resRealType", pilot), Column("resDistance", pilot)};
        SetResult(pilot, kLO, kNYP, 0);
        StoreTrack(corpus, pilot, kFlights[pilot - 1], false);
    }
    Run({}, 2);

    for (int pilot = 1; pilot <= 3; ++pilot) {
        EXPECT_EQ(Column("resRealType", pilot), direct[pilot].first) << pilot;
        // The stored track keeps positions to a thousandth of a minute (under 2 m).
        EXPECT_NEAR(Column("resDistance", pilot), direct[pilot].second, 5) << pilot;
        EXPECT_GT(direct[pilot].second, 1000) << pilot;
    }
    EXPECT_EQ(StatusStarting(0, "Verified: ").size() + StatusStarting(1, "Verified: ").size(), 3u);
}

TEST_F(TrackReverifyTest, RaceFlightsGetTheDistanceTheirOwnVerificationGives)
{
    // The race course far from the grid a worker thread starts with: a fix placed on any grid
    // but the task's misses every zone.
    Exec("delete from tblTaskTurnpoint; delete from tblTurnpoint; update tblTask set tasTaskType=%d",
         static_cast<int>(Task::kRace));
    for (std::size_t i = 0; i < std::size(kRaceCourse); ++i) {
        const CourseTurnpoint& t = kRaceCourse[i];
        const Semicircles at = TaskRows::Place(t.east, t.north).ToSemicircles();
        Exec("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, trnAltitude) values "
             "(%d, 1, '%s', %d, %d, 500);"
             "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) values "
             "(%d, 1, %d, %d, %d, %d, %d)",
             10 + i, t.name, at.lat, at.lon, 10 + i, 10 + i, i, t.flags, t.type, t.radius);
    }
    // Out of the start after 12:00 UTC; into goal, landed past the turnpoint, landed short of it.
    const std::vector<std::array<double, 2>> landings[] = {{{0, 0}, {20000, 0}, {20000, 20000}, {20000, 21000}},
                                                           {{0, 0}, {20000, 0}, {20000, 9000}},
                                                           {{0, 0}, {12000, 0}}};
    const auto fly = [](const std::vector<std::array<double, 2>>& corners) {
        auto flight = std::make_unique<Flight>();
        COleDateTime time(2016, 7, 3, 12, 5, 0);
        for (std::size_t leg = 1; leg < corners.size(); ++leg)
            for (int step = 0; step <= 20; ++step, time += COleDateTimeSpan(0, 0, 0, 30)) {
                const auto& [x0, y0] = corners[leg - 1];
                const auto& [x1, y1] = corners[leg];
                flight->Append(std::make_unique<TrackPoint>(
                    TaskRows::Place(x0 + (x1 - x0) * step / 20, y0 + (y1 - y0) * step / 20), 1500, 1500, time));
            }
        return flight;
    };

    CDBTask record(db);
    record.OpenOne(kTask);
    std::map<int, long long> alone;
    for (int pilot = 1; pilot <= 3; ++pilot) {
        // Read on the task's grid, as the flight view reads it.
        const std::unique_ptr<Flight> flight = [&] {
            const GridScope scope(record.SetLocalGrid());
            return fly(landings[pilot - 1]);
        }();
        ASSERT_NO_FATAL_FAILURE(VerifyAlone(record, pilot, *flight));
        alone[pilot] = Column("resDistance", pilot);
        SetResult(pilot, kLO, kNYP, 0);
        const TrackOwner owner = Owner(pilot);
        ASSERT_TRUE(tracks.AppendTrackIgc(tracks.TrackPath(owner, false), owner, *fly(landings[pilot - 1]), true));
    }
    Run({}, 2);

    EXPECT_GT(alone[1], alone[2]);
    EXPECT_GT(alone[2], alone[3]);
    EXPECT_GT(alone[3], 5000);
    for (int pilot = 1; pilot <= 3; ++pilot)
        EXPECT_NEAR(Column("resDistance", pilot), alone[pilot], 5) << pilot;
}

// The event's airspace, loaded once for the job's workers, lies in the task's grid like the
// flights: a flight through an airspace is flagged, and only that flight, however many workers
// share the airspace and whichever of them verifies it.
TEST_F(TrackReverifyTest, OnlyTheFlightThroughAnAirspaceIsFlagged)
{
    IGC_CORPUS_OR_SKIP(corpus);
    const std::unique_ptr<Flight> through = MovedFlight(corpus / kFlights[0]);
    const std::unique_ptr<Flight> beside = MovedFlight(corpus / kFlights[1]);
    ASSERT_TRUE(through != nullptr && beside != nullptr);
    const TrackPoint* centre = through->GetHead();
    for (int i = 0; i < through->GetCount() / 2; ++i)
        centre = centre->GetNext();
    for (const TrackPoint* fix = beside->GetHead(); fix != nullptr; fix = fix->GetNext())
        ASSERT_GT(fix->GetPosition().VectorFrom(centre->GetPosition()).Distance(), 1000.0);
    const Semicircles at = centre->GetPosition().ToSemicircles();
    // Airspace is tested on the event's altitudes: GPS.
    Exec("update tblEvent set evtAltType=1");
    Exec("insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) values (1, 1, 'R1', 7, 0, "
         "99999);"
         "insert into tblAirspaceSeg (aspPk, assType, assLat, assLon, assRadius) values (1, 2, %d, %d, 300)",
         at.lat, at.lon);
    for (const int workers : {1, 2}) {
        for (int pilot = 1; pilot <= 2; ++pilot) {
            SetResult(pilot, kLO, kNYP, 0);
            StoreTrack(corpus, pilot, kFlights[pilot - 1], false);
        }
        Run({}, workers);
        EXPECT_NE(Column("resFlags", 1) & ResultFlag::kAirspace, 0) << workers;
        EXPECT_EQ(Column("resFlags", 2) & ResultFlag::kAirspace, 0) << workers;
        EXPECT_GT(Column("resDistance", 2), 1000) << workers;
    }
}

TEST_F(TrackReverifyTest, TaskThatCannotBeVerifiedIsToldAndStartsNoWorker)
{
    Exec("update tblTask set tasTaskType=%d", static_cast<int>(Task::kRace));  // a race of a launch only
    Run({}, 2);

    EXPECT_EQ(services.prompt.Texts(), std::vector<std::string>{std::string(TrackReverify::kNotVerifiable)});
    EXPECT_EQ(report.range, 0);
    EXPECT_EQ(report.ended, 1);
    EXPECT_TRUE(report.status.empty());
}

}  // namespace
