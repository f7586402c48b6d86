/*
 * Checks result rows through their life: created at registration, ranked, filled from a validated
 * flight, reset to a waiting tracker and deleted with their dependents. A result has a real state
 * and a live state that share one row and one flags field, so many checks make sure that writing
 * one leaves the other alone. UpdateFromFlight has the task link validate the flight, derives the
 * type from what that found, writes the row and marks the task's scoring for recomputing if
 * something that scores has changed. Here the link is replaced, so each test sets the flight's
 * values itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "aerotally/records/pilots/CDBPilot.h"
#include "aerotally/records/points/PointsRounding.h"
#include "aerotally/records/results/CDBResult.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskLink.h"
#include "platform/Mutex.h"
#include "support/CompetitionFile.h"
#include "support/TaskRows.h"
#include "verify/Flight.h"

namespace {

// Event 1 with tasks 11 and 12; pilots 1 (two instruments in the event, tracker 77) and 2.
class ResultTest : public ::testing::Test {
protected:
    ResultTest()
    {
        // Instrument 4 is registered for event 2, so it must not add a row for event 1. The
        // scoring row starts with tscCompute 0, so a mark found later was set by the code being
        // tested.
        file.Exec("insert into tblEvent (evtPk) values (1), (2);"
                  "insert into tblTask (tasPk, evtPk) values (11, 1), (12, 1), (21, 2);"
                  "insert into tblPilot (pilPk, pilCompId, gliPk, harPk, oriPk, pilTracker, pilFirstName, pilLastName)"
                  "  values (1, 12, 0, 0, 40, 77, 'Anna', 'Berg'), (2, 7, 0, 0, 40, 0, 'Bo', 'Lind');"
                  "insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 1), (2, 1, 1), (3, 1, 2), (4, 2, 2);"
                  "insert into tblTaskScoring (tscPk, tasPk, scrPk, tscCompute) values (1011, 11, 1, 0);");
    }
    // A result row of task 11 for pilot 1, open on it.
    CDBResult& Row(int flags = 0, int realType = kNYP)
    {
        file.Exec(text::Format("insert into tblResult (resPk, pilPk, tasPk, resFlags, resRealType, resLeadOut)"
                               " values (5, 1, 11, %d, %d, -1)",
                               flags, realType));
        // The record stays open on the row, ready for the update or reset that follows.
        result.OpenOne(5);
        return result;
    }

    TestServices services;
    CompetitionFile file;
    CDBResult result{file.db.get()};
};

// Ranking works on the object's own fields and needs no database, hence the null. Equal scores
// share a place and the next one counts those before it: 500, 400, 400, 300 give 1, 2, 2, 4.
TEST(Rankable, EqualScoresSharePlacesAndTeamsRankOnce)
{
    CDBResult rows(nullptr);
    rows.ResetRank();
    std::vector<int> places;
    for (int score : {500, 400, 400, 300}) {
        rows.Rank(score);
        places.push_back(rows.GetRank());
    }
    EXPECT_EQ(places, (std::vector<int>{1, 2, 2, 4}));

    rows.ResetRank();
    EXPECT_TRUE(rows.RankNew(900, 3));
    // The second argument is the team. Team 3 already has its place from the 900, so its next
    // score is turned down and team 4 becomes second.
    EXPECT_FALSE(rows.RankNew(800, 3));
    EXPECT_TRUE(rows.RankNew(800, 4));
    EXPECT_EQ(rows.GetRank(), 2);
}

TEST(ResultBase, TypesPredicatesAndSpeed)
{
    CDBResult row(nullptr);
    // The three questions build on each other: whoever is in goal has reached ES, and whoever has
    // reached ES has flown. The argument false asks for the real state, true for the live one.
    struct Case {
        int type;
        const char* name;
        bool flown, es, goal;
    } cases[] = {{kNYP, "NYP", false, false, false}, {kDNF, "DNF", false, false, false},
                 {kMIN, "MIN", true, false, false},  {kSTPG, "STPG", true, false, false},
                 {kMISS, "MISS", true, true, false}, {kGOAL, "GOAL", true, true, true}};
    for (const auto& c : cases) {
        row.m_resRealType = c.type;
        EXPECT_EQ(row.GetTypeName(), c.name);
        EXPECT_EQ(row.HasFlown(false), c.flown) << c.name;
        EXPECT_EQ(row.ReachedES(false), c.es) << c.name;
        EXPECT_EQ(row.InGoal(false), c.goal) << c.name;
    }
    // The name is always of the real state.
    row.m_resLiveType = kGOAL;
    row.m_resRealType = kNYP;
    EXPECT_EQ(row.GetTypeName(), "NYP");
    EXPECT_TRUE(row.InGoal(true));

    // A result scored with average points is not counted as flown by this test, although its type,
    // a landing out, is.
    row.m_resFlags = ResultFlag::kAverage;
    row.m_resRealType = kLO;
    EXPECT_FALSE(row.HasFlownNotAverage(false));

    CDBObject::SetTimestamp(COleDateTime(2016, 7, 3, 12, 0, 0), row.m_resSSTime);
    CDBObject::SetTimestamp(COleDateTime(2016, 7, 3, 13, 0, 0), row.m_resESTime);
    row.m_resDistSS = 36000;
    // The row is still a landing out, so it has no time over the section even with both timestamps
    // set: the seconds are 1e99 and the speed is 0.
    EXPECT_EQ(row.GetSpeedSeconds(), 1e99);
    EXPECT_EQ(row.GetSpeed(), 0.0);
    row.m_resRealType = kMISS;
    // From 12:00 to 13:00 is 3600 seconds, and 36000 metres in that time make 36 km/h.
    EXPECT_EQ(row.GetSpeedSeconds(), 3600.0);
    EXPECT_DOUBLE_EQ(row.GetSpeed(), 36.0);
    // Equal times give 0 seconds. The speed has to be 0 then and not the outcome of a division by
    // zero.
    row.m_resESTime = row.m_resSSTime;
    EXPECT_EQ(row.GetSpeedSeconds(), 0.0);
    EXPECT_EQ(row.GetSpeed(), 0.0);
}

TEST_F(ResultTest, RegistrationRowsFollowTheLargestKey)
{
    // A new key is the largest one in the table plus the key of the row it is made from. With 40
    // taken, tasks 11 and 12 get 51 and 52, which keeps the keys apart without a counter.
    file.Exec("insert into tblResult (resPk, pilPk, tasPk) values (40, 2, 21)");
    EXPECT_EQ(result.InsertForPilot(1, 1), 2);
    EXPECT_EQ(file.Text("select group_concat(resPk || ':' || tasPk) from tblResult where pilPk=1"), "51:11,52:12");
    // Tracker, glider and nation come from the pilot. The maxima start at -999999, so that no
    // measured value is mistaken for a missing one, and type 0 is NYP.
    EXPECT_EQ(file.Text("select resMessage || ',' || resTracker || ',' || gliPk || ',' || oriPk || ',' || resAltMax"
                        " || ',' || resMaxSink || ',' || resRealType from tblResult where resPk=51"),
              "RETURN TRACKER,77,0,40,-999999,-999999,0");

    // One row per registered pilot, however many instruments he registered.
    file.Exec("delete from tblResult");
    // The table is empty here, so the keys are 0 plus the pilot's key. Pilot 1 has two instruments
    // in the event and still gets one row.
    EXPECT_EQ(result.InsertFromGps(1, 12), 2);
    EXPECT_EQ(file.Text("select group_concat(resPk || ':' || pilPk || ':' || tasPk) from tblResult"), "1:1:12,2:2:12");
}

TEST_F(ResultTest, DependentsTrackersAndLiveTrackingCheck)
{
    file.Exec(
        "insert into tblResult (resPk, pilPk, tasPk, resTracker) values (5, 1, 11, 9), (6, 2, 11, 9), (7, 1, 12, 3);"
        "insert into tblPoints (ptsPk, resPk) values (1, 5), (2, 6);"
        "insert into tblAdjust (adjPk, resPk) values (1, 5);"
        "insert into tblIncident (incPk, resPk) values (1, 5);"
        "insert into tblVersion (verPk, resPk) values (1, 5);"
        "update tblEvent set evtCheckLT=1 where evtPk=1");
    std::string report;
    // Results 5 and 6 of task 11 share tracker 9, which is reported with both names. Tracker 3
    // occurs once in task 12, so nothing is found there.
    EXPECT_TRUE(result.CheckTrackers(report, "  ", 11));
    EXPECT_NE(report.find("- 9 = 0012. Anna Berg = 0007. Bo Lind"), std::string::npos);
    EXPECT_FALSE(result.CheckTrackers(report, "  ", 12));

    result.OpenOne(5);
    EXPECT_TRUE(result.EventChecksLiveTracking());
    EXPECT_EQ(result.GetShortName(), "0012. Anna Berg");
    // The rows that refer to result 5 go with it. The points row left over belongs to result 6.
    result.DeleteRecord(nullptr, false);
    EXPECT_EQ(file.Number("select count(*) from tblPoints"), 1);
    EXPECT_EQ(file.Number("select count(*) from tblAdjust") + file.Number("select count(*) from tblIncident") +
                  file.Number("select count(*) from tblVersion"),
              0);
    // One row remains for this to delete: result 5 is gone already and result 7 belongs to task
    // 12.
    EXPECT_EQ(result.DeleteForTask(11), 1);
}

// The delete prompt and the duplicate-tracker report name a result as its pilot is named.
TEST_F(ResultTest, AResultIsNamedAsItsPilot)
{
    file.Exec("update tblPilot set pilFirstName='Anna_Maria', pilLastName='Berg_Lund' where pilPk=1;"
              "insert into tblResult (resPk, pilPk, tasPk, resTracker) values (5, 1, 11, 9), (6, 2, 11, 9)");
    CDBPilot pilot(file.db.get());
    // Tries no abbreviation, four single bits and, with 5, two bits together. Both records are
    // opened anew each time because the name is made from the fields loaded on opening.
    for (int abbreviation : {0, 1, 2, 4, 8, 5}) {
        SCOPED_TRACE(abbreviation);
        file.Exec(text::Format("update tblPilot set pilAbbrev=%d where pilPk=1", abbreviation));
        pilot.OpenOne(1);
        result.OpenOne(5);
        EXPECT_EQ(result.GetShortName(), pilot.GetShortName());
    }
    file.Exec("update tblPilot set pilAbbrev=0 where pilPk=1");
    result.OpenOne(5);
    EXPECT_EQ(result.GetShortName(), "0012. Anna Maria Berg Lund");
    std::string report;
    result.CheckTrackers(report, "  ", 11);
    EXPECT_NE(report.find("0012. Anna Maria Berg Lund"), std::string::npos) << report;
}

TEST_F(ResultTest, ResetToTrackerKeepsTheRowBits)
{
    // Two rules show in these flags: bits that stand for rows in other tables stay, and so does
    // the mark that the tracker was received, while findings from the old flight go. The manual
    // bit is set for a type given by hand and cleared for NYP, which is the state of waiting.
    struct Case {
        ResultType type;
        int before, after;
    } cases[] = {
        {kNYP, ResultFlag::kAdjusted | ResultFlag::kManualType | ResultFlag::kExcluded,
         ResultFlag::kAdjusted | ResultFlag::kExcluded},
        {kDNF, 0, ResultFlag::kManualType},
        // Adjustment (with its average-points bit), incident and reminder rows stay, so do their bits.
        {kABS,
         ResultFlag::kReminder | ResultFlag::kIncident | ResultFlag::kAverage | ResultFlag::kBadGRecord |
             ResultFlag::kLanded | ResultFlag::kGotTracker,
         ResultFlag::kReminder | ResultFlag::kIncident | ResultFlag::kAverage | ResultFlag::kGotTracker |
             ResultFlag::kManualType},
    };
    for (const auto& c : cases) {
        file.Exec("delete from tblResult");
        Row(c.before, kGOAL);
        // Stores a distance and an empty message first, so that the reset has something to clear
        // and to write.
        result.Edit();
        result.m_resDistance = 5000;
        result.m_resMessage.clear();
        result.Update();
        result.ResetToTracker(c.type);
        EXPECT_EQ(file.Number("select resFlags from tblResult"), c.after) << c.type;
        // The sum equals the type only if the distance of 5000 has been set back to 0.
        EXPECT_EQ(file.Number("select resRealType + resDistance from tblResult"), c.type);
        EXPECT_EQ(file.Text("select ifnull(resMessage, '') from tblResult"), c.type == kNYP ? "RETURN TRACKER" : "");
        result.Close();
    }
}

// The task record's link with the verification step done by the test: the flight's values are
// set as validation would set them.
struct TaskLink : CDBTaskLink {
    explicit TaskLink(CDBTask& task) : CDBTaskLink(task) {}
    std::function<void(Flight&)> validate;
    std::optional<ValidationMode> mode;
    int goalAltitude = -1;
    void Validate(Task&, Flight& flight, TrackPoint*, const Flight::RaceOutput*, int altitude,
                  ValidationMode m) override
    {
        goalAltitude = altitude;
        mode = m;
        // A test may leave the function empty, and calling an empty std::function would throw.
        if (validate)
            validate(flight);
    }
};

// Adds an event with rules, a task with all its turnpoints and a flight with valid times, so that
// a test needs to set just the values it is about.
class FlightUpdateTest : public ResultTest {
protected:
    FlightUpdateTest()
    {
        // Flights of less than 5000 count as minimum distance. The event's local time is 120
        // minutes ahead of the times in the flight.
        file.Exec("insert into tblParams (gapPk, gapMinDist) values (3, 5000);"
                  "update tblEvent set gapPk=3, evtLocTime=120 where evtPk=1");
        taskRecord.OpenOne(11);
        task = TaskRows()
                   .Launch("LAU", 0, 0)
                   .Start("SSS", 0, 0, 5000)
                   .Turn("TP1", 0, 30000, 1000)
                   .ES("ESS", 20000, 30000, 1000)
                   .Goal("GOA", 20000, 31000, 400)
                   .Build();
        flight.m_GValid = true;
        flight.m_MinTime = TaskRows::At(12, 0, 10);
        flight.m_MaxTime = TaskRows::At(13, 0);
        flight.m_SSTime = TaskRows::At(12, 5);
        flight.m_ESTime = TaskRows::At(13, 10);
        update.pilotName = "0012. Anna Berg";
        update.pilotNumber = "0012";
    }
    // Runs the update with the flight's values set by the given function.
    bool Run(std::function<void(Flight&)> values)
    {
        // The values are set from within the validation step, after the update has begun, just
        // where a real validation would fill them in. The flight is not cleared between calls, so
        // values from an earlier run remain unless the test assigns a new Flight.
        link.validate = std::move(values);
        return result.UpdateFromFlight(link, *task, flight, update);
    }
    // Has no condition, so it relies on tblResult holding a single row.
    long long Column(const char* column) { return file.Number(std::string("select ") + column + " from tblResult"); }

    // Task scoring rows marked for recomputing.
    long long Rescores() { return file.Number("select count(*) from tblTaskScoring where tscCompute"); }
    void ClearRescores() { file.Exec("update tblTaskScoring set tscCompute=0"); }

    CDBTask taskRecord{file.db.get()};
    std::unique_ptr<Task> task;
    Flight flight;
    TaskLink link{taskRecord};
    FlightUpdate update;
};

// The order of the questions decides when several marks are set: goal and ES reached in time come
// before the marks of a stopped task, and among those the furthest point wins. A late goal with
// all three marks is STPG, not STOP. The minimum itself counts as landed out, so 5000.0 is LO and
// 4999.9 is MIN.
TEST_F(FlightUpdateTest, TypeFromFlightOrder)
{
    struct Case {
        const char* what;
        std::function<void(Flight&)> set;
        int type;
    } cases[] = {
        {"goal", [](Flight& f) { f.m_ReachedGoal = f.m_ReachedES = true; }, kGOAL},
        {"ES before a late-goal mark", [](Flight& f) { f.m_ReachedES = f.m_StopGoal = true; }, kMISS},
        {"late in goal", [](Flight& f) { f.m_StopGoal = f.m_StopES = f.m_Stop = true; }, kSTPG},
        {"late at ES", [](Flight& f) { f.m_StopES = f.m_Stop = true; }, kSTPE},
        {"flying at the stop", [](Flight& f) { f.m_Stop = true; }, kSTOP},
        {"exactly the minimum", [](Flight& f) { f.m_Distance = 5000.0; }, kLO},
        {"below the minimum", [](Flight& f) { f.m_Distance = 4999.9; }, kMIN},
    };
    for (const auto& c : cases) {
        Flight f;
        c.set(f);
        EXPECT_EQ(CDBResult::TypeFromFlight(f, 5000), c.type) << c.what;
    }
}

TEST_F(FlightUpdateTest, GoalWritesTheRealStateRoundedAndMarksRescoring)
{
    Row(ResultFlag::kReminder | ResultFlag::kAdjusted | ResultFlag::kBadGRecord | ResultFlag::kNotReturned);
    result.m_resAltManual = 0;
    // Kept as a named function because the same flight is run again below to show that it is not
    // scored twice.
    const auto goalValues = [&](Flight& f) {
        f.m_ReachedGoal = f.m_ReachedES = true;
        f.m_Distance = 52000.5;
        f.m_BestESRemain = 0.4;
        f.m_StopDistance = 1e9;  // capped at the goal distance
        f.m_Reached = 5;
        f.m_GPSMax = 2100;
        f.m_BaroMax = 2050;
        f.m_AltSelector = AltitudeSource::kGps;
        f.m_Estimate = 3599.5;
        f.m_LeadOut = 0.25;
        f.m_MaxLift = 4.3215;
        f.m_MaxSink = -5.0005;
        f.m_EndGPSAltitude = 910;
        f.m_EndBaroAltitude = 905;
        f.m_ResultText = "Made goal";
    };
    EXPECT_TRUE(Run(goalValues));
    EXPECT_EQ(link.mode, ValidationMode::kComplete);
    // The row was NYP and is now in goal, so the task's one scoring row has to be marked.
    EXPECT_EQ(Rescores(), 1);
    EXPECT_EQ(update.report, "0012. Anna Berg,   Made goal");
    EXPECT_EQ(Column("resRealType"), kGOAL);
    // The bad-G bit is recomputed; the reminder and adjustment rows keep their bits, and the
    // scorer's answer that the pilot has not returned to base stays.
    EXPECT_EQ(Column("resFlags"), ResultFlag::kReminder | ResultFlag::kAdjusted | ResultFlag::kNotReturned);
    // Halves are rounded away from zero: 52000.5 becomes 52001. Lift and sink are stored in
    // thousandths, so 4.3215 becomes 4322 and -5.0005 becomes -5001.
    EXPECT_EQ(Column("resDistance"), 52001);
    const int goal = points::RoundHalfAway(task->GetGoalDistance(false));
    EXPECT_EQ(Column("resDistStop"), goal);
    // The distance over the speed section is the ES distance less what remained to ES at the best
    // point.
    EXPECT_EQ(Column("resDistSS"), points::RoundHalfAway(task->GetESDistance(false) - 0.4));
    EXPECT_EQ(Column("resReached"), 5);
    EXPECT_EQ(Column("resAltIsGps"), 1);
    // The altitude source is set to GPS, so the maximum is 2100 and not the barometer's 2050.
    EXPECT_EQ(Column("resAltMax"), 2100);
    EXPECT_EQ(Column("resEstimate"), 3600);
    EXPECT_EQ(Column("resMaxLift"), 4322);
    EXPECT_EQ(Column("resMaxSink"), -5001);
    EXPECT_EQ(Column("resAltGoalG"), 910);
    EXPECT_EQ(Column("resAltGoalP"), 905);
    CDBResult check(file.db.get());
    check.OpenOne(5);
    EXPECT_EQ(check.GetMinTime(), TaskRows::At(14, 0, 10));  // local time
    // Start and ES times are stored as the flight has them. The begin of the flight above is moved
    // by the event's 120 minutes, from 12:00:10 to 14:00:10.
    EXPECT_EQ(check.GetSSTime(), TaskRows::At(12, 5));
    EXPECT_EQ(check.GetESTime(), TaskRows::At(13, 10));

    // The same flight again changes nothing that scores: no second rescore.
    ClearRescores();
    // Opens the row again, so that the second update is compared with what the first one stored.
    result.Close();
    result.OpenOne(5);
    Run(goalValues);
    EXPECT_EQ(Rescores(), 0);
    // Lift, sink and landing alone are no change either.
    Run([&](Flight& f) {
        // Sets the same values first and then changes the lift, so the lift is the one difference
        // from the stored row.
        goalValues(f);
        f.m_MaxLift = 9.0;
    });
    EXPECT_EQ(Rescores(), 0);
}

TEST_F(FlightUpdateTest, RealCasesAndFlags)
{
    struct Case {
        const char* what;
        std::function<void(Flight&)> set;
        int type, distance, flags;
    } cases[] = {
        {"ES not goal", [](Flight& f) { f.m_ReachedES = true, f.m_Distance = 50000.0; }, kMISS, 50000, 0},
        {"landed out, reserve, airspace, no landing",
         [](Flight& f) {
             // 20002.5 is rounded up to 20003. The reserve fix sets no flag of its own, while the
             // airspace infringement and the lack of a landing each set one.
             f.m_Distance = 2.5 + 20000, f.m_Infringed = true, f.m_NotLanded = true;
             f.m_ReserveFix = f.LastTrackFix();
         },
         kLO, 20003, ResultFlag::kAirspace | ResultFlag::kNoLanding},
        {"no take-off", [](Flight& f) { f.m_Distance = 0.0, f.m_GValid = false; }, kMIN, 0, ResultFlag::kBadGRecord},
        {"stopped task", [](Flight& f) { f.m_Stop = true, f.m_Distance = 30000.4, f.m_StopDistance = 31000.0; }, kSTOP,
         30000, 0},
    };
    for (const auto& c : cases) {
        file.Exec("delete from tblResult");
        Row();
        // Starts from a new flight, as marks from the case before would change the type. The G
        // record has to be declared valid again, or the row would get the bad-G bit.
        flight = Flight();
        flight.m_GValid = true;
        Run(c.set);
        EXPECT_EQ(Column("resRealType"), c.type) << c.what;
        EXPECT_EQ(Column("resDistance"), c.distance) << c.what;
        EXPECT_EQ(Column("resFlags"), c.flags) << c.what;
        // A complete validation writes the real state and leaves the live type untouched.
        EXPECT_EQ(Column("resLiveType"), kNYP) << c.what;
        result.Close();
    }
    // The row of the last case is still there. Its stop distance of 31000 is less than the goal
    // distance and is stored unchanged.
    EXPECT_EQ(file.Number("select resDistStop from tblResult"), 31000);
    EXPECT_EQ(update.report, "0012. Anna Berg,   ");
    EXPECT_EQ(points::RoundHalfAway(-0.5), -1);
    EXPECT_EQ(points::RoundHalfAway(2.5), 3);
}

TEST_F(FlightUpdateTest, LiveModesKeepTheRealState)
{
    // Live over a flown real result: only the live type and live bits change.
    Row(ResultFlag::kReminder | ResultFlag::kLiveReset | ResultFlag::kNotReturned, kLO);
    // The row already has a real result of LO, so a live update must not touch type or distance:
    // the 60000 of this flight is not stored. The live reset bit goes once live data arrives. The
    // call still returns true, as the live part was written, and the report says that the real
    // part was not.
    update.mode = FlightUpdateMode::Live;
    EXPECT_TRUE(Run([](Flight& f) { f.m_ReachedES = true, f.m_Distance = 60000.0, f.m_NotLanded = true; }));
    EXPECT_EQ(link.mode, ValidationMode::kLive);
    EXPECT_EQ(Column("resLiveType"), kMISS);
    EXPECT_EQ(Column("resRealType"), kLO);
    EXPECT_EQ(Column("resDistance"), 0);
    EXPECT_EQ(Column("resFlags"),
              ResultFlag::kReminder | ResultFlag::kNotReturned | ResultFlag::kLiveFlying | ResultFlag::kLiveNotClean);
    EXPECT_EQ(update.report, "0012. Anna Berg,      (not updated)");
    EXPECT_EQ(Rescores(), 0);
    result.Close();

    // Live over NYP writes the distances too; the second source only when longer.
    file.Exec("delete from tblResult");
    // With the real state still NYP there is no result to protect, so live distances are stored
    // for show.
    Row();
    flight = Flight();
    flight.m_GValid = true;
    Run([](Flight& f) { f.m_Distance = 12000.0; });
    EXPECT_EQ(Column("resDistance"), 12000);
    update.mode = FlightUpdateMode::SecondLive;
    // 12000 is not longer than the stored 12000, so the second source is ignored and false is
    // returned. The live type still follows it and becomes STOP.
    EXPECT_FALSE(Run([](Flight& f) { f.m_Distance = 12000.0, f.m_Stop = true; }));
    EXPECT_EQ(link.mode, ValidationMode::kLiveGaps);  // the second source's positions have gaps
    EXPECT_EQ(update.report, "0012. Anna Berg,    (ignored)");
    EXPECT_EQ(Column("resLiveType"), kSTOP);
    EXPECT_EQ(Column("resFlags"), ResultFlag::kLiveFlying);
    // 15000 is longer than 12000, so this time the second source is used. The real type stays NYP,
    // and a live flight marks no rescoring.
    EXPECT_TRUE(Run([](Flight& f) { f.m_Distance = 15000.0; }));
    EXPECT_EQ(Column("resDistance"), 15000);
    EXPECT_EQ(Column("resRealType"), kNYP);
    EXPECT_EQ(Rescores(), 0);
}

TEST_F(FlightUpdateTest, FrozenOrForbiddenWritesNothing)
{
    Row();
    // The event is closed after the row was opened and the update still obeys, so the setting is
    // looked up when writing and not taken from the opened record.
    file.Exec("update tblEvent set evtFinished=1");
    Run([](Flight& f) { f.m_ReachedGoal = true; });
    EXPECT_EQ(Column("resRealType"), kNYP);
    EXPECT_EQ(update.report, "0012. Anna Berg,      (not updated)");
    file.Exec("update tblEvent set evtFinished=0");
    // The event is open again, but the caller forbids real results, which has the same effect. A
    // manual flight is marked at the front of the report.
    update.allowReal = false;
    Run([](Flight& f) { f.m_ReachedGoal = true, f.m_Manual = true; });
    EXPECT_EQ(Column("resRealType"), kNYP);
    EXPECT_EQ(update.report, "[MANUAL] 0012. Anna Berg,      (not updated)");
    EXPECT_EQ(Rescores(), 0);
}

TEST_F(FlightUpdateTest, WorkerWritesUnderTheRecordLockAndReleasesIt)
{
    Row();
    // Two separate locks are handed over, one for the result record and one for the scoring rows.
    // The update has to take and release them itself, and both writes must still happen.
    CMutex record, scoring;
    update.recordLock = &record;
    update.scoringLock = &scoring;
    Run([](Flight& f) { f.m_Distance = 9000.0; });
    EXPECT_EQ(Column("resDistance"), 9000);
    EXPECT_EQ(Rescores(), 1);
    // Tried from a second thread, because a mutex that its owner may take again would not reveal a
    // lock left held. Lock(0) does not wait, so such a lock fails the test instead of hanging it.
    std::thread other([&] {
        EXPECT_TRUE(record.Lock(0));
        record.Unlock();
        EXPECT_TRUE(scoring.Lock(0));
        scoring.Unlock();
    });
    // The thread uses the locks by reference, so it has to end before they go out of scope.
    other.join();
}

TEST_F(ResultTest, LiveRowsAndTheirReset)
{
    file.Exec("insert into tblResult (resPk, pilPk, tasPk, resLiveType, resFlags, resTracker) values"
              " (5, 1, 11, 4, 512, 77), (6, 2, 11, 1, 0, 0), (7, 1, 12, 4, 0, 0);"
              "insert into tblLevelCall (lvlPk, resPk) values (1, 5), (2, 7)");
    // Row 5 is found with its tracker. Row 6 has live type 1 and is not found even when ended
    // flights are included. Row 7 has no tracker and lacks the flag that row 5 has, so it is found
    // only if ended flights are included and no tracker is asked for.
    struct Case {
        int task, pilot;
        bool trackerOnly, all;
        int key;
    } cases[] = {{11, 1, true, false, 5},
                 {11, 2, false, true, 0},
                 {12, 1, false, false, 0},
                 {12, 1, false, true, 7},
                 {12, 1, true, true, 0}};
    for (const auto& c : cases) {
        result.OpenLive(c.task, c.pilot, {.trackerOnly = c.trackerOnly, .includeEnded = c.all});
        EXPECT_EQ(result.IsEOF() ? 0 : result.m_resPk, c.key) << c.task << "/" << c.pilot;
        result.Close();
    }
    // Resume finds the row and leaves its live type and its level calls as they are, so that
    // tracking can go on from there.
    EXPECT_EQ(result.DeleteLive(11, 1, false, CDBResult::LiveStart::Resume), 5);
    EXPECT_EQ(file.Number("select resLiveType from tblResult where resPk=5"), 4);
    // Reset sets the live type back to 0, leaves the reset bit as a sign of it and removes the
    // row's level calls.
    EXPECT_EQ(result.DeleteLive(12, 1, false, CDBResult::LiveStart::Reset), 7);
    // Puts type and flags into one number: it equals the bare reset bit only if the type is 0 and
    // no other flag is set.
    EXPECT_EQ(file.Number("select resLiveType * 100000 + resFlags from tblResult where resPk=7"),
              ResultFlag::kLiveReset);
    EXPECT_EQ(file.Text("select group_concat(resPk) from tblLevelCall"), "5");
}

}  // namespace
