/*
 * Exercises a task record and its turnpoint rows against a small competition file: names, times,
 * start gates, flight limits, grid, deletion, command text and the making of a new task. The
 * shared fixture provides event 1 and task 7. A test then either sets the record's members
 * directly, which changes nothing in the database, or changes rows by SQL and opens or requeries
 * the record to see them. The event's offset and the competition's settings are looked up at each
 * call, so changing those rows takes effect on a record already open. Database effects are read
 * back with SQL, often as one joined string.
 */
#include <gtest/gtest.h>

#include "aerotally/db/ExplorerLink.h"
#include "aerotally/doc/TableCheck.h"
#include "aerotally/records/competition/CDBEvent.h"
#include "aerotally/records/tasks/CDBTask.h"
#include "aerotally/records/tasks/CDBTaskWp.h"
#include "gps/GPS.h"
#include "platform/Text.h"
#include "support/CompetitionFile.h"
#include "support/Degrees.h"

namespace {

// Keeps the key of the latest task in memory. The start value -1 is no task key, so a test can
// tell a call to SetLatestTask from none.
struct LatestTaskExplorer : ExplorerLink {
    int latest = -1;
    int GetLatestTask() const override { return latest; }
    void SetLatestTask(int key) override { latest = key; }
};

class TaskTest : public ::testing::Test {
protected:
    // The task's date has a fraction: 42554 is the day and .6 is 14:24. The tests expect only the
    // day to count, as GetDateTime returns midnight.
    TaskTest()
    {
        // Event 1 is two hours east of UTC; task 7 on 3 July 2016.
        file.Exec("insert into tblParams (gapPk) values (1), (2);"
                  "insert into tblEvent (evtPk, gapPk, evtLocTime, evtFltAbsDist, evtFltHSpeed, evtFltVSpeed) "
                  "values (1, 1, 120, 5, 144, 10);"
                  "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (7, 1, 1, 'Day 1', 42554.6);");
    }
    // The day is fixed to that of task 7, so only hour and minute differ between the times of a
    // test.
    static TIMESTAMP_STRUCT Time(int hour, int minute)
    {
        TIMESTAMP_STRUCT t;
        t.year = 2016, t.month = 7, t.day = 3, t.hour = static_cast<unsigned short>(hour);
        t.minute = static_cast<unsigned short>(minute);
        return t;
    }
    // Includes the day of the month, so a shift into the day before or after cannot pass unseen.
    static std::string Text(const COleDateTime& t) { return t.Format("%d %H:%M:%S"); }

    TestServices services;
    CompetitionFile file;
};

TEST_F(TaskTest, NewTaskAndNames)
{
    // A fixed clock makes the date of a new task predictable.
    services.clock.Set(1718000000.0);
    CDBTask task(file.db.get());
    EXPECT_TRUE(task.m_tasName.empty());
    EXPECT_EQ(task.m_tasTaskType, 0);
    EXPECT_EQ(task.m_tasWOpen.year, 0);
    // The date may be in local time, and no time zone is further than 14 hours from UTC, so 15
    // hours of tolerance works on any machine.
    EXPECT_NEAR(task.m_tasDate.ToUnixTime(), 1718000000.0, 15 * 3600.0);
    EXPECT_EQ(task.GetTypeName(), "<invalid>");

    task.OpenOne(7);
    EXPECT_EQ(task.GetShortName(), "Day 1. Sun 03 Jul 16");
    task.m_tasName = "<new>";
    // The name "<new>" is a marker: it is replaced as a whole and the date is dropped. An empty
    // name, in the next case, is still followed by the full stop and the date.
    EXPECT_EQ(task.GetShortName(), "<new task>");
    task.m_tasName.clear();
    EXPECT_EQ(task.GetShortName(), ". Sun 03 Jul 16");
    struct Case {
        int type;
        // The ground flag changes the name of type 1 only among the cases here. Type 5 lies past
        // the last known type and is invalid like type 0.
        bool ground;
        const char* name;
    } cases[] = {{1, false, "Race to Goal"},  {1, true, "Ground Start Race"}, {2, false, "Elapsed Time"},
                 {3, false, "Open Distance"}, {4, false, "Headed Distance"},  {5, false, "<invalid>"}};
    for (const auto& c : cases) {
        task.m_tasTaskType = c.type;
        task.m_tasGround = c.ground;
        EXPECT_EQ(task.GetTypeName(), c.name);
    }

    // A new task of an event takes the event's key and parameter set.
    CDBEvent event(file.db.get());
    event.OpenOne(1);
    CDBTask added(file.db.get());
    added.Open();
    // The new key is one above task 7, the highest in use.
    const int key = added.AddCopyOpen(event, -1);
    EXPECT_EQ(key, 8);
    EXPECT_EQ(file.Text("select evtPk || ',' || gapPk from tblTask where tasPk=8"), "1,1");
}

TEST_F(TaskTest, TimesInLocalTimeAndUtc)
{
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.m_tasWOpen = Time(11, 0);
    task.m_tasWClose = Time(13, 30);
    task.m_tasSSOpen = Time(12, 0);
    task.m_tasSSFirst = Time(12, 10);
    task.m_tasSSLast = Time(12, 40);
    task.m_tasSSClose = Time(13, 0);
    task.m_tasESClose = Time(17, 0);
    task.m_tasLandBy = Time(18, 0);
    task.m_tasStopped = Time(15, 15);

    // Nothing optional: every closing time is the task end, the first start the start open.
    EXPECT_EQ(Text(task.GetWindowOpenTime(true)), "03 11:00:00");
    // 11:00 local at two hours east.
    EXPECT_EQ(Text(task.GetWindowOpenTime(false)), "03 09:00:00");
    EXPECT_EQ(Text(task.GetDateTime()), "03 00:00:00");
    struct Case {
        // The mask says which optional times count; one whose bit is clear is ignored even though
        // its member is set above. 31 sets all five bits. The fallbacks form a chain: with
        // kStartClose alone the last start becomes 13:00, the start close, but with kLastStart
        // alone the start close goes on to the task end at 18:00.
        int mask;
        const char* first;
        const char* last;
        const char* startClose;
        const char* esClose;
    } cases[] = {
        {0, "03 12:00:00", "03 18:00:00", "03 18:00:00", "03 18:00:00"},
        {CDBTask::kLastStart, "03 12:00:00", "03 12:40:00", "03 18:00:00", "03 18:00:00"},
        {CDBTask::kStartClose, "03 12:00:00", "03 13:00:00", "03 13:00:00", "03 18:00:00"},
        {31, "03 12:10:00", "03 12:40:00", "03 13:00:00", "03 17:00:00"},
    };
    for (const auto& c : cases) {
        task.m_tasTimes = c.mask;
        EXPECT_EQ(Text(task.GetFirstStartTime(true)), c.first) << c.mask;
        EXPECT_EQ(Text(task.GetLastStartTime(true)), c.last) << c.mask;
        EXPECT_EQ(Text(task.GetStartCloseTime(true)), c.startClose) << c.mask;
        EXPECT_EQ(Text(task.GetESCloseTime(true)), c.esClose) << c.mask;
        // The fallbacks keep the time base of the call.
        EXPECT_EQ(task.GetLastStartTime(false) + COleDateTimeSpan(0, 2, 0, 0), task.GetLastStartTime(true));
    }
    // 15:15 local at two hours east.
    EXPECT_EQ(Text(task.GetStoppedTime(false)), "03 13:15:00");
    EXPECT_EQ(Text(task.GetWindowCloseTime(false)), "03 11:30:00");

    // Across midnight: ten hours east, and five hours west, of UTC.
    file.Exec("update tblEvent set evtLocTime=600;");
    // The task is not opened again after the offset changed, so the conversion must use the
    // event's current value: 11:00 less ten hours.
    EXPECT_EQ(Text(task.GetWindowOpenTime(false)), "03 01:00:00");
    task.m_tasWOpen = Time(8, 0);
    // 08:00 less ten hours falls on the evening of 2 July.
    EXPECT_EQ(task.GetWindowOpenTime(false).Format("%d/%m %H:%M"), "02/07 22:00");
    file.Exec("update tblEvent set evtLocTime=-300;");
    task.m_tasLandBy = Time(21, 30);
    // Five hours west is added instead: 21:30 becomes 02:30 on 4 July.
    EXPECT_EQ(task.GetLandByTime(false).Format("%d/%m %H:%M"), "04/07 02:30");
}

TEST_F(TaskTest, StartGatesLatestFirstInUtc)
{
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.m_tasSSOpen = Time(12, 0);
    task.m_tasSSLast = Time(13, 0);
    // Without this bit the time of the last start would be ignored, and the gates would not end at
    // 13:00.
    task.m_tasTimes = CDBTask::kLastStart;
    task.m_tasSSClock = "+20*";
    std::vector<COleDateTime> gates;
    // Every 20 minutes from 12:00 to 13:00 local gives four gates, both ends included. In UTC they
    // run from 10:00 to 11:00, and the latest stands first.
    EXPECT_EQ(task.GetStartTimes(gates, 10), 4);
    ASSERT_EQ(gates.size(), 4u);
    EXPECT_EQ(Text(gates.front()), "03 11:00:00");
    EXPECT_EQ(Text(gates.back()), "03 10:00:00");
    gates.clear();
    // With room for two, the latest two are kept: 11:00 and 10:40.
    EXPECT_EQ(task.GetStartTimes(gates, 2), 2);
    EXPECT_EQ(Text(gates.back()), "03 10:40:00");
}

// A GPS that can do no more than name itself. It exists to receive the limits, which the test then
// reads from it.
struct LimitsDriver : GPS {
    LimitsDriver() : GPS(false) {}
    std::string GetTypeName() const override { return "Test"; }
};

TEST_F(TaskTest, FlightLimitsFromTheEventAndTheTask)
{
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.m_tasWOpen = Time(11, 0);
    task.m_tasLandBy = Time(18, 0);
    LimitsDriver driver;
    task.SetFlightLimits(driver);
    // The event gives kilometres and kilometres per hour and the driver takes metres and metres
    // per second: 5 km is 5000 m, and 144 / 3.6 is 40 m/s. The climb of 10 is passed on as it is.
    EXPECT_DOUBLE_EQ(driver.Intake().m_MaxJump, 5000.0);
    EXPECT_DOUBLE_EQ(driver.Intake().m_MaxSpeed, 40.0);
    EXPECT_DOUBLE_EQ(driver.Intake().m_MaxClimb, 10.0);
    EXPECT_EQ(Text(driver.Intake().m_WindowStart), "03 09:00:00");
    EXPECT_EQ(Text(driver.m_WindowEnd), "03 16:00:00");
    // One hour after the end of the window, so fixes from just after the task end still get
    // through the filter.
    EXPECT_EQ(Text(driver.Intake().m_FilterEnd), "03 17:00:00");
}

TEST_F(TaskTest, LocalGridOnTheFirstTurnpoint)
{
    CDBTask task(file.db.get());
    task.OpenOne(7);
    // Without turnpoints there is no place for the grid, and the caller gets null.
    EXPECT_EQ(task.SetLocalGrid(), nullptr);

    // The two rows are inserted against their order: turnpoint 2, at 45 north and 7.5 east, has
    // order 0 and is the first of the task.
    file.Exec(text::Format(
        "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) values "
        "(1, 1, 'AAA', %lld, %lld), (2, 1, 'BBB', %lld, %lld);"
        "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder) values (1, 7, 1, 1), (2, 7, 2, 0);",
        DegreesToSemicircles(46), DegreesToSemicircles(6), DegreesToSemicircles(45), DegreesToSemicircles(7.5)));
    // The setting is changed between two calls on the same open task, so SetLocalGrid has to read
    // it each time and cannot go on with the grid it made before.
    for (const auto& [ellipsoid, sphere] : {std::pair{1, false}, {2, true}}) {
        file.Exec(text::Format("update tblCompetition set comEllipsoid=%d;", ellipsoid));
        const auto grid = task.SetLocalGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid, task.GetLocalGrid());
        // Coordinates are stored in semicircles, about 8.4e-8 degrees each, so rounding alone can
        // move a value by half of that. The tolerance lies just above.
        EXPECT_NEAR(grid->CentralMeridian() * LatLong::kDegreesPerRadian, 7.5, 1e-7);  // order 0, not key 1
        EXPECT_NEAR(grid->Origin().Lat() * LatLong::kDegreesPerRadian, 45.0, 1e-7);
        EXPECT_DOUBLE_EQ(grid->Scale(), 0.99998);
        EXPECT_EQ(grid->FaiSphere(), sphere);
    }
}

TEST_F(TaskTest, RescoreAndExportFlag)
{
    // Two scoring rows for task 7 and one for task 8, which must stay unmarked. Sorted by tscPk
    // they read 1007, 1008, 2007, so the middle digit of the strings below is task 8's.
    file.Exec("insert into tblTaskScoring (tscPk, tasPk, scrPk, tscCompute) values (1007, 7, 1, 0), (2007, 7, 2, 0), "
              "(1008, 8, 1, 0);");
    CDBTask task(file.db.get());
    task.OpenOne(7);
    task.SetFsExportFlag();
    EXPECT_TRUE(task.IsFsExported());
    // The argument picks one scoring method, here row 2007. Any mark also withdraws the export
    // flag, because what was exported no longer matches the coming scores.
    task.MarkForRescore(2);
    EXPECT_FALSE(task.IsFsExported());
    EXPECT_EQ(file.Text("select group_concat(tscCompute) from (select tscCompute from tblTaskScoring order by tscPk)"),
              "0,0,1");
    // Zero stands for all methods of this task: 1007 is now marked as well, and 1008 still is not.
    task.MarkForRescore(0);
    EXPECT_EQ(file.Text("select group_concat(tscCompute) from (select tscCompute from tblTaskScoring order by tscPk)"),
              "1,0,1");
}

TEST_F(TaskTest, ExportFlagBelongsToItsCompetition)
{
    // Every competition shares the settings: a task of the same key in another competition
    // (another hash) has not been exported.
    CDBTask task(file.db.get());
    task.OpenOne(7);
    file.Exec("update tblCompetition set comHash=4660");
    task.SetFsExportFlag();
    file.Exec("update tblCompetition set comHash=22136");
    // The flag is looked up under the competition's current hash, so it vanishes with another hash
    // and is back, not lost, once the first hash returns.
    EXPECT_FALSE(task.IsFsExported());
    file.Exec("update tblCompetition set comHash=4660");
    EXPECT_TRUE(task.IsFsExported());
}

TEST_F(TaskTest, DeletionLeavesNoOrphans)
{
    // Tasks 7 (the event's parameter set) and 8 (its own set 2); each with a result and
    // everything that hangs on it.
    std::string sql = "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate) values (8, 1, 2, 'Day 2', 42555);"
                      "insert into tblPilotMap (pilPk, resPk) values (1, 71);"
                      "insert into tblPilot (pilPk) values (1), (2);"
                      "insert into tblTurnpoint (trnPk, evtPk) values (1, 1);";
    // Makes results 71 and 81 and scoring rows 1007 and 1008. The tables counted after the
    // deletion get one row for each task here, so a count of one means that task 8's row went and
    // task 7's stayed.
    for (int task : {7, 8}) {
        const int result = task * 10 + 1;
        const int tsc = 1000 + task;
        sql += text::Format(
            "insert into tblResult (resPk, tasPk, pilPk) values (%d, %d, 1);"
            "insert into tblAdjust (resPk) values (%d); insert into tblIncident (resPk) values (%d);"
            "insert into tblRemind (resPk) values (%d); insert into tblVersion (resPk) values (%d);"
            "insert into tblTracker (resPk) values (%d); insert into tblLevelCall (resPk) values (%d);"
            "insert into tblTaskScoring (tscPk, tasPk, scrPk) values (%d, %d, 1);"
            "insert into tblPoints (tscPk, resPk) values (%d, %d);"
            "insert into tblPointsUse (tscPk) values (%d); insert into tblTeamPoints (tscPk) values (%d);"
            "insert into tblTaskTurnpoint (tasPk, trnPk, ttpOrder) values (%d, 1, 0);",
            result, task, result, result, result, result, result, result, tsc, task, tsc, result, tsc, tsc, task);
    }
    file.Exec(sql);

    LatestTaskExplorer explorer;
    CDBTask tasks(file.db.get());
    tasks.OpenForEvent(1);
    tasks.MoveLast();
    ASSERT_EQ(tasks.m_tasPk, 8);
    // The second argument tells whether to ask the user first; false deletes at once.
    ASSERT_TRUE(tasks.DeleteRecord(&explorer, false));
    EXPECT_EQ(explorer.latest, 7);  // the last task hands over to the one before

    const char* tables[] = {"tblResult",  "tblAdjust",    "tblIncident",   "tblRemind",
                            "tblVersion", "tblTracker",   "tblLevelCall",  "tblTaskScoring",
                            "tblPoints",  "tblPointsUse", "tblTeamPoints", "tblTaskTurnpoint"};
    for (const char* table : tables)
        EXPECT_EQ(file.Number(text::Format("select count(*) from %s", table)), 1) << table;
    // The map's only row named result 71, of the task that stays, and still goes.
    EXPECT_EQ(file.Number("select count(*) from tblPilotMap"), 0);
    EXPECT_EQ(file.Text("select group_concat(gapPk) from tblParams"), "1");  // the task's own set went
    EXPECT_EQ(file.Text("select group_concat(tasPk) from tblTask"), "7");

    // A new task reusing key 8 finds nothing of the old one.
    file.Exec("insert into tblTask (tasPk, evtPk, gapPk) values (8, 1, 1); insert into tblResult (resPk, tasPk, pilPk) "
              "values (81, 8, 2);");
    // Result 81 has the same key as the deleted one. An adjustment left behind would now count for
    // a different pilot.
    EXPECT_EQ(file.Number("select count(*) from tblAdjust where resPk=81"), 0);

    tasks.OpenForEvent(1);
    tasks.MoveFirst();
    // A value that is no task's key, so any call to SetLatestTask would show.
    explorer.latest = 5;
    ASSERT_TRUE(tasks.DeleteRecord(&explorer, false));  // not the last row: unchanged
    EXPECT_EQ(explorer.latest, 5);
    // Task 7 uses set 1, which is also the event's own, so unlike task 8's set it may not go with
    // the task.
    EXPECT_EQ(file.Text("select group_concat(gapPk) from tblParams"), "1");  // the event's set stays
    tasks.OpenForEvent(1);
    ASSERT_TRUE(tasks.DeleteRecord(&explorer, false));
    // Deleting the only task leaves none to hand over to, and the latest task becomes 0.
    EXPECT_EQ(explorer.latest, 0);
    EXPECT_EQ(file.Number("select count(*) from tblTask"), 0);
}

// The question names the results that go: those a pilot flew or was marked in, not the empty
// and absent ones.
TEST_F(TaskTest, TheDeletionQuestionCountsTheResultsThatGo)
{
    file.Exec("insert into tblPilot (pilPk) values (1), (2), (3), (4), (5);");
    CDBTask task(file.db.get());
    task.OpenOne(7);
    const std::string asked = "Permanently delete '" + task.GetShortName() + "'?";
    // Types 0 and 1 do not count. In the last case 2, 4 and 9 do, which makes three of five; a
    // single result gets its own wording in the singular.
    const std::pair<const char*, std::string> cases[] = {
        {"", asked},
        {"(1, 0), (2, 1)", asked},
        {"(1, 4)", asked + "\r\n\r\nThe task's result goes too."},
        {"(1, 0), (2, 1), (3, 2), (4, 4), (5, 9)", asked + "\r\n\r\nThe task's 3 results go too."},
    };
    for (const auto& [results, question] : cases) {
        file.Exec("delete from tblResult");
        // An empty list would leave "values" with nothing after it, which is not valid SQL.
        if (*results != '\0')
            file.Exec(text::Format("insert into tblResult (pilPk, resRealType) values %s;"
                                   "update tblResult set tasPk=7;",
                                   results));
        EXPECT_EQ(task.DeletionQuestion(), question) << results;
    }
    // No answers the question: everything stays.
    EXPECT_FALSE(task.DeleteRecord(nullptr, true));
    // The No button is the default, so pressing Enter by habit deletes nothing.
    EXPECT_EQ(services.prompt.Messages().back().buttons, PromptButtons::YesNoDefaultNo);
    // The five rows of the last case are still there.
    EXPECT_EQ(file.Number("select count(*) from tblResult where tasPk=7"), 5);
}

TEST_F(TaskTest, TurnpointFlagsAndLabels)
{
    CDBTaskWp row(file.db.get());
    struct Change {
        // The flags are bits: 1 take-off, 2 start, 4 end of speed section, 8 goal. Take-off and
        // goal exclude each other, and so do start and end of speed section. SetGoal on 3
        // therefore drops the 1, keeps the 2 and adds 8, which gives 10, while SetStart on 9 only
        // adds 2.
        int flags;
        void (CDBTaskWp::*change)();
        int after;
    } changes[] = {
        {3, &CDBTaskWp::SetGoal, 10},          {3, &CDBTaskWp::SetESS, 5},    {12, &CDBTaskWp::ClearStartESS, 8},
        {12, &CDBTaskWp::ClearTakeOffGoal, 4}, {9, &CDBTaskWp::SetStart, 11}, {6, &CDBTaskWp::SetTakeOff, 7},
    };
    for (const auto& c : changes) {
        row.m_ttpFlags = c.flags;
        (row.*c.change)();
        EXPECT_EQ(row.m_ttpFlags, c.after) << c.flags;
    }

    struct Label {
        int flags;
        int type;
        const char* order;
        const char* mark;
        const char* kind;
        // Tells whether the row is the first of two that belong together. The type means the
        // opposite on a start and on a plain point: type 1 opens a pair on a start, type 2 on a
        // point without flags.
        bool pair;
    } labels[] = {
        {1, 0, "TO", "", "Take Off", false},        {3, 1, "TO", "SS", "Ground Start", true},
        {2, 2, "4", "SS", "Exit Start", false},     {2, 1, "4", "SS", "Entry Start", true},
        {0, 2, "4", "", "Exit Point", true},        {0, 1, "4", "", "Entry Point", false},
        {4, 7, "4", "ES", "Conical ESS", false},    {4, 1, "4", "ES", "End Point", false},
        {12, 5, "GOAL", "ES", "Goal Field", false}, {8, 6, "GOAL", "", "Goal Field", false},
    };
    // Set once for all cases. The number shows only where the row is neither take-off nor goal, as
    // those replace it by a word.
    row.m_ttpOrder = 4;
    for (const auto& l : labels) {
        row.m_ttpFlags = l.flags;
        row.m_ttpType = l.type;
        EXPECT_EQ(row.GetOrderLabel(), l.order) << l.flags << "/" << l.type;
        EXPECT_EQ(row.GetSectionMark(), l.mark) << l.flags << "/" << l.type;
        EXPECT_EQ(row.GetKindName(), l.kind) << l.flags << "/" << l.type;
        EXPECT_EQ(row.OpensPair(), l.pair) << l.flags << "/" << l.type;
    }
}

TEST_F(TaskTest, TurnpointsOfATask)
{
    // The goal has the lower key, 5, and the take-off key 6, so a list sorted by key instead of by
    // ttpOrder would come out reversed.
    file.Exec(text::Format(
        "insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) values "
        "(1, 1, 'LAU', %lld, %lld), (2, 1, 'GOA', %lld, %lld);"
        "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius, ttpGpsDist, "
        "ttpRouteDist, ttpRaceDist) values (5, 7, 2, 1, 12, 5, 400, 10000, 9000, 7000), (6, 7, 1, 0, 1, 0, 0, 0, 0, "
        "0);",
        DegreesToSemicircles(46), DegreesToSemicircles(6), DegreesToSemicircles(46.1), DegreesToSemicircles(6)));
    CDBTaskWp rows(file.db.get());
    PickList list;
    rows.FillList(list, 7);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0], (PickList::Entry{"TO.  LAU radius 0.000 km", 6}));
    EXPECT_EQ(list.entries[1], (PickList::Entry{"GOAL.  GOA radius 0.400 km", 5}));

    rows.OpenForTask(7);
    EXPECT_EQ(rows.GetShortName(), "TO  Take Off: LAU");
    using Kind = CDBTaskWp::DistanceKind;
    // The first turnpoint has no leg leading to it.
    for (Kind kind : {Kind::Gps, Kind::Route, Kind::Race})
        EXPECT_EQ(rows.GetLegDistance(kind), 0);
    // A second record holds the take-off, because rows moves on to the goal and can stand on one
    // row only.
    CDBTaskWp takeOff(file.db.get());
    takeOff.OpenOne(6);
    rows.MoveNext();
    EXPECT_EQ(rows.GetShortName(), "GOAL ES Goal Field: GOA");
    EXPECT_EQ(rows.GetLegDistance(Kind::Gps), 10000);
    EXPECT_EQ(rows.GetLegDistance(Kind::Route), 9000);
    EXPECT_EQ(rows.GetLegDistance(Kind::Race), 7000);
    EXPECT_NEAR(rows.GetDistanceTo(takeOff), 11116.0, 20.0);  // 0.1 degree of latitude

    // The goal's flags are 12, so it has to be found by the bit for the end of speed section and
    // not by an equal value. It is the only such row.
    rows.OpenFlagged(7, CDBTaskWp::kESS);
    EXPECT_EQ(rows.m_ttpPk, 5);
    rows.MoveNext();
    EXPECT_TRUE(rows.IsEOF());
}

TEST_F(TaskTest, CommandTextRecreatesTheTask)
{
    // Times are stored local; the event's offset must not show in the text.
    file.Exec("insert into tblTurnpoint (trnPk, evtPk, trnName) values (1, 1, 'LAU'), (2, 1, 'Tp1'), (3, 1, 'ESS'),"
              " (4, 1, 'GOL');"
              "update tblTask set tasTaskType=1, tasTimes=3, tasWOpen=0.5, tasWClose=0.75, tasSSOpen=0.5 + 30/1440.0,"
              " tasSSFirst=0.5, tasSSLast=0.5 + 45/1440.0, tasLandBy=0.8125, tasSSClock='@5;+10' where tasPk=7;"
              "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius, ttpSlope)"
              " values (1, 7, 1, 0, 1, 2, 400, 0), (2, 7, 2, 1, 2, 2, 3000, 0), (3, 7, 3, 2, 4, 7, 400, 2500),"
              " (4, 7, 4, 3, 8, 5, 2000, 0);");
    CDBTask task(file.db.get());
    task.OpenOne(7);
    // Times are fractions of a day: 0.8125 is 19:30, written tc1930. The mask 3 brings in the
    // first and last start, sf and sl. Radii in whole kilometres are shortened, 3000 to r3k but
    // 400 to r400, and slope 2500 becomes g25. The semicolon of the start clock is written as a
    // full stop. The take-off's radius is left out.
    EXPECT_EQ(task.GetCommandText(),
              "tsk Day 1 race wo1200 wc1800 so1230 tc1930 sf1200 sl1245 cs@5.+10 lau tp1.ss.r3k ess.ce.g25.r400 "
              "gol.gl.r2k");

    // Whole thousands of slope drop the decimals; no type writes its placeholder; no optional times.
    file.Exec("update tblTaskTurnpoint set ttpSlope=3000, ttpRadius=2000 where ttpPk=3;"
              "update tblTask set tasTaskType=0, tasTimes=12, tasSSClose=0.625, tasESClose=0.75, tasSSClock=''"
              " where tasPk=7;"
              "delete from tblTaskTurnpoint where ttpPk in (1, 2, 4);");
    // The rows were changed by SQL behind the open record, which still holds the old values.
    task.Requery();
    // The mask 12 swaps the optional times: sc1500 and gc1800 appear, sf and sl are gone although
    // their columns are still filled. The empty start clock leaves no cs.
    EXPECT_EQ(task.GetCommandText(), "tsk Day 1 <type> wo1200 wc1800 so1230 tc1930 sc1500 gc1800 ess.ce.g3.r2k");
}

}  // namespace

// A new task of an event: its row, a result per pilot registered in the event and its scoring
// rows, all or nothing.
class AddToEventTest : public TaskTest {
protected:
    // Event 1 has pilots 1 to 3. Event 2 with pilot 4 is there to show that a new task takes no
    // pilot from another event. Task 7 is removed, so every count starts at zero.
    AddToEventTest()
    {
        file.Exec("delete from tblTask;"
                  "insert into tblEvent (evtPk, gapPk) values (2, 2);"
                  "insert into tblPilot (pilPk, pilLastName) values (1, 'A'), (2, 'B'), (3, 'C'), (4, 'D');"
                  "insert into tblGPS (gpsPk, evtPk, pilPk) values (1, 1, 1), (2, 1, 2), (3, 1, 3), (4, 2, 4);"
                  // The template's one scoring method sums event standings: one overall per registration.
                  "insert into tblEventScoring (escPk, evtPk, scrPk, sumPk) values (10101, 1, 1, 1), (20101, 2, 1, 1);"
                  "insert into tblOveralls (escPk, pilPk) values (10101, 1), (10101, 2), (10101, 3), (20101, 4)");
    }
    // Counts tasks, results, scoring rows, points and point uses in that order, the five tables in
    // which a new task makes rows.
    std::string Counts()
    {
        return file.Text("select (select count(*) from tblTask) || ',' || (select count(*) from tblResult) || ',' || "
                         "(select count(*) from tblTaskScoring) || ',' || (select count(*) from tblPoints) || ',' || "
                         "(select count(*) from tblPointsUse)");
    }
};

TEST_F(AddToEventTest, MakesAResultPerRegisteredPilotAndLeavesNothingForTheCheckOnOpen)
{
    const int key = CDBTask(file.db.get()).AddToEvent(1, CDBTask::NewTaskDate::Now);
    ASSERT_NE(key, 0);
    EXPECT_EQ(file.Text(text::Format("select evtPk || ',' || gapPk from tblTask where tasPk=%d", key)), "1,1");
    // Pilot 4 is registered in event 2 only and gets no result.
    EXPECT_EQ(file.Text(text::Format("select group_concat(pilPk) from tblResult where tasPk=%d", key)), "1,2,3");
    EXPECT_GE(file.Number(text::Format("select count(*) from tblTaskScoring where tasPk=%d", key)), 1);
    // One points row for each of the three pilots and each scoring row, however many scoring rows
    // there are.
    EXPECT_EQ(file.Number("select count(*) from tblPoints"), 3 * file.Number("select count(*) from tblTaskScoring"));
    // The check finds nothing to repair and asks nothing, so the new task is complete from the
    // start. The message after the prompt test is evaluated only on failure, when there is a first
    // text to show.
    EXPECT_TRUE(TableCheck(*file.db).Run());
    EXPECT_TRUE(services.prompt.Texts().empty()) << services.prompt.Texts().front();
    EXPECT_EQ(file.Number(text::Format("select count(*) from tblPointsUse where tscPk=%d", 1000 + key)), 3);

    EXPECT_EQ(CDBTask(file.db.get()).AddToEvent(99, CDBTask::NewTaskDate::Now), 0);  // no such event
}

TEST_F(AddToEventTest, AFailureOnTheWayLeavesNoRow)
{
    // The trigger fails the insert into tblPointsUse, by which time other rows of the task may
    // have been written. That makes it a test of the rollback and not only of the error.
    file.Exec("create trigger failing before insert on tblPointsUse begin select raise(abort, 'disk full'); end");
    EXPECT_ANY_THROW(CDBTask(file.db.get()).AddToEvent(1, CDBTask::NewTaskDate::Now));
    // Even the task's own row is gone.
    EXPECT_EQ(Counts(), "0,0,0,0,0");

    file.Exec("drop trigger failing");
    // The same connection works again after the failure, so no transaction was left open. Three
    // results, not six, show that nothing of the first attempt came back.
    EXPECT_NE(CDBTask(file.db.get()).AddToEvent(1, CDBTask::NewTaskDate::Now), 0);
    EXPECT_EQ(file.Number("select count(*) from tblResult"), 3);
}
