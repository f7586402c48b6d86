/*
 * Checks a competition task from its input to its output: start gates and end times, parsing of
 * the compact text form, building from turnpoint rows, checking of track fixes, and the KML, JSON
 * and drawn routes. Tasks come in three ways: ClockTask sets just the time fields, Parse reads a
 * text, and TaskRows builds a full course with positions and routes. Most of the geometry
 * expectations rest on StandardRace, so moving one of its points or radii changes distances, leg
 * labels and line counts in several tests. The tests share no objects, but within a test the order
 * of steps often matters, because later checks rely on fields set earlier.
 */
#include "verify/Task.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "file/KmlDoc.h"
#include "platform/RecordingCanvas.h"
#include "support/TaskRows.h"
#include "verify/Cylinder.h"
#include "verify/FaiSector.h"
#include "verify/Flight.h"

namespace {

COleDateTime At(int hour, int minute)
{
    return TaskRows::At(hour, minute);
}
std::string Hms(const COleDateTime& t)
{
    return t.Format("%H:%M:%S");
}

// Launch, an exit start of 5 km around it, a turnpoint 20 km east, ES 20 km north of that
// and goal 1 km further.
TaskRows StandardRace()
{
    return TaskRows()
        .Launch("LAU", 0, 0)
        .Start("LAU", 0, 0, 5000)
        .Turn("TP1", 20000, 0, 1000)
        .ES("ESS", 20000, 20000, 2000)
        .Goal("GOA", 20000, 21000, 400);
}

// Follows the linked list from the first point and adds one letter for each, so a single string
// comparison checks both the kinds and their order.
std::string Kinds(const Task& task)
{
    std::string out;
    for (const CtrlPoint* p = task.GetFirst(); p != nullptr; p = p->GetNext())
        out += p->GetTypeChar();
    return out;
}

// A task with the start clock "@0 +15*" opening at 12:00.
std::unique_ptr<Task> ClockTask()
{
    // The task has no points, so the gate tests depend on these times and the clock alone. With
    // this clock the gates are 12:00, 12:15, 12:30, 12:45 and 13:00.
    auto task = std::make_unique<Task>();
    task->m_Type = Task::kRace;
    task->m_StartOpen = At(12, 0);
    task->m_StartLast = At(13, 0);
    task->m_TaskClose = At(18, 0);
    task->m_StartClock = "@0 +15*";
    return task;
}

}  // namespace

TEST(TaskTimes, StartGatesOfTheStartClock)
{
    // A time between gates takes the gate before it, a time exactly on a gate takes that gate, and
    // a time before the first takes the first. Figures after @ are minutes from the opening and
    // those after + are steps from the gate before: "+20 +20 @90" gives 12:20, 12:40 and 13:30,
    // the last lying past the 13:00 last start, so 12:59 yields 12:40. A semicolon separates
    // tokens just as a blank does.
    const struct {
        const char* clock;
        COleDateTime t;
        COleDateTime gate;
    } cases[] = {
        {"@0 +15*", At(12, 40), At(12, 30)},
        {"@0 +15*", At(11, 50), At(12, 0)},
        {"@0 +15*", At(12, 45), At(12, 45)},
        {"@0 +15*", At(15, 0), At(13, 0)},  // after the last start: taken at the last start
        {"@30 +10", At(12, 35), At(12, 30)},
        {"@30;+10", At(12, 45), At(12, 40)},
        {"+20 +20 @90", At(12, 59), At(12, 40)},
        // Tokens that are no whole minutes, and repeats under a minute, are ignored.
        {"@0 +0*", At(12, 40), At(12, 0)},
        {"@0 +x* +15*", At(12, 40), At(12, 30)},
        {"@0 + * @ +15*", At(12, 40), At(12, 30)},
    };
    for (const auto& c : cases) {
        // A fresh task for each row keeps one clock text from affecting the next.
        auto task = ClockTask();
        task->m_StartClock = c.clock;
        EXPECT_EQ(task->GetStartTime(c.t).Format("%H:%M:%S"), c.gate.Format("%H:%M:%S"))
            << c.clock << " at " << c.t.Format("%H:%M");
    }
}

TEST(TaskTimes, StartGatesAreListedWithoutChangingTheTask)
{
    const std::unique_ptr<const Task> task = ClockTask();
    std::vector<COleDateTime> gates;
    // The second argument is the largest number of gates wanted, so zero must leave the vector
    // empty.
    EXPECT_EQ(task->GetStartGates(gates, 0), 0);
    EXPECT_TRUE(gates.empty());
    // The limit of 10 is not reached: 12:00 to 13:00 in steps of 15 minutes makes 60 / 15 + 1 = 5
    // gates.
    EXPECT_EQ(task->GetStartGates(gates, 10), 5);
    std::vector<std::string> texts;
    for (const COleDateTime& g : gates)
        texts.push_back(g.Format("%H:%M"));
    // Gates are listed from the latest back to the opening, so callers must not expect ascending
    // times.
    EXPECT_EQ(texts, (std::vector<std::string>{"13:00", "12:45", "12:30", "12:15", "12:00"}));
    EXPECT_EQ(task->m_StartLast, At(13, 0));
    gates.clear();
    EXPECT_EQ(task->GetStartGates(gates, 2), 2);
}

TEST(TaskTimes, TaskEndOfAStoppedRace)
{
    auto task = StandardRace().Build(TaskRows::NewTask(Task::kRace));
    ASSERT_NE(task, nullptr);
    task->m_StartClock = "@0 +15*";
    task->m_StartLast = At(12, 30);
    task->m_StoppedTime = At(14, 0);
    // Lies between two gates on purpose: 12:20 has to count as the 12:15 gate in the checks below.
    task->GetStartPoint()->m_Check.m_LaterTime = At(12, 20);
    task->GetStartPoint()->m_Check.m_LaterRecorded = true;

    EXPECT_EQ(task->GetTaskEnd(true), At(18, 0));  // not stopped
    task->m_Stopped = true;
    EXPECT_EQ(Hms(task->GetSSTime()), "12:15:00");
    EXPECT_EQ(Hms(task->GetLastStartTime()), "12:30:00");
    // The stop is moved back by the gap between the last start and this pilot's own. 12:30 less
    // 12:15 is 15 minutes, and 14:00 less 15 minutes is 13:45, so a pilot from either gate has 1 h
    // 30 min that counts.
    EXPECT_EQ(Hms(task->GetTaskEnd(true)), "13:45:00");
    EXPECT_EQ(task->GetTaskEnd(false), At(14, 0));
    EXPECT_EQ(task->GetLaunchEnd(), At(14, 0));

    // An elapsed-time start after the last start counts as the last start.
    task->m_Type = Task::kElapsed;
    task->GetStartPoint()->m_Check.m_LaterTime = At(12, 50);
    EXPECT_EQ(task->GetSSTime(), At(12, 30));
}

TEST(TaskParse, CompactTaskTexts)
{
    // The problem text is compared exactly, blanks included. A relative time needs its base, so
    // without wo the wc+30 is reported missing as well. A required time that is invalid, such as
    // hour 24 or minute 60, is listed under both headings. The absent start of A is reported when
    // the times are in order, but not next to the invalid times in the third and fourth rows.
    const struct {
        const char* text;
        const char* problems;
    } cases[] = {
        // Each list ends in a blank and each group adds one more.
        {"race wo1100 wc+30 so1200 tc1800 A.ss.r400 B.r2000k C.es.gl", ""},
        {"race wc+30 tc1800 A.ss", "Missing: WO WC  "},
        {"race wo1100 wc1300 tc1800 so+100 sl+130 sl+2400 A", "Invalid: sl  "},
        {"race wo2400 wc1300 tc1860 so1200 A", "Invalid: wo tc  Missing: WO TC  "},
        {"fly wo1100 wc1300 tc1800 A.ss", "Missing: type  "},
        {"race wo1100 wc1300 tc1800 A", "Missing: SS  "},
        {"open wo1100 wc1300 tc1800 A.xx.r12q B.g123", "Bad WP params: xx r12q g123  "},
        {"race wo1100 wc1300 tc1800 A.ss.es B", "Incompatible: A  "},
        {"open wo1100 wc1300 tc1800 A.ss A2345678901234567890", "Bad WP params: A2345678901234567890  "},
    };
    for (const auto& c : cases) {
        Task task;
        EXPECT_EQ(task.Parse(c.text), c.problems) << c.text;
    }
}

TEST(TaskParse, TimesPointsAndFlags)
{
    Task task;
    // Offsets are hours and minutes, not plain minutes: +100 is one hour. The window close, start
    // open and task close count from wo, giving 11:30, 12:00 and 18:00, while sl counts from the
    // start open, so 12:00 plus 1:30 is 13:30.
    ASSERT_EQ(task.Parse("elap wo1100 wc+30 so+100 sl+130 gc1730 tc+700 cs@0;+15* A.ss.r400 B.es.r5k.g12 C.gl.ga"), "");
    EXPECT_EQ(task.m_Type, Task::kElapsed);
    EXPECT_EQ(task.m_WindowClose.Format("%H:%M"), "11:30");
    EXPECT_EQ(task.m_StartOpen.Format("%H:%M"), "12:00");
    EXPECT_EQ(task.m_StartLast.Format("%H:%M"), "13:30");
    EXPECT_EQ(task.m_ESClose.Format("%H:%M"), "17:30");
    EXPECT_EQ(task.m_TaskClose.Format("%H:%M"), "18:00");
    // The text gives no value for this time, and it must stay null rather than take a default.
    EXPECT_EQ(task.m_StartFirst.GetStatus(), COleDateTime::null);
    EXPECT_EQ(task.m_StartClock, "@0;+15*");
    ASSERT_EQ(task.GetCount(), 3);
    // The cast holds only because B carries the es flag, and the count asserted above guarantees
    // that there is a second point.
    const auto* b = static_cast<const EndPoint*>(task.GetFirst()->GetNext());
    EXPECT_EQ(b->GetName(), "B");
    EXPECT_EQ(b->m_Radius, 5000.0);
    // The figure after g is in tenths, so g12 reads as 1.2.
    EXPECT_DOUBLE_EQ(b->m_ESValue, 1.2);
    EXPECT_EQ(b->m_Kind, 2);
    EXPECT_EQ(task.GetLast()->m_Kind, 0x44);
    // A text gives names and radii but no positions, so even a point with r400 has no zone yet.
    EXPECT_FALSE(task.GetFirst()->HasZone());

    // A start followed by a larger cylinder of its own name is an exit start, else an entry.
    const struct {
        const char* text;
        int kind;
    } starts[] = {
        {"race wo1100 wc1300 tc1800 A.ss.r400 A.r2000", 1 | 8},
        {"race wo1100 wc1300 tc1800 A.ss.r2000 A.r400", 1 | 0x10},
        {"race wo1100 wc1300 tc1800 A.ss.r400 B.r400", 1 | 8},
    };
    // The kinds follow from the next point: a smaller cylinder of the same name (2000 then 400)
    // gives 0x10, while a larger one or a point of another name gives 8.
    for (const auto& c : starts) {
        Task t;
        t.Parse(c.text);
        EXPECT_EQ(t.GetFirst()->m_Kind, c.kind) << c.text;
    }
    Task nested;
    nested.Parse("race wo1100 wc1300 tc1800 A.r400 A.r3000 A.r1000");
    // The middle cylinder is larger than both neighbours of its name and carries both bits, 8 and
    // 0x10. The text has no start, yet the points are still there to walk.
    EXPECT_EQ(nested.GetFirst()->GetNext()->m_Kind, 0x18);
}

TEST(TaskBuilding, RaceFromTurnpointRows)
{
    auto task = StandardRace().Build();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(Kinds(*task), "dsteg");
    EXPECT_TRUE(task->m_RouteOptimised);
    EXPECT_EQ(task->GetFirst()->m_Key, 1);
    // An exit start (stored type 2) is built as the inside of its cylinder, the side the
    // pilot starts from.
    EXPECT_EQ(task->GetStartPoint()->GetZoneKind(), ZoneKind::kEntryCylinder);
    EXPECT_FALSE(task->GetStartPoint()->IsExitStart());
    // Grid metres; the distances are measured on the ground, 2e-5 longer near the grid's centre.
    EXPECT_NEAR(task->GetGoalDistance(false), 41000, 1.0);
    // The shortest routes: launch, TP1's circle and goal's (ES lies on that way); the speed
    // section from the start's edge through TP1's circle to ES's.
    EXPECT_NEAR(task->GetGoalDistance(true), 39211.06, 1);
    EXPECT_NEAR(task->GetESDistance(true), 31611.69, 1);
    EXPECT_NEAR(task->GetDistanceToES(false), 40000, 1.0);
    EXPECT_EQ(task->GetESPoint()->GetName(), "ESS");
    // An ES whose centre lies in the previous zone is passed over.
    auto inside = TaskRows()
                      .Launch("L", 0, 0)
                      .Start("S", 0, 0, 3000)
                      .Turn("T", 20000, 0, 5000)
                      .ES("E", 20000, 1000, 1000)
                      .Goal("G", 20000, 9000, 400)
                      .Build();
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->GetESPoint(), nullptr);
    EXPECT_EQ(inside->GetESTime(), inside->m_TaskClose);
    ASSERT_NE(task->grid(), nullptr);
    // Open and close times by kind.
    EXPECT_EQ(task->GetFirst()->GetTime(), At(11, 0));
    EXPECT_EQ(task->GetFirst()->GetCloseTime(), At(13, 0));
    EXPECT_EQ(task->GetStartPoint()->GetTime(), At(12, 0));
    EXPECT_EQ(task->GetLast()->GetCloseTime(), At(18, 0));
}

TEST(TaskBuilding, RowFlagsChooseTheKinds)
{
    // Rows keep their order, so turnpoints before the start and after the ES stay where they are.
    // No task results from a race without an ES, from rows without a launch, or from the standard
    // rows under kHeaded.
    const struct {
        TaskRows rows;
        Task::Type type;
        const char* kinds;  // empty: no task
    } cases[] = {
        {TaskRows()
             .Launch("L", 0, 0)
             .Turn("P", 0, 5000, 400)
             .Start("S", 0, 0, 3000)
             .Turn("T", 9000, 0, 400)
             .ES("E", 0, 9000, 400)
             .Turn("Q", 0, 9500, 400)
             .Goal("G", 0, 10000, 400),
         Task::kRace, "dtstetg"},
        // An ES row that is also goal makes both points.
        {TaskRows().Launch("L", 0, 0, true).ES("E", 0, 9000, 400, true), Task::kElapsed, "deg"},
        {TaskRows().Launch("L", 0, 0).Start("S", 0, 0, 3000).Goal("G", 0, 10000, 400), Task::kRace, ""},
        {TaskRows().Launch("L", 0, 0).Turn("T", 0, 9000, 1000, 3), Task::kOpen, "dt"},
        {TaskRows().Turn("T", 0, 9000, 1000), Task::kOpen, ""},
        {StandardRace(), Task::kHeaded, ""},
    };
    for (const auto& c : cases) {
        auto task = c.rows.Build(c.type);
        EXPECT_EQ(task != nullptr ? Kinds(*task) : std::string(), c.kinds) << c.kinds;
    }
    // The second argument changes what a stored type means: 1 is an exit cylinder with true and an
    // entry cylinder with false. A type that is not known, such as 9, gives no zone instead of a
    // default shape.
    EXPECT_EQ(TaskBuilder::ZoneKindOf(1, true), ZoneKind::kExitCylinder);
    EXPECT_EQ(TaskBuilder::ZoneKindOf(2, true), ZoneKind::kEntryCylinder);
    EXPECT_EQ(TaskBuilder::ZoneKindOf(1, false), ZoneKind::kEntryCylinder);
    EXPECT_EQ(TaskBuilder::ZoneKindOf(3, false), ZoneKind::kFaiSector);
    EXPECT_EQ(TaskBuilder::ZoneKindOf(9, false), ZoneKind::kNone);
}

TEST(TaskBuilding, GoalAtItsRealPositionAndPerPointKeys)
{
    TaskRows rows = StandardRace();
    // Moves the goal 1000 m beyond its row position, so the last leg becomes 22000 - 20000 = 2000
    // m instead of 1000 m.
    rows.rows.back().realPosition = TaskRows::Place(20000, 22000);
    auto task = rows.Build();
    ASSERT_NE(task, nullptr);
    const GridScope scope(task->grid());
    // Expects grid metres: the ground scale would add about 0.04 m over 2000 m, more than the
    // tolerance allows.
    EXPECT_NEAR(task->GetLast()->DistanceTo(task->GetLast()->GetPrev()), 2000, 0.01);
    EXPECT_EQ(task->GetLast()->m_Key, 5);
}

TEST(TaskValidation, CeilingAndAirspaceInfringementsAndReset)
{
    auto task = StandardRace().Build();
    ASSERT_NE(task, nullptr);
    // Entered before the grid reference and the fixes are made, and held to the end of the test,
    // so that they are worked out while the task's grid is in scope.
    const GridScope scope(task->grid());
    task->m_Ceiling = 2500;
    const TMGridRef middle(TaskRows::Place(40000, 40000));
    auto airspace = std::make_shared<AirspList>();
    airspace->Append(std::make_unique<Airspace>(
        "CTR", 0, 0, 3000, std::make_unique<Cylinder>(middle, 1000, 0, CylinderRules{.exit = true, .clearLeg = true})));
    task->m_Airspace = airspace;
    Flight flight;
    // With this source the altitudes that count are 2000, 2600 and 1000, not the 0 passed before
    // them.
    flight.m_AltSelector = AltitudeSource::kGps;
    TrackPoint low(TaskRows::Place(0, 0), 0, 2000, At(12, 0));
    TrackPoint high(TaskRows::Place(0, 0), 0, 2600, At(12, 1));
    // At 1000 m this fix is far below the 2500 m ceiling, so only the airspace, which reaches up
    // to 3000, can make it fail.
    TrackPoint inAirspace(TaskRows::Place(40000, 40000), 0, 1000, At(12, 2));
    // The low fix goes first because the next check needs the flight's own flag still clear; the
    // high fix sets it.
    EXPECT_FALSE(task->CheckFix(flight, low));
    EXPECT_FALSE(flight.m_Infringed || low.m_Infringement);
    EXPECT_TRUE(task->CheckFix(flight, high));
    EXPECT_TRUE(high.m_Infringement && flight.m_Infringed);
    EXPECT_TRUE(task->CheckFix(flight, inAirspace));
    // The task itself remembers which airspaces were infringed, so ResetValidation can forget them
    // without touching the shared list.
    EXPECT_TRUE(task->IsInfringed(*airspace->GetHead()));

    task->GetFirst()->m_Check.m_Achieved = true;
    task->m_PilotOptimised = true;
    // A plain pointer to a fix the task does not own, so the reset has to clear it or it could
    // outlive the track.
    task->m_LaunchFix = &low;
    task->ResetValidation();
    EXPECT_FALSE(task->IsInfringed(*airspace->GetHead()));
    EXPECT_FALSE(task->GetFirst()->m_Check.m_Achieved || task->m_PilotOptimised);
    EXPECT_EQ(task->m_LaunchFix, nullptr);
    EXPECT_NEAR(task->GetGoalDistance(true), 39211.06, 1);  // the task routes stay
}

TEST(TaskOutputs, KmlRouteAndLiveJson)
{
    auto task = StandardRace().Build();
    ASSERT_NE(task, nullptr);
    KmlDoc doc;
    doc.InitTask("Task");
    task->WriteKml(doc, 0);
    std::vector<std::string> legs;
    for (XmlNode p = doc.RouteFolder().FirstChild("Placemark"); p; p = p.NextSibling("Placemark"))
        legs.push_back(p.FirstChild("name").Text());
    // Five points give four legs, measured along the shortest route. The first runs from the
    // launch to the edge of the 5 km start, which bears the same name. The rounded legs add up to
    // 39.22 km against a route of 39.21 km, so the labels must not be summed to check the total.
    EXPECT_EQ(legs, (std::vector<std::string>{"LAU - LAU:  5.00 km", "LAU - TP1:  14.31 km", "TP1 - ESS:  17.31 km",
                                              "ESS - GOA:  2.60 km"}));
    std::string json;
    task->AppendLiveJson(json);
    // The five line ends include the one after the closing bracket.
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 5);
    EXPECT_TRUE(json.ends_with("]\r\n"));
}

TEST(TaskOutputs, DrawingTheRoutes)
{
    auto task = StandardRace().Build();
    ASSERT_NE(task, nullptr);
    auto canvas = std::make_shared<RecordingCanvas>();
    Plotter plotter;
    plotter.SetView(task->GetBoundingRect(Framing::kExitStartByCentre), 0, 0, true);
    plotter.BeginPaint(canvas, MapMode::Isotropic);
    // Reads the canvas anew at each call, so the same lambda serves both drawings.
    const auto linesIn = [&](Colour colour) {
        const auto lines = canvas->OpsOf(CanvasOp::Kind::Line);
        return std::count_if(lines.begin(), lines.end(),
                             [colour](const CanvasOp& op) { return op.pen.colour == colour; });
    };
    const Colour route = MakeColour(0xFF, 0xA0, 0xA0);
    const Colour section = MakeColour(0x8C, 0xC8, 0x8C);
    const Colour pilot = MakeColour(0xA0, 0xA0, 0xFF);
    task->Draw(&plotter);
    EXPECT_EQ(linesIn(route), 4);
    EXPECT_EQ(linesIn(section), 2);  // start, turnpoint, ES
    // The pilot route (in the pen the points are drawn under) only once a validation made one.
    const auto withoutPilot = linesIn(pilot);
    task->m_PilotOptimised = true;
    // Without this the lines of the first drawing would be counted again.
    canvas->Clear();
    task->Draw(&plotter);
    EXPECT_EQ(linesIn(pilot), withoutPilot + 4);
}
