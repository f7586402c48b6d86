/*
 * Pins down TaskCheck, which turns the state of a task form, and optionally its turnpoints, into
 * an error text and a separate warning text. The form tests mostly start from the valid Race(),
 * change what the case is about and compare the whole text, so headings, line breaks and the order
 * of lines are fixed along with the wording. The turnpoint tests first feed hand-made turnpoints
 * to the check, then write cylinders to a competition database and let ReadTurnpoints fetch them.
 * There the expected warnings come from a small model that tracks just the route's distance from
 * the common centre.
 */
#include <gtest/gtest.h>

#include "aerotally/records/tasks/TaskCheck.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"
#include "support/CompetitionFile.h"

namespace {

using Type = TaskFormState::Type;

// Minutes since midnight, the unit of the form's times: At(12, 30) is 750. A start opening of 0
// counts as not entered, so midnight can't stand for a real opening time in these tests.
constexpr int At(int hour, int minute)
{
    return hour * 60 + minute;
}

// A valid race with an air start: window 10:00-18:00, start 12:00, land by 19:00.
TaskFormState Race()
{
    TaskFormState s;
    s.name = "Day 1";
    s.type = Type::Race;
    s.windowOpen = At(10, 0);
    s.windowClose = At(18, 0);
    s.startOpen = At(12, 0);
    s.taskEnd = At(19, 0);
    s.startOpenEnabled = true;
    return s;
}

TEST(TaskCheckTest, AValidRacePasses)
{
    const TaskCheck check(Race());
    EXPECT_TRUE(check.IsValid());
    EXPECT_EQ(check.Text(), "");
}

TEST(TaskCheckTest, StartOpenIsRequiredOnlyWhileItsPickerIsEnabled)
{
    // Setting the time to 0 while the picker stays enabled must produce the missing-field line.
    TaskFormState race = Race();
    race.startOpen = 0;
    EXPECT_EQ(TaskCheck(race).Text(),
              "Critical data still to be entered:\r\n- The start opening time must be entered.");

    // Copied from race, so startOpen is still 0 here: the form passes because of its type and the
    // disabled picker, not because a time was filled in.
    TaskFormState open = race;
    open.type = Type::Open;
    open.startOpenEnabled = false;
    EXPECT_TRUE(TaskCheck(open).IsValid());
}

TEST(TaskCheckTest, MissingFieldsAreListedUnderOneHeading)
{
    TaskFormState s;
    s.startOpenEnabled = true;
    // Ticking a box makes its time required. Both times keep their defaults, so each adds a line,
    // while the unticked goal and start closings add none.
    s.lastStartTicked = s.stoppedTicked = true;
    // The one time that is filled in, and so the one without a line in the expected text.
    s.windowClose = At(18, 0);
    EXPECT_EQ(TaskCheck(s).Text(),
              "Critical data still to be entered:"
              "\r\n- The task name must be entered.\r\n- The task type must be entered."
              "\r\n- The window opening time must be entered.\r\n- The start opening time must be entered."
              "\r\n- The last start time must be entered (or clear the check).\r\n- The land-by time must be entered."
              "\r\n- The task stopped time must be entered (or clear the check).");
}

TEST(TaskCheckTest, TimesOutOfOrder)
{
    // The change is a plain function pointer, so the lambdas can't capture anything; each gets all
    // it needs from the form passed in. The line leaves out the heading and bullet, which the loop
    // adds.
    struct Case {
        const char* what;
        void (*change)(TaskFormState&);
        const char* line;  // "" when accepted
    };
    // Equal times are not treated alike: a window closing at its opening (600 and 600) is refused,
    // as is a goal closing at the start opening, but a start may close at the minute it opens.
    const Case cases[] = {
        {"empty window", [](TaskFormState& s) { s.windowClose = s.windowOpen; }, "The window opens after it closes."},
        {"start before window", [](TaskFormState& s) { s.startOpen = At(9, 0); },
         "The start opens before the window opens."},
        {"goal closes at start open", [](TaskFormState& s) { s.goalCloseTicked = true, s.goalClose = s.startOpen; },
         "The start opens after the goal closes."},
        {"start closes at start open", [](TaskFormState& s) { s.startCloseTicked = true, s.startClose = s.startOpen; },
         ""},
        {"start closes before it opens", [](TaskFormState& s) { s.startCloseTicked = true, s.startClose = At(11, 0); },
         "The start opens after it closes."},
        {"last start after start close",
         [](TaskFormState& s) {
             // Without a schedule, a last start in a race draws the complaint tested in the next
             // case. With one, the sole broken rule is the order of 13:00 (780) and 12:30 (750).
             s.schedule = "+15*";
             s.lastStartTicked = s.startCloseTicked = true;
             s.lastStart = At(13, 0), s.startClose = At(12, 30);
         },
         "The last start time is after the start closes."},
        {"last start without schedule", [](TaskFormState& s) { s.lastStartTicked = true, s.lastStart = At(13, 0); },
         "Last Start time is not useful in a race without a start schedule."},
        {"land-by before window close (ground start)",
         [](TaskFormState& s) { s.startOpenEnabled = false, s.taskEnd = At(17, 0); },
         "The window closes after the land-by time."},
        {"stopped after land-by", [](TaskFormState& s) { s.stoppedTicked = true, s.stopped = At(20, 0); },
         "The task stop time is outside the task bounds."},
    };
    for (const Case& c : cases) {
        // A fresh form for each case, so no change carries over to the next.
        TaskFormState s = Race();
        c.change(s);
        const TaskCheck check(s);
        if (*c.line == '\0') {
            EXPECT_TRUE(check.IsValid()) << c.what << ": " << check.Text();
        } else {
            // Equality with a single bullet also proves that the change breaks no second rule; a
            // new case must therefore keep all its other times consistent.
            EXPECT_EQ(check.Text(), std::string("Inconsistent data have been entered:\r\n- ") + c.line) << c.what;
        }
    }
}

TEST(TaskCheckTest, StartSchedules)
{
    // An empty second string means accepted: surrounding blanks and empty entries between
    // semicolons do no harm. Some entries break more than one rule and fix which is reported: "@*"
    // has no integer either, yet is refused for its '*' on an absolute entry.
    const std::pair<const char*, const char*> cases[] = {
        {"@5; +10; +15*", ""},
        {"  @5;;+10 ", ""},
        {"+10; @5", "Task Drop: '@' (absolute) entries cannot follow '+' (relative)."},
        {"+15*; +10", "Task Drop: A '*' (recurring) entry must be the last entry."},
        {"@*", "Task Drop: '*' (recurring) entries must be '+' (relative)."},
        {"+*", "Task Drop: Entries must be an integer with a leading '@' or '+'."},
        {"+1*5", "Task Drop: Entries must be an integer with a leading '@' or '+'."},
        {"5", "Task Drop: Entries must begin with '@' (absolute) or '+' (relative)."},
        {"@5; +1x", "Illegal characters in task dropping schedule."},
    };
    for (const auto& [schedule, line] : cases) {
        // CheckSchedule returns its line with the break and bullet in front, ready to be appended
        // below a heading, and an empty string for a good schedule.
        EXPECT_EQ(TaskCheck::CheckSchedule(schedule), *line ? std::string("\r\n- ") + line : "") << schedule;
        TaskFormState s = Race();
        s.schedule = schedule;
        EXPECT_EQ(TaskCheck(s).IsValid(), *line == '\0') << schedule;
    }
    // The schedule is read even when fields are missing.
    TaskFormState s = Race();
    s.name.clear();
    // The schedule's complaint joins the missing-data list here instead of opening a heading for
    // inconsistent data.
    s.schedule = "5";
    EXPECT_EQ(TaskCheck(s).Text(), "Critical data still to be entered:\r\n- The task name must be entered."
                                   "\r\n- Task Drop: Entries must begin with '@' (absolute) or '+' (relative).");
}

TEST(TaskCheckTest, HeadedDistanceIsRefusedAlone)
{
    TaskFormState s = Race();
    s.type = Type::Headed;
    const TaskCheck check(s);
    EXPECT_FALSE(check.IsValid());
    EXPECT_EQ(check.Text(), "The Headed Distance task is not currently supported.");
    // Missing data take precedence: once the name is gone, the refusal of the task type no longer
    // appears.
    s.name.clear();
    EXPECT_EQ(TaskCheck(s).Text(), "Critical data still to be entered:\r\n- The task name must be entered.");
}

TEST(TaskCheckTest, AnEntryCylinderHoldingThePreviousRoutePointIsWarnedOfAndStaysValid)
{
    using Zone = CDBTaskWp::ZoneType;
    // The number is left at its default, which the expected warning prints as turnpoint 0.
    const TaskCheckTurnpoint takeOff{.name = "LAU"};
    const auto next = [](Zone zone, bool holds, bool start = false) {
        return TaskCheckTurnpoint{
            .name = "TP1", .number = 1, .zone = zone, .start = start, .holdsPreviousRoutePoint = holds};
    };
    // Each later row differs from the first in one argument, showing that a warning needs all
    // three conditions: an entry cylinder, not the start, that holds the previous route point.
    const struct Case {
        const char* what;
        TaskCheckTurnpoint turnpoint;
        bool warned;
    } cases[] = {
        {"entry cylinder around it", next(Zone::kEntryCylinder, true), true},
        {"entry cylinder short of it", next(Zone::kEntryCylinder, false), false},
        {"exit cylinder around it", next(Zone::kExitCylinder, true), false},
        {"entry start around it", next(Zone::kEntryCylinder, true, true), false},
        {"goal line across it", next(Zone::kGoalLine, true), false},
    };
    for (const Case& c : cases) {
        const TaskCheck check(Race(), {takeOff, c.turnpoint});
        EXPECT_TRUE(check.IsValid()) << c.what;
        // Warnings stay out of Text(), so code that shows just the errors would miss them.
        EXPECT_EQ(check.Text(), "") << c.what;
        EXPECT_EQ(check.Warnings(), c.warned
                                        ? "Turnpoints that may not be what was meant:\r\n- The entry cylinder of "
                                          "turnpoint 1 (TP1) holds where the route leaves turnpoint 0 (LAU), so it "
                                          "is reached at once; flight instruments take such a cylinder as one to "
                                          "leave."
                                        : "")
            << c.what;
    }
}

// Three cylinders round one centre, between a take-off 30 km west and goal 30 km east of it,
// as an open-distance task: every order of three radii (two of them equal once), each cylinder
// entry or exit. Along the shortest route the distance from the centre falls to an entry
// cylinder's radius unless it is already inside, and is an exit cylinder's radius (it is left
// across its edge); an entry cylinder is reached at once where the route before it is inside.
class ConcentricTaskCheck : public ::testing::Test {
protected:
    static constexpr double kDegreesPerKm = 1 / 111.2;

    ConcentricTaskCheck()
    {
        // The rows refer to one another by key 1, and task 1 is the one the test later reads back.
        // The waypoint keys 1 to 3 set below are those SetTurnpoints uses.
        file.Exec("update tblCompetition set comAbsAcc=0, comRelAcc=0, comCorrel=0, comDegrad=0, comWptAcc=10;"
                  "insert into tblParams (gapPk) values (1);"
                  "insert into tblEvent (evtPk, gapPk) values (1, 1);"
                  "insert into tblTask (tasPk, evtPk, gapPk, tasName, tasDate, tasTaskType) "
                  "values (1, 1, 1, 'Day', 42554.0, 3);");
        AddWaypoint(1, "LAU", -30);
        AddWaypoint(2, "CEN", 0);
        AddWaypoint(3, "GOA", 30);
    }
    void AddWaypoint(int key, const char* name, double eastKm)
    {
        // At latitude 45 a degree of longitude is shorter by cos 45°, hence the factor √2: 30 km
        // is 30 / 111.2 * 1.414, about 0.38 degrees either side of 6° east.
        const Semicircles at = LatLong::FromDegrees(6 + eastKm * kDegreesPerKm * std::sqrt(2.0), 45).ToSemicircles();
        file.Exec(text::Format("insert into tblTurnpoint (trnPk, evtPk, trnName, trnLatitude, trnLongitude) "
                               "values (%d, 1, '%s', %d, %d)",
                               key, name, at.lat, at.lon));
    }
    void SetTurnpoints(const int (&radii)[3], const bool (&exit)[3])
    {
        // Clears the previous combination first, as one test reuses the database for all of them.
        // Take-off (order 0) and goal (order 4) go in ahead of the cylinders, whose place in the
        // route comes from ttpOrder 1 to 3. The statement is left open so that the loop can append
        // its rows.
        std::string sql = "delete from tblTaskTurnpoint;"
                          "insert into tblTaskTurnpoint (ttpPk, tasPk, trnPk, ttpOrder, ttpFlags, ttpType, ttpRadius) "
                          "values (1, 1, 1, 0, 1, 1, 400), (5, 1, 3, 4, 8, 1, 400)";
        for (int i = 0; i < 3; ++i)
            sql += text::Format(", (%d, 1, 2, %d, 0, %d, %d)", i + 2, i + 1, exit[i] ? 2 : 1, radii[i]);
        file.Exec(sql);
    }

    TestServices services;
    CompetitionFile file;
};

TEST_F(ConcentricTaskCheck, WarnsWhereTheRouteBeforeLiesInsideAnEntryCylinder)
{
    // The six orders of three different radii and one with 400 m twice; with eight entry/exit
    // mixes each, 56 tasks.
    const int orders[][3] = {{400, 3000, 15000}, {400, 15000, 3000}, {3000, 400, 15000}, {3000, 15000, 400},
                             {15000, 400, 3000}, {15000, 3000, 400}, {400, 15000, 400}};
    for (const auto& radii : orders)
        for (int kinds = 0; kinds < 8; ++kinds) {
            // Each bit of kinds makes one cylinder an exit: 5 makes the first and third exits and
            // the second an entry.
            const bool exit[3] = {(kinds & 1) != 0, (kinds & 2) != 0, (kinds & 4) != 0};
            SetTurnpoints(radii, exit);
            std::string expected;
            // In metres, like the radii. It exceeds every radius, so the first cylinder is never
            // warned of and the text below can name CEN for both turnpoints.
            double fromCentre = 30000;
            for (int i = 0; i < 3; ++i) {
                if (!exit[i] && fromCentre < radii[i])
                    expected += text::Format("\r\n- The entry cylinder of turnpoint %d (CEN) holds where the route "
                                             "leaves turnpoint %d (CEN), so it is reached at once; flight "
                                             "instruments take such a cylinder as one to leave.",
                                             i + 1, i);
                // Updated after the test, which needs the distance before this cylinder. For 400,
                // 15000, 400, all entries: 30000 falls to 400; 400 < 15000 warns of turnpoint 2
                // and stays 400; 400 < 400 is false, so an equal radius gives no warning.
                fromCentre = exit[i] ? radii[i] : std::min(fromCentre, double(radii[i]));
            }
            // The form is the fixed Race(), so just the turnpoints vary between combinations.
            const TaskCheck check(Race(), TaskCheck::ReadTurnpoints(file.db.get(), 1));
            EXPECT_EQ(check.Warnings(), expected.empty() ? "" : "Turnpoints that may not be what was meant:" + expected)
                << radii[0] << (exit[0] ? " exit, " : " entry, ") << radii[1] << (exit[1] ? " exit, " : " entry, ")
                << radii[2] << (exit[2] ? " exit" : " entry");
        }
}

}  // namespace
