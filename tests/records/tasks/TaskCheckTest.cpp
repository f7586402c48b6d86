#include <gtest/gtest.h>

#include "aerotally/records/tasks/TaskCheck.h"

namespace {

using Type = TaskFormState::Type;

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
    TaskFormState race = Race();
    race.startOpen = 0;
    EXPECT_EQ(TaskCheck(race).Text(),
              "Critical data still to be entered:\r\n- The start opening time must be entered.");

    TaskFormState open = race;
    open.type = Type::Open;
    open.startOpenEnabled = false;
    EXPECT_TRUE(TaskCheck(open).IsValid());
}

TEST(TaskCheckTest, MissingFieldsAreListedUnderOneHeading)
{
    TaskFormState s;
    s.startOpenEnabled = true;
    s.lastStartTicked = s.stoppedTicked = true;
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
    struct Case {
        const char* what;
        void (*change)(TaskFormState&);
        const char* line;  // "" when accepted
    };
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
        TaskFormState s = Race();
        c.change(s);
        const TaskCheck check(s);
        if (*c.line == '\0') {
            EXPECT_TRUE(check.IsValid()) << c.what << ": " << check.Text();
        } else {
            EXPECT_EQ(check.Text(), std::string("Inconsistent data have been entered:\r\n- ") + c.line) << c.what;
        }
    }
}

TEST(TaskCheckTest, StartSchedules)
{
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
        EXPECT_EQ(TaskCheck::CheckSchedule(schedule), *line ? std::string("\r\n- ") + line : "") << schedule;
        TaskFormState s = Race();
        s.schedule = schedule;
        EXPECT_EQ(TaskCheck(s).IsValid(), *line == '\0') << schedule;
    }
    // The schedule is read even when fields are missing.
    TaskFormState s = Race();
    s.name.clear();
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
    s.name.clear();
    EXPECT_EQ(TaskCheck(s).Text(), "Critical data still to be entered:\r\n- The task name must be entered.");
}

// Turnpoints on the meridian of 6 E: a take-off at 46.0 N, then one cylinder 5 km north of the
// point before it for each case.
TEST(TaskCheckTest, AnEntryCylinderHoldingThePreviousTurnpointIsWarnedOfAndStaysValid)
{
    using Zone = CDBTaskWp::ZoneType;
    constexpr double kDegreesPer5Km = 5000 / 111200.0;
    const TaskCheckTurnpoint takeOff{"LAU", CDBTaskWp::kNoZone, 0, LatLong::FromDegrees(6, 46)};
    const auto next = [&](const char* name, Zone zone, int radius, bool start = false) {
        return TaskCheckTurnpoint{name, zone, radius, LatLong::FromDegrees(6, 46 + kDegreesPer5Km), start};
    };
    const struct Case {
        const char* what;
        TaskCheckTurnpoint turnpoint;
        bool warned;
    } cases[] = {
        {"entry cylinder around it", next("TP1", Zone::kEntryCylinder, 6000), true},
        {"entry cylinder short of it", next("TP1", Zone::kEntryCylinder, 4000), false},
        {"exit cylinder around it", next("TP1", Zone::kExitCylinder, 6000), false},
        {"entry start around it", next("TP1", Zone::kEntryCylinder, 6000, true), false},
        {"goal line across it", next("TP1", Zone::kGoalLine, 6000), false},
    };
    for (const Case& c : cases) {
        const TaskCheck check(Race(), {takeOff, c.turnpoint});
        EXPECT_TRUE(check.IsValid()) << c.what;
        EXPECT_EQ(check.Text(), "") << c.what;
        EXPECT_EQ(check.Warnings(), c.warned ? "Turnpoints that may not be what was meant:\r\n- The entry cylinder of "
                                               "TP1 holds LAU, so it is reached at once; flight instruments take "
                                               "such a cylinder as one to leave."
                                             : "")
            << c.what;
    }
    // Only the turnpoint just before counts.
    const TaskCheckTurnpoint far{"FAR", Zone::kEntryCylinder, 400, LatLong::FromDegrees(6, 46.5)};
    EXPECT_EQ(TaskCheck(Race(), {takeOff, far, next("TP2", Zone::kEntryCylinder, 6000)}).Warnings(), "");
}

}  // namespace
