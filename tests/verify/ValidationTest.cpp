#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "ValidationFixture.h"
#include "platform/Text.h"
#include "verify/LocalTime.h"
#include "verify/Sector.h"

namespace {

// What a result record reads back from a validated flight.
struct Outcome {
    bool started, es, goal, stop;
    int reached;
    double distance, stopDistance;
    COleDateTime ss, es_time;
    std::string text;

    static Outcome Of(const Flight& f)
    {
        return {f.m_Started,  f.m_ReachedES,    f.m_ReachedGoal, f.m_Stop,   f.m_Reached,
                f.m_Distance, f.m_StopDistance, f.m_SSTime,      f.m_ESTime, f.m_ResultText};
    }
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.reached << " " << o.distance << " " << o.text;
}

class Validation : public ValidationFixture {
protected:
    // After the rows, TP1 20 km east of the launch, ES 20 km north of it and goal beyond.
    static std::unique_ptr<Task> OnToGoal(TaskRows rows, Task::Type type)
    {
        return rows.Turn("TP1", 20000, 0, 1000)
            .ES("ESS", 20000, 20000, 1000)
            .Goal("GOA", 20000, 21000, 400)
            .Build(type);
    }
    // A start around the launch, then on to goal.
    static std::unique_ptr<Task> StartAroundLaunch(Task::Type type, double radius, bool exit)
    {
        return OnToGoal(LocalRows().Launch("LAU", 0, 0).Start("SSS", 0, 0, radius, exit), type);
    }
    // A manual flight in goal, started 14:15 and at ES 15:30 local time.
    static Flight ManualGoal()
    {
        Flight f;
        f.m_Manual = true;
        f.m_ManualReached = Flight::kManualGoal;
        f.m_ManualSSTime = COleDateTime(1899, 12, 30, 14, 15, 0);
        f.m_ManualESTime = COleDateTime(1899, 12, 30, 15, 30, 0);
        return f;
    }
};

TEST_F(Validation, SixPointRaceInGoalAndAtES)
{
    auto task = SixPoints().Build(Task::kElapsed);
    ASSERT_NE(task, nullptr);

    Flight goal = SixPointFlight();
    EXPECT_TRUE(task->Validate(goal));
    EXPECT_EQ(goal.m_Reached, 6);
    EXPECT_TRUE(goal.m_Started && goal.m_ReachedES);
    EXPECT_DOUBLE_EQ(goal.m_Distance, task->GetGoalDistance(false));
    EXPECT_NEAR(goal.m_Distance, 64000.0, 2.0);  // grid metres, measured on the ground
    EXPECT_EQ(goal.m_BestGoalRemain, 0.0);
    // Exit at 5 km: 12:05 + 500 s; ES entered at 2 km out: 11:00 + 9700 s; local time +2 h.
    EXPECT_EQ(goal.m_ResultText, "GOAL!   64.0 km flown,   SS: 14:13:20, ES: 15:41:40,   Time: 01:28:20.");

    // Landed 1 km short of goal (after reaching ES): five points passed count as 4.
    Flight es = SixPointFlight(3000);
    EXPECT_FALSE(task->Validate(es));
    EXPECT_EQ(es.m_Reached, 4);
    EXPECT_TRUE(es.m_ReachedES);
    EXPECT_EQ(es.m_BestESRemain, 0.0);
    EXPECT_EQ(es.m_ResultText.rfind("Passed: LAU SS(SSS) TP1 TP2 ES(ESS),   0.6 km to Goal(GOA),   ", 0), 0u)
        << es.m_ResultText;
    EXPECT_NE(es.m_ResultText.find(",   SS: 14:13:20, ES: 15:41:40,   Time: 01:28:20."), std::string::npos);
    EXPECT_NEAR(es.m_Distance, task->GetGoalDistance(false) - task->GetFirst()->m_OptRemain[PilGoal], 1e-6);
}

TEST_F(Validation, TasksOfTwoEventsKeepTheirOwnTimesAndLeaveTheThreadAsItWas)
{
    // Two events, UTC+2 and UTC-5, validated alternately on one thread.
    auto east = SixPoints().Build(Task::kElapsed);
    auto west = TaskRows(SixPoints()).LocalOffset(COleDateTimeSpan(0, -5, 0, 0)).Build(Task::kElapsed);
    const std::shared_ptr<const LocalGrid> gridBefore = LocalGrid::Current();
    const COleDateTimeSpan offsetBefore = GetLocalTimeOffset();
    for (int round = 0; round < 2; ++round) {
        Flight a = SixPointFlight();
        east->Validate(a);
        EXPECT_EQ(a.m_ResultText, "GOAL!   64.0 km flown,   SS: 14:13:20, ES: 15:41:40,   Time: 01:28:20.");
        Flight b = SixPointFlight();
        west->Validate(b);
        EXPECT_EQ(b.m_ResultText, "GOAL!   64.0 km flown,   SS: 07:13:20, ES: 08:41:40,   Time: 01:28:20.");
        EXPECT_EQ(GetLocalTimeOffset(), offsetBefore);
        EXPECT_EQ(LocalGrid::Current(), gridBefore);
    }
}

TEST_F(Validation, PilotsOneAfterAnotherMatchEachAlone)
{
    // A restarts: back into the start cylinder and out again; B never starts.
    using Maker = Flight (*)();
    const Maker restart = [] {
        return Fly({{0, 0, 1800},
                    {0, 200, 3900},
                    {6000, 0, 4500},
                    {0, 0, 5100},
                    {20000, 0, 7100},
                    {20000, 20000, 9100},
                    {0, 20000, 11100},
                    {0, 16000, 11500}});
    };
    const Maker stay = [] { return Fly({{0, 0, 1800}, {0, 3000, 5000}}); };
    const Maker straight = [] { return SixPointFlight(); };

    for (const auto& [first, second] :
         {std::pair{restart, straight}, std::pair{restart, stay}, std::pair{straight, restart}}) {
        auto alone = SixPoints().Build(Task::kElapsed);
        Flight b = second();
        alone->Validate(b);
        const Outcome expected = Outcome::Of(b);

        auto shared = SixPoints().Build(Task::kElapsed);
        Flight a = first();
        shared->Validate(a);
        const Outcome firstAlone = Outcome::Of(a);
        Flight b2 = second();
        shared->Validate(b2);
        EXPECT_EQ(Outcome::Of(b2), expected);
        // And the same flight again gives the same result.
        shared->Validate(a);
        EXPECT_EQ(Outcome::Of(a), firstAlone);
    }
}

TEST_F(Validation, AgainAndAfterAFixMovedEveryValueIsThatOfAFreshFlight)
{
    // Every fix's remaining distances and the sums made of them, bit for bit.
    struct Values {
        Outcome outcome;
        double leadOut, estimate, bestGoalRemain, bestESRemain;
        std::vector<double> fixes;

        static Values Of(const Flight& f)
        {
            Values v{Outcome::Of(f), f.m_LeadOut, f.m_Estimate, f.m_BestGoalRemain, f.m_BestESRemain, {}};
            for (const TrackPoint* fix = f.GetHead(); fix != nullptr; fix = fix->GetNext())
                v.fixes.insert(v.fixes.end(), {fix->m_GoalDistance, fix->m_ESDistance});
            return v;
        }
        bool operator==(const Values&) const = default;
    };
    const auto moveAFix = [](Flight& f) {
        TrackPoint* fix = FixAt(f, 7000);
        f.InsertAfter(std::make_unique<TrackPoint>(TaskRows::Place(20300, 11000), 1500, 1500, fix->GetTime()), fix);
        f.Remove(fix);
    };
    for (const int variant : {0, 1})
        for (const double end : {4300.0, 3000.0}) {
            auto task = SixPoints().Build(Task::kRace);
            task->m_PerimeterDistances = variant != 0;
            const auto validated = [&](Flight f) {
                f.m_Variant = variant;
                task->Validate(f);
                return f;
            };
            Flight flight = validated(SixPointFlight(end));
            const Values fresh = Values::Of(flight);
            EXPECT_GT(fresh.leadOut, 0.0);
            task->Validate(flight);
            EXPECT_TRUE(Values::Of(flight) == fresh) << variant << " " << end;

            moveAFix(flight);
            task->Validate(flight);
            Flight moved = SixPointFlight(end);
            moveAFix(moved);
            const Values expected = Values::Of(validated(std::move(moved)));
            EXPECT_FALSE(expected == fresh);
            EXPECT_TRUE(Values::Of(flight) == expected) << variant << " " << end;
        }
}

TEST_F(Validation, RestartMovesTheStartTime)
{
    auto task = SixPoints().Build(Task::kElapsed);
    Flight f = Fly({{0, 0, 1800},
                    {0, 200, 3900},
                    {6000, 0, 4500},
                    {0, 0, 5100},
                    {20000, 0, 7100},
                    {20000, 20000, 9100},
                    {0, 20000, 11100},
                    {0, 16000, 11500}});
    ASSERT_TRUE(task->Validate(f));
    // Out at 5 km (12:13:20), back in at 12:16:40 (no start), out again at 5100 + 500 s: the
    // start moves there.
    EXPECT_EQ(f.m_SSTime.Format("%H:%M:%S"), "14:33:20");
}

TEST_F(Validation, ExitStartLeftOnceFromATakeOffInsideIt)
{
    // A 4995 m exit start as the task form stores it, round the take-off; due east out of it
    // at 10 m/s from 12:05:03, so the edge lies between the fixes of 12:13:13 and 12:13:23.
    auto task = StartAroundLaunch(Task::kElapsed, 4995, true);
    ASSERT_NE(task, nullptr);
    Flight f = Fly({{0, 0, 1800}, {0, 0, 3903}, {15000, 0, 5403}});
    task->Validate(f);
    EXPECT_TRUE(f.m_Started);
    EXPECT_NEAR((task->GetStartPoint()->m_Check.m_LaterTime - At(4403)).GetTotalSeconds(), -0.5, 0.01);
    EXPECT_EQ(f.m_ResultText.rfind("Passed: LAU SS(SSS),   4.0 km to TP1,   15.0 km flown", 0), 0u) << f.m_ResultText;

    // Out before the opening and never back: not started, 5 km short of the start's edge.
    Flight early = Fly({{0, 0, 1800}, {10000, 0, 2800}, {10000, 0, 5000}});
    task->Validate(early);
    EXPECT_FALSE(early.m_Started);
    EXPECT_EQ(early.m_ResultText.rfind("Passed: LAU,   5.0 km to SS(SSS),   ", 0), 0u) << early.m_ResultText;
}

TEST_F(Validation, TheStartToleranceFavoursThePilot)
{
    // A 1 km start round the take-off with a 5 m tolerance (the relative accuracy), as FS's 0.5 %
    // gives: a pilot who crosses the circle narrowed (exit start) or widened (entry start) by it
    // is started. After the opening he turns at the given distance from the centre, back
    // toward where he came from, and lands there.
    struct Case {
        bool exit;
        double turnAt;  // metres from the start's centre
        bool started;
    };
    for (const Case c : {Case{true, 996, true}, Case{true, 994, false}, Case{true, 1001, true}, Case{false, 1004, true},
                         Case{false, 1006, false}, Case{false, 999, true}}) {
        TaskRows rows = LocalRows();
        rows.accuracy = Errors(0, 5, 0, 0, 10);
        // An entry start lies 3 km east of the take-off, which stays outside it.
        const double centre = c.exit ? 0 : 3000;
        auto task = OnToGoal(rows.Launch("LAU", 0, 0).Start("SSS", centre, 0, 1000, c.exit), Task::kElapsed);
        ASSERT_NE(task, nullptr);
        const double turn = c.exit ? c.turnAt : centre - c.turnAt;
        Flight f = Fly({{0, 0, 1800}, {0, 0, 3900}, {turn, 0, 4000}, {0, 0, 4100}, {0, 0, 4400}});
        task->Validate(f);
        EXPECT_EQ(f.m_Started, c.started) << (c.exit ? "exit " : "entry ") << c.turnAt;
    }
}

TEST_F(Validation, APilotInTheStartBandAtAGateStartsThere)
{
    // A 10 km start with a 1 % tolerance: its band runs from 9.9 to 10.1 km out. From 11:50 the
    // pilot waits at the given distance from the start's centre, then, when asked, moves to
    // another one; a minute later he flies east at 10 m/s (out of an exit start, into an entry
    // start) through TP1, or lands short of it. Within the band at a gate he is started: in a
    // race at the latest gate he waited through, in elapsed time where he leaves the band.
    // Beyond it at the opening, having crossed it before, he is early as he would be without a
    // tolerance.
    struct Case {
        const char* what;
        bool exit;
        Task::Type type;
        const char* clock;  // gates after the 12:00 opening
        double waitAt;      // metres from the start's centre
        double until;       // seconds after 11:00
        double then;        // metres from the centre a minute later, 0 for none
        double landAt;      // metres east of the take-off (TP1 lies 19 to 21 km east)
        const char* ss;     // local start time, null when not started
    };
    const Case cases[] = {
        {"exit, inside the nominal edge", true, Task::kRace, "", 9950, 3900, 0, 30000, "14:00:00"},
        {"exit, outside it", true, Task::kRace, "", 10050, 3900, 0, 30000, "14:00:00"},
        {"exit, beyond the band", true, Task::kRace, "", 10150, 3900, 0, 30000, nullptr},
        {"exit, back into the band", true, Task::kRace, "", 10150, 3900, 10050, 30000, "14:00:00"},
        {"exit, through the third gate", true, Task::kRace, "@0 +10*", 10050, 4900, 0, 30000, "14:20:00"},
        {"exit, through the third gate, short of TP1", true, Task::kRace, "@0 +10*", 10050, 4900, 0, 15000, "14:20:00"},
        {"exit, elapsed time", true, Task::kElapsed, "", 10050, 3900, 0, 30000, "14:05:05"},
        {"exit, elapsed time, short of TP1", true, Task::kElapsed, "@0 +10*", 9950, 4900, 0, 15000, "14:21:55"},
        {"entry, outside the nominal edge", false, Task::kRace, "", 10050, 3900, 0, 30000, "14:00:00"},
        {"entry, inside it", false, Task::kRace, "", 9950, 3900, 0, 30000, "14:00:00"},
        {"entry, beyond the band", false, Task::kRace, "", 9850, 3900, 0, 30000, nullptr},
        {"entry, through the second gate", false, Task::kRace, "@0 +10*", 9950, 4300, 0, 30000, "14:10:00"},
        {"entry, elapsed time", false, Task::kElapsed, "", 10050, 3900, 0, 30000, "14:05:15"},
    };
    for (const Case& c : cases) {
        TaskRows rows = LocalRows();
        rows.accuracy = Errors(0, 0, 0, 1000, 10);
        // An exit start round the take-off; an entry start 15 km east of it.
        const double centre = c.exit ? 0 : 15000;
        auto task = OnToGoal(rows.Launch("LAU", 0, 0).Start("SSS", centre, 0, 10000, c.exit), c.type);
        ASSERT_NE(task, nullptr);
        task->m_StartClock = c.clock;
        const auto at = [&](double fromCentre) { return c.exit ? fromCentre : centre - fromCentre; };
        std::vector<Way> ways{{0, 0, 1800}, {at(c.waitAt), 0, 3000}, {at(c.waitAt), 0, c.until}};
        if (c.then != 0)
            ways.push_back({at(c.then), 0, c.until + 60});
        ways.push_back({c.landAt, 0, ways.back().seconds + (c.landAt - ways.back().east) / 10});
        Flight f = Fly(ways);
        task->Validate(f);
        EXPECT_EQ(f.m_Started, c.ss != nullptr) << c.what << ": " << f.m_ResultText;
        if (c.ss != nullptr) {
            EXPECT_EQ(f.m_SSTime.Format("%H:%M:%S"), c.ss) << c.what;
        }
    }
}

TEST_F(Validation, AStartLineHasItsBandOnBothSides)
{
    // A start line 10 km east of the take-off, 10 km long, with a 1 % tolerance: its band runs
    // 50 m either side of it. The pilot flies east at 10 m/s, or waits on the way from 11:50 to
    // 12:05 at the given distance beyond the line. Crossing it as the start closes at 13:00, he
    // leaves the near side of the band before the fix of 13:00 and starts, though he reaches
    // the far side only after it.
    struct Case {
        const char* what;
        double waitAt;  // metres beyond the line, or 0: no wait, at the line at 12:59:57
        bool started;
    };
    const Case cases[] = {
        {"waits in the band at the opening", 20, true},
        {"waits beyond it", 80, false},
        {"crosses the line as the start closes", 0, true},
    };
    for (const Case& c : cases) {
        TaskRows rows = LocalRows();
        rows.accuracy = Errors(0, 0, 0, 1000, 10);
        auto task = OnToGoal(rows.Launch("LAU", 0, 0).StartLine("SSS", 10000, 0, 5000), Task::kRace);
        ASSERT_NE(task, nullptr);
        const std::vector<Way> ways = c.waitAt != 0 ? std::vector<Way>{{0, 0, 1800},
                                                                       {10000 + c.waitAt, 0, 3000},
                                                                       {10000 + c.waitAt, 0, 3900},
                                                                       {30000, 0, 5900}}
                                                    : std::vector<Way>{{0, 0, 1800}, {9930, 0, 7190}, {30000, 0, 9197}};
        Flight f = Fly(ways);
        task->Validate(f);
        EXPECT_EQ(f.m_Started, c.started) << c.what << ": " << f.m_ResultText;
        if (c.started) {
            EXPECT_EQ(f.m_SSTime.Format("%H:%M:%S"), "14:00:00") << c.what;
        }
    }
}

TEST_F(Validation, AStartLineFlownRoundItsEndStartsNobody)
{
    // A start line 10 km long, 10 km east of the take-off, TP1 east of it. The pilot waits 1 km
    // behind the line, flies north round its north end to TP1, ES and goal: he never crosses it,
    // with a tolerance or without.
    for (const int degradation : {0, 500, 1000}) {
        TaskRows rows = LocalRows();
        rows.accuracy = Errors(0, 0, 0, degradation, 10);
        auto task = OnToGoal(rows.Launch("LAU", 0, 0).StartLine("SSS", 10000, 0, 5000), Task::kRace);
        ASSERT_NE(task, nullptr);
        Flight f = Fly({{0, 0, 1800},
                        {9000, 0, 3000},
                        {9000, 0, 3900},
                        {9000, 6000, 4500},
                        {20000, 6000, 5600},
                        {20000, 0, 6200},
                        {20000, 20000, 8200},
                        {20000, 21000, 8300}});
        task->Validate(f);
        EXPECT_FALSE(f.m_Started) << degradation << ": " << f.m_ResultText;
        EXPECT_FALSE(f.m_ReachedGoal) << degradation;
    }
}

TEST_F(Validation, BatchByBatchEqualsOnePass)
{
    for (const Task::Mode mode : {Task::kLive, Task::kLiveGaps}) {
        auto whole = SixPoints().Build(Task::kElapsed);
        Flight once = SixPointFlight(3000);
        whole->Validate(once, {.mode = mode});

        auto task = SixPoints().Build(Task::kElapsed);
        Flight all = SixPointFlight(3000);
        Flight live;
        live.m_AltSelector = all.m_AltSelector;
        TrackPoint* from = nullptr;
        int batch = 0;
        while (!all.IsEmpty()) {
            // Batches of 37 fixes, moved over one by one.
            TrackPoint* firstNew = nullptr;
            for (int i = 0; i < 37 && !all.IsEmpty(); ++i) {
                auto fix = std::unique_ptr<TrackPoint>(static_cast<TrackPoint*>(all.Remove(all.GetHead()).release()));
                TrackPoint* added = static_cast<TrackPoint*>(live.Append(std::move(fix)));
                if (firstNew == nullptr)
                    firstNew = added;
            }
            task->Validate(live, {.from = batch++ == 0 ? nullptr : firstNew, .mode = mode});
            from = firstNew;
        }
        (void)from;
        EXPECT_EQ(Outcome::Of(live), Outcome::Of(once)) << "mode " << static_cast<int>(mode);
        EXPECT_EQ(task->GetStartPoint()->m_Check.m_LaterTime, whole->GetStartPoint()->m_Check.m_LaterTime);
    }
}

TEST_F(Validation, OpenAndCloseTimesAreInclusive)
{
    // Inside the exit start cylinder (open 12:00 to 13:00) up to a fix on its edge, one fix
    // outside it at the given time, then back inside: the crossing is the edge fix's time, 10 s
    // before, and the fix outside counts up to the close.
    struct Case {
        double outAt;
        bool started;
    };
    for (const Case c : {Case{3610, true}, Case{3600, false}, Case{7200, true}, Case{7210, false}}) {
        auto task = SixPoints().Build(Task::kElapsed);
        Flight f = Fly({{0, 0, 1800}, {0, 5000, c.outAt - 10}, {0, 6000, c.outAt}, {0, 100, c.outAt + 10}});
        task->Validate(f);
        EXPECT_EQ(f.m_Started, c.started) << c.outAt;
        EXPECT_EQ(task->GetStartPoint()->m_Check.m_Achieved, c.started) << c.outAt;
    }
}

TEST_F(Validation, EntryStartEnteredAcrossTheOpening)
{
    // Into a 5 km entry start on the leg between a fix before and one after 12:00: started
    // when the crossing is at or after the opening, at the crossing; leaving the cylinder
    // afterwards is no start.
    struct Case {
        double crossing;  // seconds after 11:00 where the leg enters the cylinder
        bool started;
        const char* ss;
    };
    for (const Case c : {Case{3605, true, "14:00:05"}, Case{3595, false, ""}}) {
        auto task = StartAroundLaunch(Task::kElapsed, 5000, false);
        ASSERT_NE(task, nullptr);
        // 1 km a fix at 100 m/s around the crossing: 5.5 km out 5 s before it, 4.5 km 5 s after.
        const double before = c.crossing - 5, after = c.crossing + 5;
        Flight f = Fly({{-10000, 0, 1800}, {-5500, 0, before}, {-4500, 0, after}, {10000, 0, after + 1450}}, 5);
        task->Validate(f);
        EXPECT_EQ(f.m_Started, c.started) << c.crossing;
        if (c.started) {
            EXPECT_EQ(f.m_SSTime.Format("%H:%M:%S"), c.ss);
        }
    }
}

TEST_F(Validation, StartIsTheLastCrossingItsWayBeforeTheNextPoint)
{
    // Ten-minute gates from 12:00; starts 5 km around the launch, TP1 20 km east.
    const auto exitStart = [] { return SixPoints().Build(Task::kRace); };
    const auto entryStart = [] { return StartAroundLaunch(Task::kRace, 5000, false); };
    struct Case {
        const char* what;
        std::unique_ptr<Task> (*task)();
        std::initializer_list<Way> ways;
        double crossing;   // seconds after 11:00
        const char* gate;  // local
    };
    const Case cases[] = {
        {"exit, back in, out again",
         +exitStart,
         {{0, 0, 1800}, {0, 200, 3900}, {6000, 0, 4500}, {0, 0, 5100}, {20000, 0, 7100}},
         5600,
         "14:30:00"},
        {"out before the opening, again after it",
         +exitStart,
         {{0, 0, 1800}, {6000, 0, 2400}, {0, 0, 3000}, {0, 0, 4000}, {20000, 0, 6000}},
         4500,
         "14:10:00"},
        {"TP1 never reached: the first exit",
         +exitStart,
         {{0, 0, 1800}, {0, 200, 3900}, {6000, 0, 4500}, {0, 0, 5100}, {10000, 0, 6100}},
         4400,
         "14:10:00"},
        {"in, out, in again",
         +entryStart,
         {{-10000, 0, 1800},
          {-10000, 0, 3900},
          {-2000, 0, 4700},
          {-10000, 0, 5500},
          {-10000, 0, 5600},
          {20000, 0, 8600}},
         6100,
         "14:40:00"},
        {"in before the opening, again after it",
         +entryStart,
         {{-10000, 0, 1800}, {-2000, 0, 2600}, {-10000, 0, 3400}, {-10000, 0, 4000}, {20000, 0, 7000}},
         4500,
         "14:10:00"},
        {"TP1 never reached: the first entry",
         +entryStart,
         {{-10000, 0, 1800}, {-10000, 0, 3900}, {-2000, 0, 4700}, {-10000, 0, 5500}, {10000, 0, 7500}},
         4400,
         "14:10:00"},
    };
    for (const Case& c : cases) {
        auto task = c.task();
        ASSERT_NE(task, nullptr);
        task->m_StartClock = "@0 +10*";
        Flight f = Fly(c.ways);
        task->Validate(f);
        EXPECT_TRUE(f.m_Started) << c.what;
        EXPECT_NEAR((task->GetStartPoint()->m_Check.m_LaterTime - At(c.crossing)).GetTotalSeconds(), 0.0, 0.5)
            << c.what;
        EXPECT_EQ(f.m_SSTime.Format("%H:%M:%S"), c.gate) << c.what;
    }
}

TEST_F(Validation, BestFixBeforeAPointReachedLaterIsMeasuredThroughIt)
{
    // The best fix is 500 m outside A (8 km); A is entered a little later further south,
    // where every fix is further from goal.
    auto task = LocalRows()
                    .Launch("LAU", 0, 0)
                    .Start("SSS", 0, 0, 2000)
                    .Turn("A", 30000, 0, 8000)
                    .ES("B", 10000, 30000, 1000, true)
                    .Build(Task::kRace);
    ASSERT_NE(task, nullptr);
    task->m_PerimeterDistances = true;
    Flight f = Fly({{0, 0, 3600}, {0, 0, 3700}, {21500, 0, 5850}, {22200, -1500, 6020}, {25000, -8000, 6720}});
    f.m_Variant = 1;
    f.m_BestPositionMode = true;
    task->Validate(f);
    CtrlPoint* a = task->GetStartPoint()->GetNext();
    ASSERT_TRUE(a->m_Check.m_Achieved);
    ASSERT_EQ(f.m_BestFix, FixAt(f, 5850));
    EXPECT_EQ(f.m_BestHeading, a);

    const auto flownThrough = [&](CtrlPoint* first) {
        task->m_PilotOptimised = false;
        task->OptimisePilot(f.m_BestFix->GetGridRef(), first, false);
        return task->GetGoalDistance(true) - task->GetFirst()->m_OptRemain[PilGoal];
    };
    EXPECT_NEAR(f.m_Distance, flownThrough(a), 1.0);
    // Past A the route would be some 420 m shorter.
    EXPECT_GT(flownThrough(a->GetNext()) - f.m_Distance, 400.0);
}

TEST_F(Validation, LandingBehindTheStartFliesNothing)
{
    for (const int variant : {0, 1}) {
        auto task = SixPoints().Build(Task::kRace);
        task->m_PerimeterDistances = variant != 0;
        Flight f = Fly({{0, 0, 3600}, {-4500, 0, 4100}});
        f.m_Variant = variant;
        task->Validate(f);
        EXPECT_EQ(f.m_Distance, 0.0) << variant;
        EXPECT_EQ(f.m_StopDistance, 0.0) << variant;
        EXPECT_NE(f.m_ResultText.find(",   0.0 km flown."), std::string::npos) << f.m_ResultText;
    }
}

TEST_F(Validation, TakeOffRule)
{
    auto task = SixPoints().Build(Task::kElapsed);
    {
        // A declared launch before the window opens is the take-off.
        Flight f = Fly({{0, 0, -600}, {0, 100, 1800}});
        f.m_BeginFix = FixAt(f, -300);
        task->Validate(f);
        EXPECT_EQ(task->m_LaunchFix, f.m_BeginFix);
        EXPECT_TRUE(task->GetFirst()->m_Check.m_Achieved);
    }
    {
        // A declared launch after the end of launching: no take-off.
        Flight f = Fly({{0, 0, 1800}, {0, 100, 26000}}, 100);
        f.m_BeginFix = FixAt(f, 25900);
        task->Validate(f);
        EXPECT_EQ(task->m_LaunchFix, nullptr);
        EXPECT_EQ(f.m_Reached, 0);
        EXPECT_EQ(f.m_ResultText, "No valid track. Tracklog runs from 03/07/16 13:30:00 - 03/07/16 20:13:20");
    }
    {
        // A track two days after the window.
        Flight f = Fly({{0, 0, 2 * 86400.0}, {0, 100, 2 * 86400.0 + 100}});
        task->Validate(f);
        EXPECT_EQ(task->m_LaunchFix, nullptr);
        EXPECT_EQ(f.m_ResultText.rfind("No valid track.", 0), 0u);
    }
    {
        Flight f = Fly({{0, 0, 1800}, {0, 100, 1900}});
        for (TrackPoint* p = f.GetHead(); p != nullptr; p = p->GetNext())
            p->m_Event = true;
        task->Validate(f);
        EXPECT_EQ(f.m_ResultText, "No tracklog. Check GPS settings.");
    }
}

TEST_F(Validation, TakeOffThatIsTheStart)
{
    auto task = LocalRows()
                    .Launch("LAU", 0, 0, true)
                    .Turn("TP1", 10000, 0, 1000)
                    .ES("ESS", 20000, 0, 1000)
                    .Goal("GOA", 20000, 2000, 400)
                    .Build(Task::kElapsed);
    ASSERT_NE(task, nullptr);
    Flight f = Fly({{0, 0, 3700}, {20000, 0, 5700}, {20000, 2000, 5900}});
    ASSERT_TRUE(task->Validate(f));
    EXPECT_TRUE(f.m_Started);
    EXPECT_EQ(f.m_SSTime.Format("%H:%M:%S"), "14:01:40");
}

TEST_F(Validation, ESThatIsAlsoGoal)
{
    auto task = LocalRows()
                    .Launch("LAU", 0, 0)
                    .Start("SSS", 0, 0, 3000)
                    .Turn("TP1", 10000, 0, 1000)
                    .ES("ESS", 10000, 10000, 1000, true)
                    .Build(Task::kRace);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->GetCount(), 5);
    Flight f = Fly({{0, 0, 3700}, {10000, 0, 4700}, {10000, 10000, 5700}});
    EXPECT_TRUE(task->Validate(f));
    EXPECT_TRUE(f.m_ReachedES);
    EXPECT_EQ(f.m_Reached, 5);
}

TEST_F(Validation, OpenDistanceBeyondTheLastPoint)
{
    auto task = LocalRows().Launch("LAU", 0, 0).Turn("TP1", 10000, 0, 1000).Build(Task::kOpen);
    ASSERT_NE(task, nullptr);
    Flight f = Fly({{0, 0, 3700}, {15000, 0, 5200}, {13000, 0, 5400}});
    EXPECT_FALSE(task->Validate(f));
    EXPECT_FALSE(f.m_ReachedGoal);
    EXPECT_TRUE(task->GetLast()->m_Check.m_Achieved);
    EXPECT_NEAR(f.m_BestOpenDistance, 5000.0, 1.0);
    EXPECT_NEAR(f.m_Distance, 15000.0, 1.0);
    EXPECT_EQ(f.m_ResultText, "Passed: LAU TP1,   5.0 km to TP1,   15.0 km flown.");
    EXPECT_EQ(f.m_Reached, 1);
}

TEST_F(Validation, ManualFlights)
{
    auto task = SixPoints().Build(Task::kRace);
    task->m_StartClock = "@0 +15*";
    {
        Flight f = ManualGoal();
        EXPECT_TRUE(task->Validate(f));
        EXPECT_EQ(f.m_Reached, 6);
        EXPECT_EQ(f.m_LeadOut, 0.0);
        EXPECT_EQ(task->GetStartPoint()->m_Check.m_LaterTime, TaskRows::At(12, 15));
        EXPECT_EQ(f.m_ResultText, "GOAL!   64.0 km flown,   SS: 14:15:00, ES: 15:30:00,   Time: 01:15:00.");
    }
    {
        // Landed out with a reached count of 2: three points achieved, the race values from
        // the landing toward the fourth, 2 counted.
        const auto landing = std::make_unique<TrackPoint>(TaskRows::Place(20000, 10000), 0, 0, At(0));
        Flight f;
        f.m_Manual = true;
        f.m_ManualReached = 2;
        f.m_FinishFix = landing.get();
        EXPECT_FALSE(task->Validate(f));
        const CtrlPoint* third = task->GetFirst()->GetNext()->GetNext();
        EXPECT_TRUE(third->m_Check.m_Achieved);
        EXPECT_FALSE(third->GetNext()->m_Check.m_Achieved);
        EXPECT_EQ(f.m_ProgressPoint, third->GetNext());
        EXPECT_EQ(f.m_Reached, 2);
        EXPECT_EQ(f.m_ResultText.rfind("Passed: LAU SS(SSS) TP1,   ", 0), 0u) << f.m_ResultText;
    }
}

TEST_F(Validation, ManualGoalInATaskWithoutESPoint)
{
    // The ES centre lies in the previous zone, so the task has no ES point to take the time.
    auto task = LocalRows()
                    .Launch("LAU", 0, 0)
                    .Start("SSS", 0, 0, 3000)
                    .Turn("TP1", 10000, 0, 1000)
                    .ES("ESS", 10000, 500, 1000)
                    .Goal("GOA", 10000, 5000, 400)
                    .Build(Task::kRace);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->GetESPoint(), nullptr);
    Flight f = ManualGoal();
    EXPECT_TRUE(task->Validate(f));
    EXPECT_EQ(f.m_ESTime.Format("%H:%M:%S"), "15:30:00");
}

class StoppedTask : public Validation {
protected:
    // Stopped at 14:00 with starts every 15 min until 12:30: a pilot starting in the 12:15
    // gate has until 13:45.
    std::unique_ptr<Task> Stopped(bool newRule)
    {
        auto task = SixPoints().Build(Task::kRace);
        task->m_StartClock = "@0 +15*";
        task->m_StartLast = TaskRows::At(12, 30);
        task->m_StoppedTime = TaskRows::At(14, 0);
        task->m_Stopped = true;
        task->m_NewStopRule = newRule;
        return task;
    }
    // Out of the start at 12:23 and on toward ES, which it would reach at 13:51:40; 13:45 is
    // x = 6 km on the leg from TP2.
    static Flight StoppedFlight(int altitude)
    {
        return Fly({{0, 0, 1800, altitude},
                    {0, 200, 4500, altitude},
                    {20000, 0, 6500, altitude},
                    {20000, 20000, 8500, altitude},
                    {0, 20000, 10500, altitude}});
    }
    static std::string FlownPart(const Flight& f) { return f.m_ResultText.substr(f.m_ResultText.find(" km flown")); }
};

TEST_F(StoppedTask, RaceEndsForThePilotAt1345)
{
    auto task = Stopped(false);
    Flight f = StoppedFlight(500);
    EXPECT_FALSE(task->Validate(f));
    EXPECT_TRUE(f.m_Stop);
    EXPECT_EQ(task->GetTaskEnd(true), TaskRows::At(13, 45));
    ASSERT_NE(f.m_LastFix, nullptr);
    EXPECT_EQ(f.m_LastFix->GetTime(), TaskRows::At(13, 45));
    EXPECT_EQ(f.m_Reached, 3);
    // At launch height and no progress given back: no bonus and no tag.
    const double d = task->GetGoalDistance(false) - f.m_LastGoalRemain;
    EXPECT_EQ(FlownPart(f), text::Format(" km flown (%0.1f + 0.0 km).", d / 1000.0));
}

TEST_F(StoppedTask, OldRuleIgnoresALastFixWorseThanTheBonus)
{
    auto task = Stopped(false);
    // 40 m given back before the stop, 30 m above launch at a glide of 1: 30 m of bonus.
    Flight f = Fly({{0, 0, 1800, 530},
                    {0, 200, 4500, 530},
                    {20000, 0, 6500, 530},
                    {20000, 20000, 8500, 530},
                    {6000, 20000, 9860, 530},
                    {6040, 20000, 9900, 530},
                    {6100, 20000, 9960, 530}});
    f.m_BestPositionMode = true;
    f.m_StopGlide = 1.0;
    task->Validate(f);
    EXPECT_NEAR(f.m_LastGoalRemain - f.m_BestGoalRemain, 40.0, 0.01);
    EXPECT_NEAR(f.GetAltitudeBonus(*task), 30.0, 1e-9);
    const double best = task->GetGoalDistance(false) - task->GetFirst()->m_OptRemain[PilGoal];
    EXPECT_NEAR(f.m_Distance, best, 1e-6);
    EXPECT_EQ(f.m_BestFix->GetTime(), At(9860));
    const double d = task->GetGoalDistance(false) - f.m_LastGoalRemain;
    EXPECT_EQ(FlownPart(f), text::Format(" km flown (%0.1f + 0.0 km IGNORED).", d / 1000.0));
}

TEST_F(StoppedTask, NewRuleAddsTheAltitudeBonus)
{
    auto task = Stopped(true);
    Flight f = StoppedFlight(700);
    f.m_StopGlide = 5.0;
    task->Validate(f);
    const double d = task->GetGoalDistance(false) - f.m_LastGoalRemain;
    EXPECT_DOUBLE_EQ(f.GetAltitudeBonus(*task), 1000.0);
    EXPECT_DOUBLE_EQ(f.m_Distance, d);
    EXPECT_DOUBLE_EQ(f.m_StopDistance, d + 1000.0);
    EXPECT_EQ(FlownPart(f), text::Format(" km flown (%0.1f + 1.0 km).", d / 1000.0));
}

TEST_F(Validation, ASearchEndingBeforeAnyRaceValueKeepsThePointBefore)
{
    // ES closes at 13:00, TP2 is reached at 13:10: the ES search ends at its first fix.
    auto t = TaskRows::NewTask(Task::kElapsed);
    t->m_ESClose = TaskRows::At(13, 0);
    auto task = SixPoints().Build(std::move(t));
    Flight f = SixPointFlight();
    EXPECT_FALSE(task->Validate(f));
    const CtrlPoint* tp2 = task->GetLast()->GetPrev()->GetPrev();
    EXPECT_TRUE(tp2->m_Check.m_Achieved);
    EXPECT_EQ(f.m_Reached, 3);
    EXPECT_EQ(f.m_ResultText.rfind("Passed: LAU SS(SSS) TP1 TP2,   ", 0), 0u) << f.m_ResultText;
}

TEST_F(Validation, EachValidationFromScratchForgetsTheTakeOff)
{
    auto task = SixPoints().Build(Task::kRace);
    Flight recorded = SixPointFlight();
    task->Validate(recorded);
    ASSERT_NE(task->m_LaunchFix, nullptr);
    // A manual flight with no point reached runs no take-off rule.
    Flight manual;
    manual.m_Manual = true;
    manual.m_ManualReached = -1;
    EXPECT_FALSE(task->Validate(manual));
    EXPECT_EQ(task->m_LaunchFix, nullptr);
    EXPECT_EQ(manual.m_ResultText, "No tracklog. Check GPS settings.");
}

TEST_F(Validation, CeilingUsesTheFlightsAltitudeSelector)
{
    auto task = SixPoints().Build(Task::kRace);
    task->m_Ceiling = 1000;
    for (const auto& [selector, infringed] :
         {std::pair{AltitudeSource::kGps, false}, std::pair{AltitudeSource::kBarometric, true}}) {
        Flight f;
        f.Append(std::make_unique<TrackPoint>(TaskRows::Place(0, 0), 1100, 900, At(1800)));
        f.m_AltSelector = selector;
        EXPECT_EQ(task->CheckFix(f, *f.GetHead()), infringed) << static_cast<int>(selector);
        EXPECT_EQ(f.m_Infringed, infringed);
    }
}

TEST_F(Validation, ConeBeforeGoalIsSearchedAgainOnDerivedAltitudes)
{
    TaskRows rows = LocalRows().Launch("LAU", 0, 0).Start("SSS", 0, 0, 3000).Turn("TP1", 10000, 0, 1000);
    rows.ES("ESS", 10000, 10000, 2000).Goal("GOA", 10000, 12000, 400);
    rows.rows[3].type = 7;  // a cone, rising 1 m in 5 m from 2 km around the ES
    rows.rows[3].slope = 200;
    auto task = rows.Build(Task::kRace);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->GetLast()->GetPrev()->m_Kind, 8);
    Flight f = Fly({{0, 0, 3700, 1500}, {10000, 0, 4700, 1500}, {10000, 10000, 5700, 900}, {10000, 12000, 5900, 800}});
    std::vector<int> recorded;
    for (const TrackPoint* p = f.GetHead(); p != nullptr; p = p->GetNext())
        recorded.push_back(p->GetGPSAltitude());

    EXPECT_TRUE(task->Validate(f, {.goalAltitude = 600}));
    const Outcome once = Outcome::Of(f);
    EXPECT_EQ(f.m_GPSRaise, -200);  // the track ends at 800 m, the goal altitude is 600 m
    // Validating the same flight again raises nothing twice and changes no recorded altitude.
    EXPECT_TRUE(task->Validate(f, {.goalAltitude = 600}));
    EXPECT_EQ(Outcome::Of(f), once);
    std::vector<int> after;
    for (const TrackPoint* p = f.GetHead(); p != nullptr; p = p->GetNext())
        after.push_back(p->GetGPSAltitude());
    EXPECT_EQ(after, recorded);
}

}  // namespace
