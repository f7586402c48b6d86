#include <gtest/gtest.h>

#include <algorithm>
#include <boost/hana/accessors.hpp>
#include <boost/hana/first.hpp>
#include <boost/hana/for_each.hpp>
#include <boost/hana/string.hpp>
#include <boost/hana/type.hpp>
#include <filesystem>
#include <thread>

#include "aerotally/db/TemplateDatabase.h"
#include "aerotally/records/points/ScoringRepairs.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "aerotally/records/tasks/ResultsGate.h"
#include "aerotally/store/CompetitionFolder.h"
#include "aerotally/store/TrackStore.h"
#include "gps/IGCFile.h"
#include "support/CompetitionFile.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"
#include "verify/LocalTime.h"

namespace {

// Competition with exact zones (no accuracy margins, unrounded waypoints); event 1 two hours
// east of UTC; race 7 on 3 July 2016, window 13:00-15:00 local, start 14:00, land by 20:00:
// launch, 5 km exit start (type 2, as the task form stores it), TP1 and TP2 (1 km), ES (2 km) and goal (400 m) at
// TaskRows places (metres from 45 N 6 E), 64 km through the centres.
class VerifyTaskTest : public ::testing::Test {
protected:
    struct Wp {
        const char* name;
        double east, north;
        int flags, type, radius;
    };
    static constexpr Wp kRace[] = {{"LAU", 0, 0, 1, 1, 400},      {"SSS", 0, 0, 2, 2, 5000},
                                   {"TP1", 20000, 0, 0, 1, 1000}, {"TP2", 20000, 20000, 0, 1, 1000},
                                   {"ESS", 0, 20000, 4, 1, 2000}, {"GOA", 0, 16000, 8, 1, 400}};

    VerifyTaskTest()
    {
        file.Exec("update tblCompetition set comAbsAcc=0, comRelAcc=0, comCorrel=0, comDegrad=0, comWptAcc=10;"
                  "insert into tblParams (gapPk, gapEarlyLO, gapStopGlide, gapQuirks, gapESOnly) "
                  "values (1, 50, 4, 8, 100);"
                  "insert into tblEvent (evtPk, gapPk, evtLocTime, evtDefZone, evtAltType) values (1, 1, 120, 32, 1);");
        AddTask(7, 1, Task::kRace, kRace);
    }
    static TIMESTAMP_STRUCT Time(int hour)
    {
        TIMESTAMP_STRUCT t{};
        t.year = 2016, t.month = 7, t.day = 3, t.hour = static_cast<unsigned short>(hour);
        return t;
    }
    template <std::size_t N>
    void AddTask(int taskKey, int eventKey, int type, const Wp (&points)[N], double eastShift = 0.0)
    {
        file.Exec(text::Format("insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) "
                               "values (%d, %d, 1, 'Day', 42554.0, %d)",
                               taskKey, eventKey, type));
        CDBTask task(file.db.get());
        task.OpenOne(taskKey);
        task.Edit();
        task.m_tasWOpen = Time(13), task.m_tasWClose = Time(15), task.m_tasSSOpen = Time(14);
        task.m_tasLandBy = Time(20);
        task.Update();
        task.Close();
        for (std::size_t i = 0; i < N; ++i) {
            const int key = taskKey * 100 + static_cast<int>(i);
            const Semicircles at = TaskRows::Place(points[i].east + eastShift, points[i].north).ToSemicircles();
            file.Exec(text::Format("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude, "
                                   "trnAltitude) values (%d, %d, '%s', %d, %d, 500);"
                                   "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, "
                                   "ttpRadius) values (%d, %d, %d, %d, %d, %d, %d)",
                                   key, eventKey, points[i].name, at.lat, at.lon, key, taskKey, key,
                                   static_cast<int>(i), points[i].flags, points[i].type, points[i].radius));
        }
    }
    std::unique_ptr<Task> Make(int taskKey, bool store, CDBTask* record = nullptr)
    {
        CDBTask own(file.db.get());
        CDBTask& task = record != nullptr ? *record : own;
        task.OpenOne(taskKey);
        task.PrepareVerify(nullptr, nullptr, true);
        return task.MakeVerifyTask(store);
    }

    CDBTask::Verified Check(int taskKey)
    {
        CDBTask task(file.db.get());
        task.OpenOne(taskKey);
        return task.CheckVerified();
    }

    TestServices services;
    CompetitionFile file;
};

// 10 s fixes on straight legs between (east, north, seconds after 11:00 UTC) ways, at 1500 m.
Flight Fly(std::initializer_list<std::array<double, 3>> ways)
{
    Flight flight;
    const std::array<double, 3>* previous = nullptr;
    for (const auto& w : ways) {
        const double from = previous == nullptr ? w[2] : (*previous)[2] + 10.0;
        for (double t = from; t <= w[2] + 1e-9; t += 10.0) {
            const double f = previous == nullptr ? 1.0 : (t - (*previous)[2]) / (w[2] - (*previous)[2]);
            const double east = previous == nullptr ? w[0] : (*previous)[0] + f * (w[0] - (*previous)[0]);
            const double north = previous == nullptr ? w[1] : (*previous)[1] + f * (w[1] - (*previous)[1]);
            const long long s = std::llround(t) + 11 * 3600;
            flight.Append(
                std::make_unique<TrackPoint>(TaskRows::Place(east, north), 1500, 1500,
                                             COleDateTime(2016, 7, 3, static_cast<int>(s / 3600),
                                                          static_cast<int>(s / 60 % 60), static_cast<int>(s % 60))));
        }
        previous = &w;
    }
    return flight;
}

TEST_F(VerifyTaskTest, TrackStoredLoadedAndValidatedAgainstTheTaskOfTheRecords)
{
    // Airspace away from the course, loaded once however often the task is prepared.
    const Semicircles far = TaskRows::Place(60000, 60000).ToSemicircles();
    file.Exec(text::Format("insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) "
                           "values (1, 1, 'FAR', 1, 0, 99999);"
                           "insert into tblAirspaceSeg (assPk, aspPk, assIndex, assType, assRadius, assLat, assLon) "
                           "values (1, 1, 0, 2, 1000, %d, %d)",
                           far.lat, far.lon));

    // The download: take-off at 11:30, at the start from 12:05, 10 m/s round the course.
    TempDir tracks;
    Flight downloaded = Fly({{0, 0, 1800},
                             {0, 200, 3900},
                             {20000, 0, 5900},
                             {20000, 20000, 7900},
                             {0, 20000, 9900},
                             {0, 15000, 10400},
                             {0, 15000, 10600}});
    const std::string source = (tracks.Path() / "download.igc").string();
    ASSERT_TRUE(IGCFile(source, downloaded).WriteIgcFile(IGCFile::WriteMode::Replace));
    IGCFile instrument(source);
    ASSERT_TRUE(instrument.Load());

    CDBTask record(file.db.get());
    auto task = Make(7, true, &record);
    ASSERT_NE(task, nullptr);
    // Fixes are placed on the grid current when they are read: the task's.
    const GridScope grid(task->grid());

    CompetitionFolder folder;
    folder.SetFromDatabasePath(file.Path().string());
    TrackStore store(folder, "4.3");
    const TrackOwner owner = record.MakeTrackOwner(TrackOwner::Pilot{12, "J. Doe", "Jane Doe", "Maker Wing"});
    EXPECT_EQ(owner.defaultZone, 32);
    std::string error;
    ASSERT_TRUE(store.SaveTrack(owner, instrument, error));
    auto loaded = store.LoadTrackFile(owner, error);
    ASSERT_NE(loaded, nullptr) << error;
    std::unique_ptr<Flight> flight = loaded->TakeFlight();
    ASSERT_EQ(flight->GetCount(), downloaded.GetCount());
    EXPECT_EQ(flight->GetHead()->GetTime().Format("%H:%M:%S"), "11:30:00");

    record.PrepareVerify(task.get(), flight.get(), true);
    record.PrepareVerify(task.get(), flight.get(), true);
    EXPECT_EQ(task->m_Airspace->GetCount(), 1);
    EXPECT_EQ(flight->m_LeadExponent, 1.5);
    EXPECT_EQ(flight->m_StopGlide, 4.0);
    EXPECT_TRUE(task->m_EdgeQuirk);
    EXPECT_TRUE(task->Validate(*flight));

    // By hand: 0 + 20 + 20 + 20 + 4 km through the centres; a race's start time is the gate,
    // the start open (12:00 UTC); the ES cylinder (2 km) is entered 1800 s into the 10 m/s leg
    // from TP2 (13:41:40 UTC). The flight's times are the event's local times (UTC + 2 h).
    EXPECT_TRUE(flight->m_ReachedGoal);
    EXPECT_FALSE(flight->m_Infringed);
    EXPECT_NEAR(flight->m_Distance, 64000.0, 2.0);
    EXPECT_NEAR((flight->m_SSTime - COleDateTime(2016, 7, 3, 14, 0, 0)).GetTotalSeconds(), 0.0, 0.01);
    EXPECT_NEAR((flight->m_ESTime - COleDateTime(2016, 7, 3, 15, 41, 40)).GetTotalSeconds(), 0.0, 0.01);
    EXPECT_EQ((task->m_StartOpen - COleDateTime(2016, 7, 3, 12, 0, 0)).GetTotalSeconds(), 0.0);

    // The stored distances are the optimised ones; every row holds its route touch point.
    EXPECT_EQ(file.Number("select tasDistance from tblTask where tasPk=7"), std::lround(task->GetGoalDistance(true)));
    EXPECT_EQ(file.Number("select tasSSDistance from tblTask where tasPk=7"), std::lround(task->GetESDistance(true)));
    EXPECT_EQ(file.Number("select count(*) from tblTaskTurnpoint where tasPk=7 and ttpRouteLat<>0"), 6);
    EXPECT_EQ(file.Number("select ttpRouteDist from tblTaskTurnpoint where ttpPk=705"),
              std::lround(task->GetGoalDistance(true)));

    // The validated flight becomes pilot 12's result row.
    file.Exec("insert into tblPilot (pilPk, pilCompId, gliPk) values (1, 12, 0);"
              "insert into tblResult (resPk, pilPk, tasPk) values (5, 1, 7)");
    CDBResult result(file.db.get());
    result.OpenOne(5);
    CDBTaskLink link(record);
    FlightUpdate update;
    update.pilotName = "0012. Jane Doe";
    ASSERT_TRUE(result.UpdateFromFlight(link, *task, *flight, update)) << update.report;
    CDBResult row(file.db.get());
    row.OpenOne(5);
    EXPECT_EQ(file.Number("select resRealType from tblResult where resPk=5"), kGOAL);
    EXPECT_NEAR(file.Number("select resDistance from tblResult where resPk=5"), 64000, 2);
    EXPECT_EQ(file.Number("select resReached from tblResult where resPk=5"), 6);
    EXPECT_EQ(row.GetSSTime(), COleDateTime(2016, 7, 3, 14, 0, 0));
    EXPECT_EQ(row.GetESTime(), COleDateTime(2016, 7, 3, 15, 41, 40));
}

TEST_F(VerifyTaskTest, IncompleteAndHeadedTasksGiveNone)
{
    static constexpr Wp kNoGoal[] = {{"LAU", 0, 0, 1, 1, 400}, {"SSS", 0, 0, 2, 2, 5000}, {"ESS", 0, 2e4, 4, 1, 400}};
    static constexpr Wp kLaunchOnly[] = {{"LAU", 0, 0, 1, 1, 400}};
    AddTask(8, 1, Task::kRace, kNoGoal);
    AddTask(9, 1, Task::kOpen, kLaunchOnly);
    file.Exec("update tblTask set tasTaskType=4 where tasPk=7");
    EXPECT_EQ(Make(7, true), nullptr);
    EXPECT_EQ(file.Number("select tasDistance from tblTask where tasPk=7"), 0);
    EXPECT_EQ(Make(8, true), nullptr);
    const auto open = Make(9, true);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetCount(), 1);
}

TEST_F(VerifyTaskTest, EsThatIsGoalGivesTwoPointsAndStartTypesSwap)
{
    static constexpr Wp kEsGoal[] = {{"LAU", 0, 0, 1, 1, 400},
                                     {"SSS", 0, 0, 2, 2, 5000},
                                     {"TP1", 2e4, 0, 0, 1, 1000},
                                     {"ESG", 2e4, 2e4, 12, 1, 1000}};
    AddTask(8, 1, Task::kRace, kEsGoal);
    const auto task = Make(8, false);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->GetCount(), 5);
    const CtrlPoint* start = task->GetFirst()->GetNext();
    EXPECT_TRUE(start->IsStart());
    const CtrlPoint* es = task->GetLast()->GetPrev();
    EXPECT_TRUE(es->IsES());
    EXPECT_TRUE(task->GetLast()->IsGoal());
    EXPECT_EQ(es->m_Key, 803);
    EXPECT_EQ(task->GetLast()->m_Key, 803);
}

TEST_F(VerifyTaskTest, FinishedEventKeepsStoredDistancesAndWrittenRows)
{
    file.Exec("update tblEvent set evtFinished=1;"
              "update tblTask set tasDistance=1234 where tasPk=7;"
              "update tblTaskTurnpoint set ttpRouteLat=5, ttpRouteLon=5, ttpRouteDist=77 where ttpPk=702");
    ASSERT_NE(Make(7, true), nullptr);
    EXPECT_EQ(file.Number("select tasDistance from tblTask where tasPk=7"), 1234);
    EXPECT_EQ(file.Number("select ttpRouteDist from tblTaskTurnpoint where ttpPk=702"), 77);
    EXPECT_NE(file.Number("select ttpRouteLat from tblTaskTurnpoint where ttpPk=703"), 0);
}

TEST_F(VerifyTaskTest, EveryOtherPilotsDistanceReachesTheFlight)
{
    std::string rows;
    for (int i = 1; i <= 250; ++i)
        rows += text::Format("insert into tblResult (resPk, tasPk, resDistSS) values (%d, 7, %d);", i, 251 - i);
    rows += "insert into tblResult (resPk, tasPk, resDistSS) values (300, 7, 0)";
    file.Exec(rows);
    CDBTask record(file.db.get());
    record.OpenOne(7);
    Flight flight;
    record.PrepareVerify(nullptr, &flight, false);
    ASSERT_EQ(flight.GetLeadOutSteps().size(), 250u);
    EXPECT_EQ(flight.GetLeadOutSteps().front(), 1);
    EXPECT_EQ(flight.GetLeadOutSteps().back(), 250);
    EXPECT_EQ(flight.m_LeadOutCursor, 250);
}

// The result update prepares through the task record: the parameter set falls back to the
// event's, and the task and flight get the event's settings.
TEST_F(VerifyTaskTest, ResultLinkPreparesAsTheTaskRecord)
{
    file.Exec("update tblParams set gapMinDist=6000 where gapPk=1;"
              "update tblTask set gapPk=9 where tasPk=7;"
              "update tblEvent set evtFinished=1");
    CDBTask record(file.db.get());
    record.OpenOne(7);
    const auto task = record.MakeVerifyTask(false);
    ASSERT_NE(task, nullptr);
    Flight flight;
    CDBTaskLink link(record);
    link.PrepareVerify(*task, flight, true);
    EXPECT_EQ(link.GetMinDistance(), 6000);
    EXPECT_TRUE(link.FreezesResults());
    EXPECT_EQ(task->m_LocalOffset.GetTotalMinutes(), 120.0);
    EXPECT_TRUE(task->m_EdgeQuirk);
    EXPECT_EQ(flight.m_LocalOffset.GetTotalMinutes(), 120.0);
    EXPECT_EQ(flight.m_AltSelector, AltitudeSource::kGps);
    EXPECT_DOUBLE_EQ(flight.m_LeadExponent, 1.5);
    EXPECT_DOUBLE_EQ(flight.m_StopGlide, 4.0);
    EXPECT_DOUBLE_EQ(flight.m_BestGoalRemain, task->GetGoalDistance(false));
    EXPECT_EQ(GetLocalTimeOffset().GetTotalSeconds(), 0.0);
}

// Two tasks of events with different offsets, far apart, prepared on two threads at once,
// each on its own connection: each task keeps its own grid and offset, and neither thread's
// offset changes.
TEST_F(VerifyTaskTest, TasksPreparedOnTwoThreadsKeepTheirOwnGridAndOffset)
{
    file.Exec("insert into tblEvent (evtPk, gapPk, evtLocTime) values (2, 1, -300)");
    AddTask(8, 2, Task::kRace, kRace, 400000.0);
    const double origin7 = LatLong(TaskRows::Place(0, 0)).Lon();
    const double origin8 = LatLong(TaskRows::Place(400000, 0)).Lon();

    auto run = [&](int taskKey, double minutes, double longitude, bool& ok) {
        SqliteDatabase connection(file.Path());
        ok = true;
        for (int round = 0; round < 10 && ok; ++round) {
            CDBTask record(&connection);
            record.OpenOne(taskKey);
            record.PrepareVerify(nullptr, nullptr, true);
            const auto task = record.MakeVerifyTask(false);
            Flight flight;
            record.PrepareVerify(task.get(), &flight, true);
            ok = task != nullptr && std::abs(task->m_LocalOffset.GetTotalMinutes() - minutes) < 1e-6 &&
                 std::abs(flight.m_LocalOffset.GetTotalMinutes() - minutes) < 1e-6 &&
                 GetLocalTimeOffset().GetTotalSeconds() == 0.0 &&
                 std::abs(task->grid()->CentralMeridian() - longitude) < 1e-7;
        }
    };
    bool ok7 = false, ok8 = false;
    std::thread a(run, 7, 120.0, origin7, std::ref(ok7));
    std::thread b(run, 8, -300.0, origin8, std::ref(ok8));
    a.join();
    b.join();
    EXPECT_TRUE(ok7);
    EXPECT_TRUE(ok8);
}

}  // namespace

namespace {

std::string StampOf(Database& db, int taskKey)
{
    CDBTask task(&db);
    task.OpenOne(taskKey);
    return task.DefinitionStamp();
}

// The stamp changes with every value a verification reads, and with nothing else: not with
// the times the mask leaves out, names, keys, or the task saved again as it stands.
TEST_F(VerifyTaskTest, TheDefinitionStampFollowsWhatVerificationReads)
{
    const std::string stamp = StampOf(*file.db, 7);
    struct Case {
        const char* what;
        const char* sql;
        bool changes;
    } cases[] = {
        {"radius", "update tblTaskTurnpoint set ttpRadius=900 where ttpPk=702", true},
        {"waypoint moved", "update tblTurnpoint set trnLatitude=trnLatitude+5000 where trnPk=703", true},
        {"zone type", "update tblTaskTurnpoint set ttpType=3 where ttpPk=703", true},
        {"turnpoint role", "update tblTaskTurnpoint set ttpFlags=0 where ttpPk=704", true},
        {"task type", "update tblTask set tasTaskType=2", true},
        {"window open", "update tblTask set tasWOpen=tasWOpen+1.0/24", true},
        {"last start in use", "update tblTask set tasTimes=2, tasSSLast=tasSSOpen+1.0/24", true},
        {"stopped", "update tblTask set tasTimes=16, tasStopped=tasLandBy-1.0/24", true},
        {"ceiling", "update tblTask set tasCeiling=3000", true},
        {"start schedule", "update tblTask set tasSSClock='@0 +15*'", true},
        {"tolerance", "update tblCompetition set comAbsAcc=5", true},
        {"earth model", "update tblCompetition set comEllipsoid=2", true},
        {"event offset", "update tblEvent set evtLocTime=60", true},
        {"perimeter distances", "update tblEvent set evtPerimDist=1", true},
        {"intake limit", "update tblEvent set evtFltHSpeed=100", true},
        {"minimum distance", "update tblParams set gapMinDist=5000", true},
        {"airspace",
         "insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) "
         "values (1, 1, 'CTR', 9, 0, 2000)",
         true},
        {"first start, which verification does not read", "update tblTask set tasTimes=1, tasSSFirst=tasSSOpen+0.01",
         false},
        {"start close out of the mask", "update tblTask set tasSSClose=tasSSOpen+0.01", false},
        {"stop time of a task not stopped", "update tblTask set tasStopped=tasSSOpen", false},
        {"names", "update tblTask set tasName='Other', tasLiveId='x'; update tblTurnpoint set trnName='X'", false},
        {"parameter set copied under another key",
         "insert into tblParams (gapPk, gapEarlyLO, gapStopGlide, gapQuirks, gapESOnly) values (9, 50, 4, 8, 100);"
         "update tblTask set gapPk=9",
         false},
        {"airspace of another event", "insert into tblAirspace (aspPk, evtPk, aspName) values (2, 5, 'CTR')", false},
        {"time points lost at ES, a scoring setting", "update tblParams set gapESOnly=50", false},
    };
    for (const Case& c : cases) {
        Transaction undo(*file.db);
        file.Exec(c.sql);
        EXPECT_EQ(StampOf(*file.db, 7) != stamp, c.changes) << c.what;
    }

    // The task saved again through its record, and a copy of it under other keys.
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.Edit();
    task.Update();
    task.Close();
    EXPECT_EQ(StampOf(*file.db, 7), stamp);
    AddTask(8, 1, Task::kRace, kRace);
    EXPECT_EQ(StampOf(*file.db, 8), stamp);

    // An airspace's shape counts, to the last column of its segments; its name does not.
    file.Exec("insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) "
              "values (1, 1, 'CTR', 9, 0, 2000);"
              "insert into tblAirspaceSeg (assPk, aspPk, assIndex, assType, assRadius, assLat, assLon, assLat1, "
              "assLon1, assLat2, assLon2, assAngle1, assAngle2, assClockwise) "
              "values (1, 1, 0, 3, 5000, 100, 200, 300, 400, 500, 600, 10, 20, 0)");
    const std::string withAirspace = StampOf(*file.db, 7);
    file.Exec("update tblAirspace set aspName='CTR Renamed'");
    EXPECT_EQ(StampOf(*file.db, 7), withAirspace);
    const struct {
        const char* table;
        const char* column;
    } shapeValues[] = {{"tblAirspace", "aspType"},        {"tblAirspace", "aspUpper"},
                       {"tblAirspaceSeg", "assType"},     {"tblAirspaceSeg", "assLat"},
                       {"tblAirspaceSeg", "assLon2"},     {"tblAirspaceSeg", "assAngle2"},
                       {"tblAirspaceSeg", "assClockwise"}};
    for (const auto& value : shapeValues) {
        Transaction undo(*file.db);
        file.Exec(text::Format("update %s set %s=%s+1", value.table, value.column, value.column));
        EXPECT_NE(StampOf(*file.db, 7), withAirspace) << value.column;
    }
}

// Results verified against the task carry its stamp: once the task changes they no longer
// belong to it until they are verified again. A result never verified here carries none, and
// a finished event's results stand as they are.
TEST_F(VerifyTaskTest, ResultsVerifiedAgainstAnEarlierFormOfTheTaskAreChanged)
{
    file.Exec("insert into tblPilot (pilPk, pilCompId) values (1, 11), (2, 12);"
              "insert into tblResult (resPk, pilPk, tasPk) values (1, 1, 7), (2, 2, 7)");
    EXPECT_EQ(Check(7), CDBTask::Verified::NoDistance);

    CDBTask record(file.db.get());
    std::unique_ptr<Task> task = Make(7, true, &record);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->m_DefinitionStamp, StampOf(*file.db, 7));
    Flight flight = Fly({{0, 0, 0}, {0, 200, 3600}, {15000, 0, 5400}});
    CDBTaskLink link(record);
    CDBResult result(file.db.get());
    result.OpenOne(1);
    FlightUpdate update;
    result.UpdateFromFlight(link, *task, flight, update);
    result.Close();
    ASSERT_GT(file.Number("select resRealType from tblResult where resPk=1"), kMIN);
    // Pilot 2's landed-out result was set by hand: it has no stamp and does not count.
    file.Exec("update tblResult set resRealType=4, resDistance=3000 where resPk=2");
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);

    file.Exec("update tblTaskTurnpoint set ttpRadius=900 where ttpPk=702");
    EXPECT_EQ(Check(7), CDBTask::Verified::Changed);
    EXPECT_EQ(ResultsGate::Event(*file.db, 1).Refusal(), ResultsGate::Refusal({"Task Day"}));
    EXPECT_TRUE(ResultsGate::Event(*file.db, 2).passed);
    EXPECT_EQ(ResultsGate::Competition(*file.db).Refusal(), ResultsGate::Refusal({"Task Day"}));
    file.Exec("update tblEvent set evtFinished=1");
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);
    file.Exec("update tblEvent set evtFinished=0");

    CDBTask changed(file.db.get());
    changed.OpenOne(7);
    changed.StampVerifiedResults();
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);
}

// The results no verification stamped (imported without a track, or whose track Reverify did
// not find) were taken under the task's own stamp, from its last Reverify or import: a change
// since refuses them too. An average result's points are not its flight's: it never counts.
TEST_F(VerifyTaskTest, ResultsWithoutAStampBelongToTheTasksStamp)
{
    file.Exec("insert into tblPilot (pilPk, pilCompId) values (1, 11), (2, 12);"
              "insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance) values (1, 1, 7, 4, 3000);"
              "update tblTask set tasDistance=60000 where tasPk=7");
    CDBTask task(file.db.get());
    task.OpenOne(7);
    const std::string before = task.DefinitionStamp();
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);  // no stamp anywhere: nothing to tell
    task.StampResultsTaken(before);
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);

    file.Exec("update tblTaskTurnpoint set ttpRadius=900 where ttpPk=702");
    EXPECT_EQ(Check(7), CDBTask::Verified::Changed);
    task.StampResultsTaken(task.DefinitionStamp());
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);

    // A result verified under the earlier form, then made average.
    file.Exec(text::Format("insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance, resVerified) "
                           "values (2, 2, 7, 4, 5000, '%s')",
                           before));
    EXPECT_EQ(Check(7), CDBTask::Verified::Changed);
    file.Exec(text::Format("update tblResult set resFlags=%d where resPk=2", ResultFlag::kAverage));
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);
}

// A file made before results carried stamps: when the open adds the column, the results of a
// task verified then (it has its distance) are stamped as the task stands, and a later change
// of the task shows; a task never verified stamps no result, but every task is stamped itself.
TEST_F(VerifyTaskTest, AnOlderFilesVerifiedResultsAreStampedAsTheColumnIsAdded)
{
    AddTask(8, 1, Task::kRace, kRace);
    file.Exec("alter table tblResult drop column resVerified;"
              "alter table tblTask drop column tasVerified;"
              "insert into tblPilot (pilPk, pilCompId) values (1, 11);"
              "insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance) values "
              "(1, 1, 7, 4, 3000), (2, 1, 8, 4, 3000);"
              "update tblTask set tasDistance=60000 where tasPk=7");
    ScoringRepairs repairs;
    CreateMissingColumns(*file.db,
                         [&](const std::vector<std::string>& added) { repairs.FillNewColumns(*file.db, added); });
    EXPECT_EQ(file.Text("select resVerified from tblResult where resPk=1"), StampOf(*file.db, 7));
    EXPECT_EQ(file.Number("select count(*) from tblResult where resPk=2 and resVerified is null"), 1);

    CDBTask task(file.db.get());
    task.OpenOne(7);
    EXPECT_EQ(task.CheckVerified(), CDBTask::Verified::Yes);
    file.Exec("update tblTaskTurnpoint set ttpRadius=900 where ttpPk=702");
    EXPECT_EQ(task.CheckVerified(), CDBTask::Verified::Changed);

    // Task 8's result has no stamp of its own: the task's, given as the column was added, tells
    // once the task has its distance.
    file.Exec("update tblTask set tasDistance=60000 where tasPk=8");
    EXPECT_EQ(Check(8), CDBTask::Verified::Yes);
    file.Exec("update tblTaskTurnpoint set ttpRadius=900 where ttpPk=802");
    EXPECT_EQ(Check(8), CDBTask::Verified::Changed);
}

// With its results verified, each input verification is handed, changed alone, leaves them
// verified against an earlier form of the task; names and keys do not. Every member of the
// settings, of the task's fields and of a turnpoint row that verification receives has its case
// here, so one added to them has to bring one.
TEST_F(VerifyTaskTest, EveryInputOfVerificationChangedAloneChangesTheTask)
{
    file.Exec("insert into tblPilot (pilPk, pilCompId) values (1, 11);"
              "insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance) values (1, 1, 7, 4, 3000);"
              "update tblTask set tasDistance=60000 where tasPk=7");
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.StampVerifiedResults();
    ASSERT_EQ(Check(7), CDBTask::Verified::Yes);

    struct Case {
        const char* input;  // a member of the settings, task.<field>, turnpoint.<member>, or the airspace
        const char* sql;
    };
    const Case changes[] = {
        {"absoluteAccuracy", "update tblCompetition set comAbsAcc=5"},
        {"relativeAccuracy", "update tblCompetition set comRelAcc=5"},
        {"correlation", "update tblCompetition set comCorrel=5"},
        {"degradation", "update tblCompetition set comDegrad=5"},
        {"waypointDecimals", "update tblCompetition set comWptAcc=4"},
        {"newStopRule", "update tblCompetition set comFormula=case when comFormula>10 then 1 else 11 end"},
        {"earthModel", "update tblCompetition set comEllipsoid=2"},
        {"localMinutes", "update tblEvent set evtLocTime=60"},
        {"perimeterDistances", "update tblEvent set evtPerimDist=1-evtPerimDist"},
        {"bestPosition", "update tblEvent set evtBestPos=1-evtBestPos"},
        {"declaredLanding", "update tblEvent set evtLandDecl=1-evtLandDecl"},
        {"altitudeSource", "update tblEvent set evtAltType=0"},
        {"defaultZone", "update tblEvent set evtDefZone=33"},
        {"maxJumpKm", "update tblEvent set evtFltAbsDist=evtFltAbsDist+1"},
        {"maxSpeedKmh", "update tblEvent set evtFltHSpeed=evtFltHSpeed+1"},
        {"maxClimb", "update tblEvent set evtFltVSpeed=evtFltVSpeed+1"},
        {"liveGlide", "update tblEvent set evtLiveGlide=evtLiveGlide+1"},
        {"liveSpeed", "update tblEvent set evtLiveSpeed=evtLiveSpeed+1"},
        {"liveMaxGap", "update tblEvent set evtLiveMaxGap=evtLiveMaxGap+55"},
        {"minimumDistance", "update tblParams set gapMinDist=5000"},
        {"fixedLeadOut", "update tblParams set gapQuirks=0"},
        {"earlyLeadOut", "update tblParams set gapEarlyLO=60"},
        {"stopGlide", "update tblParams set gapStopGlide=5"},
        {"task.taskType", "update tblTask set tasTaskType=2"},
        {"task.date", "update tblTask set tasDate=tasDate+1"},
        {"task.windowOpen", "update tblTask set tasWOpen=tasWOpen+1.0/24"},
        {"task.windowClose", "update tblTask set tasWClose=tasWClose+1.0/24"},
        {"task.startOpen", "update tblTask set tasSSOpen=tasSSOpen+1.0/24"},
        {"task.lastStart", "update tblTask set tasTimes=2, tasSSLast=tasSSOpen+1.0/24"},
        {"task.startClose", "update tblTask set tasTimes=4, tasSSClose=tasSSOpen+1.0/24"},
        {"task.esClose", "update tblTask set tasTimes=8, tasESClose=tasLandBy-1.0/24"},
        {"task.landBy", "update tblTask set tasLandBy=tasLandBy-1.0/24"},
        {"task.stopped", "update tblTask set tasTimes=16, tasStopped=tasLandBy-1.0/24"},
        {"task.startClock", "update tblTask set tasSSClock='@0 +15*'"},
        {"task.ceiling", "update tblTask set tasCeiling=3000"},
        {"turnpoint.position", "update tblTurnpoint set trnLatitude=trnLatitude+5000 where trnPk=703"},
        {"turnpoint.altitude", "update tblTurnpoint set trnAltitude=900 where trnPk=703"},
        {"turnpoint.realPosition", "update tblTaskTurnpoint set ttpRealLat=1000, ttpRealLon=2000 where ttpPk=705"},
        {"turnpoint.radius", "update tblTaskTurnpoint set ttpRadius=900 where ttpPk=702"},
        {"turnpoint.type", "update tblTaskTurnpoint set ttpType=3 where ttpPk=703"},
        {"turnpoint.takeOff", "update tblTaskTurnpoint set ttpFlags=0 where ttpPk=700"},
        {"turnpoint.start", "update tblTaskTurnpoint set ttpFlags=0 where ttpPk=701"},
        {"turnpoint.es", "update tblTaskTurnpoint set ttpFlags=0 where ttpPk=704"},
        {"turnpoint.goal", "update tblTaskTurnpoint set ttpFlags=0 where ttpPk=705"},
        {"turnpoint.slope", "update tblTaskTurnpoint set ttpSlope=25 where ttpPk=704"},
        {"turnpoint order", "update tblTaskTurnpoint set ttpOrder=ttpOrder+100 where ttpPk in (702, 703);"
                            "update tblTaskTurnpoint set ttpOrder=105-ttpOrder where ttpPk in (702, 703)"},
        {"airspace", "insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) values (1, 1, "
                     "'CTR', 9, 0, 2000)"},
    };
    for (const Case& c : changes) {
        Transaction undo(*file.db);
        file.Exec(c.sql);
        EXPECT_EQ(Check(7), CDBTask::Verified::Changed) << c.input;
    }
    const auto everyMemberHasACase = [&changes](std::string_view prefix, auto type,
                                                std::initializer_list<std::string_view> labels) {
        using Struct = typename decltype(type)::type;
        boost::hana::for_each(boost::hana::accessors<Struct>(), [&](const auto& accessor) {
            const std::string_view name = boost::hana::to<const char*>(boost::hana::first(accessor));
            if (std::ranges::find(labels, name) != labels.end())
                return;
            const std::string member = std::string(prefix) + std::string(name);
            EXPECT_TRUE(std::ranges::any_of(changes, [&member](const Case& c) { return member == c.input; }))
                << member << " has no case";
        });
    };
    everyMemberHasACase("", boost::hana::type_c<VerifySettings>, {});
    everyMemberHasACase("task.", boost::hana::type_c<VerifyTaskFields>, {});
    // A row's key and names label its point: the renames below.
    everyMemberHasACase("turnpoint.", boost::hana::type_c<TaskRow>, {"key", "name", "description"});

    const Case renames[] = {
        {"task", "update tblTask set tasName='Other', tasLiveId='x'"},
        {"waypoint", "update tblTurnpoint set trnName='X', trnComment='Y'"},
        {"turnpoint keys", "update tblTaskTurnpoint set ttpPk=ttpPk+1000 where tasPk=7"},
        {"event", "update tblEvent set evtSponsor='Other'"},
        {"parameter set copied under another key",
         "insert into tblParams (gapPk, gapEarlyLO, gapStopGlide, gapQuirks, gapESOnly) values (9, 50, 4, 8, 100);"
         "update tblTask set gapPk=9"},
    };
    for (const Case& c : renames) {
        Transaction undo(*file.db);
        file.Exec(c.sql);
        EXPECT_EQ(Check(7), CDBTask::Verified::Yes) << c.input;
    }
}

// The stamp of task 7 as it was computed before the stamp was made from the settings, with the
// event's live-tracking gap at 5 minutes.
constexpr const char* kEarlierStamp7 = "ca39716400b8c89b50e7eb712877536ba0daced21cb871f293c3352846b026c4";

// Task 7 with every part of its definition set: the optional times and a stop, a start
// schedule, a ceiling, a goal's own place, an ES slope, a waypoint's altitude and an airspace
// of two segments.
void DefineInFull(CompetitionFile& file)
{
    file.Exec("update tblEvent set evtLiveMaxGap=7, evtPerimDist=1, evtFltHSpeed=90;"
              "update tblTask set tasTimes=30, tasSSLast=tasSSOpen+0.5/24, tasSSClose=tasSSOpen+1.0/24, "
              "tasESClose=tasLandBy-1.0/24, tasStopped=tasLandBy-2.0/24, tasSSClock='@0 +15*', tasCeiling=3000 "
              "where tasPk=7;"
              "update tblTaskTurnpoint set ttpRealLat=ttpPk*1000, ttpRealLon=ttpPk*2000 where ttpPk=705;"
              "update tblTaskTurnpoint set ttpSlope=25 where ttpPk=704;"
              "update tblTurnpoint set trnAltitude=1200 where trnPk=703;"
              "insert into tblAirspace (aspPk, evtPk, aspName, aspType, aspLower, aspUpper) "
              "values (1, 1, 'CTR', 9, 0, 2000);"
              "insert into tblAirspaceSeg (assPk, aspPk, assIndex, assType, assRadius, assLat, assLon, assLat1, "
              "assLon1, assLat2, assLon2, assAngle1, assAngle2, assClockwise) "
              "values (1, 1, 0, 3, 5000, 100, 200, 300, 400, 500, 600, 10, 20, 0), "
              "(2, 1, 1, 1, 0, 700, 800, 0, 0, 0, 0, 0, 0, 1)");
}

// Stamps stored in files are compared byte for byte: the stamp of a task defined in full stays
// as it was first written, and the earlier computation's stamp of it is still converted.
constexpr const char* kStampInFull7 = "0a052a5e0f682cbacfc654c79bba528ed7b6133a54ef1490d04831a96fa87b49";
constexpr const char* kEarlierStampInFull7 = "17d098f0a234fe8fb4ba55ab95b8a4fc262dc2c2e172b94fba78c5738453e5ee";

TEST_F(VerifyTaskTest, StoredStampsOfATaskDefinedInFullKeepTheirBytes)
{
    DefineInFull(file);
    EXPECT_EQ(StampOf(*file.db, 7), kStampInFull7);
    file.Exec(text::Format("update tblTask set tasDistance=60000, tasVerified='%s' where tasPk=7;"
                           "insert into tblPilot (pilPk, pilCompId) values (1, 11), (2, 12);"
                           "insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance, resVerified) "
                           "values (1, 1, 7, 4, 3000, '%s'), (2, 2, 7, 4, 3000, '%s')",
                           kEarlierStampInFull7, kEarlierStampInFull7, kStampInFull7));
    CDBTask::RestampEarlierForm(*file.db);
    EXPECT_EQ(file.Text("select group_concat(resVerified) from tblResult where resPk in (1, 2)"),
              text::Format("%s,%s", kStampInFull7, kStampInFull7));
    EXPECT_EQ(file.Text("select tasVerified from tblTask where tasPk=7"), kStampInFull7);
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);
}

// A file stamped before: its stamps of the task as it stands stay verified once the file is
// opened, and a change since, of a setting the earlier stamp left out too, is told; a stamp of
// another form of the task stays changed.
TEST_F(VerifyTaskTest, StampsOfTheEarlierComputationStayVerifiedUntilTheTaskChanges)
{
    file.Exec(text::Format("update tblEvent set evtLiveMaxGap=5;"
                           "update tblTask set tasDistance=60000, tasVerified='%s' where tasPk=7;"
                           "insert into tblPilot (pilPk, pilCompId) values (1, 11), (2, 12), (3, 13);"
                           "insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance, resVerified) "
                           "values (1, 1, 7, 4, 3000, '%s'), (2, 2, 7, 4, 3000, null)",
                           kEarlierStamp7, kEarlierStamp7));
    CDBTask::RestampEarlierForm(*file.db);
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);
    EXPECT_EQ(file.Text("select resVerified from tblResult where resPk=1"), StampOf(*file.db, 7));
    EXPECT_EQ(file.Text("select tasVerified from tblTask where tasPk=7"), StampOf(*file.db, 7));

    // The live-tracking gap, which the earlier stamp left out.
    file.Exec("update tblEvent set evtLiveMaxGap=60");
    EXPECT_EQ(Check(7), CDBTask::Verified::Changed);
    file.Exec("update tblEvent set evtLiveMaxGap=5");
    EXPECT_EQ(Check(7), CDBTask::Verified::Yes);

    // A result stamped under another form of the task is not taken for this one.
    const std::string other(64, 'a');
    file.Exec(text::Format("insert into tblResult (resPk, pilPk, tasPk, resRealType, resDistance, resVerified) "
                           "values (3, 3, 7, 4, 3000, '%s')",
                           other));
    CDBTask::RestampEarlierForm(*file.db);
    EXPECT_EQ(file.Text("select resVerified from tblResult where resPk=3"), other);
    EXPECT_EQ(Check(7), CDBTask::Verified::Changed);
}
}  // namespace
