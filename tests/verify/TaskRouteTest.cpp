#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "RouteFixture.h"
#include "geodesy/Geodesic.h"
#include "support/TaskRows.h"
#include "verify/LineSector.h"
#include "verify/Task.h"

namespace {

// Zone centres and radii relative to the launch, for the oracle.
struct Circle {
    double x, y, r;
};

double Length(const MetricGrid& a, const MetricGrid& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

MetricGrid OnCircle(const Circle& c, double angle)
{
    return MetricGrid(c.x + c.r * std::sin(angle), c.y + c.r * std::cos(angle));
}

// Brute force: the shortest path touching one or two circles in order, from the first touch
// point's distance `from` to the distance to goal from the last touch point, by a coarse scan
// of the angles and a fine one around the best.
template <typename From, typename Goal> double OracleFrom(const std::vector<Circle>& circles, From from, Goal goal)
{
    const auto length = [&](double a, double b) {
        const MetricGrid p = OnCircle(circles[0], a);
        if (circles.size() == 1)
            return from(p) + goal(p);
        const MetricGrid q = OnCircle(circles[1], b);
        return from(p) + Length(p, q) + goal(q);
    };
    const double turn = 2 * std::numbers::pi;
    const int coarse = 720;
    double best = 1e99, bestA = 0, bestB = 0;
    const int second = circles.size() == 1 ? 1 : coarse;
    for (int i = 0; i < coarse; ++i)
        for (int j = 0; j < second; ++j) {
            const double d = length(turn * i / coarse, turn * j / coarse);
            if (d < best)
                best = d, bestA = turn * i / coarse, bestB = turn * j / coarse;
        }
    for (double step = turn / coarse / 20; step > 1e-7; step /= 20) {
        const double a0 = bestA, b0 = bestB;
        for (int i = -20; i <= 20; ++i)
            for (int j = circles.size() == 1 ? 0 : -20; j <= (circles.size() == 1 ? 0 : 20); ++j) {
                const double d = length(a0 + i * step, b0 + j * step);
                if (d < best)
                    best = d, bestA = a0 + i * step, bestB = b0 + j * step;
            }
    }
    return best;
}

// From the origin.
template <typename Goal>
double Oracle(const std::vector<Circle>& circles, Goal goal, const MetricGrid& origin = MetricGrid(0, 0))
{
    return OracleFrom(
        circles, [&](const MetricGrid& p) { return Length(origin, p); }, goal);
}

// Goal reached at the edge of a cylinder.
auto GoalCylinder(const Circle& g)
{
    return [g](const MetricGrid& p) { return std::max(Length(p, MetricGrid(g.x, g.y)) - g.r, 0.0); };
}

class TaskRouteTest : public ::testing::Test {
protected:
    // Grid positions relative to the launch.
    static MetricGrid Relative(const Task& task, const MetricGrid& p)
    {
        const MetricGrid o = task.GetFirst()->GetCentre();
        return MetricGrid(p.x - o.x, p.y - o.y);
    }
    static CtrlPoint* Point(const Task& task, int index) { return routefixture::PointAt(task, index); }
    static MetricGrid Absolute(const Task& task, double east, double north)
    {
        const MetricGrid o = task.GetFirst()->GetCentre();
        return MetricGrid(o.x + east, o.y + north);
    }
};

TEST_F(TaskRouteTest, EntryCylinderAndGoalCylinderAnalytic)
{
    auto task = routefixture::Triangle();
    ASSERT_NE(task, nullptr);
    EXPECT_NEAR(task->GetGoalDistance(true), 2 * std::hypot(10000, 4000) - 1000, 1.0);  // 20540.66
    EXPECT_NEAR(task->GetGoalDistance(false), 2 * std::hypot(10000, 5000), 1.0);        // 22360.68
    const MetricGrid a = Relative(*task, Point(*task, 1)->m_Touch[RteGoal]);
    EXPECT_NEAR(a.x, 10000, 1.0);
    EXPECT_NEAR(a.y, 4000, 1.0);
    const MetricGrid g = Relative(*task, Point(*task, 2)->m_Touch[RteGoal]);
    EXPECT_NEAR(Length(g, MetricGrid(20000, 0)), 1000, 0.01);
    // A fallback search flagged earlier stays flagged across a step; the settled route holds.
    CtrlPoint* turn = Point(*task, 1);
    turn->GetZone().m_Diverged = true;
    EXPECT_TRUE(turn->OptStep(RteGoal, 1.0));
    EXPECT_TRUE(turn->GetZone().m_Diverged);
    // The remaining distances step down along the route.
    EXPECT_NEAR(Point(*task, 1)->m_OptRemain[RteGoal], std::hypot(10000, 4000) - 1000, 1.0);
    EXPECT_EQ(Point(*task, 2)->m_OptRemain[RteGoal], 0.0);
}

TEST_F(TaskRouteTest, WideTaskIsMeasuredOnTheEarth)
{
    // From the grid's central meridian to 300 km east of it the grid is some 100 m too long.
    for (const bool faiSphere : {false, true}) {
        TaskRows rows = TaskRows().Launch("L", 0, 0).Turn("A", 150000, 0, 400).Goal("G", 300000, 0, 1000);
        rows.faiSphere = faiSphere;
        auto task = rows.Build(Task::kOpen);
        ASSERT_NE(task, nullptr);
        const Earth earth = faiSphere ? Earth::FaiSphere : Earth::Wgs84;
        const auto geodesic = [&](const LatLong& a, const LatLong& b) {
            return GeodInverse(a.Lat(), a.Lon(), b.Lat(), b.Lon(), earth).distance;
        };
        const LatLong l = TaskRows::Place(0, 0), a = TaskRows::Place(150000, 0), g = TaskRows::Place(300000, 0);
        EXPECT_NEAR(task->GetGoalDistance(false), geodesic(l, a) + geodesic(a, g), 1.0) << faiSphere;
        // The optimised route: the geodesics between its touch points.
        const GridScope scope(task->grid());
        double sum = 0.0;
        for (const CtrlPoint* p = task->GetFirst(); p->GetNext() != nullptr; p = p->GetNext())
            sum += geodesic(LatLong(TMGridRef::FromGrid(p->m_Touch[RteGoal])),
                            LatLong(TMGridRef::FromGrid(p->GetNext()->m_Touch[RteGoal])));
        EXPECT_NEAR(task->GetGoalDistance(true), sum, 1.0) << faiSphere;
        const double plane = Length(task->GetFirst()->GetCentre(), task->GetLast()->m_Touch[RteGoal]);
        EXPECT_GT(plane - task->GetGoalDistance(true), 90.0) << faiSphere;
    }
}

TEST_F(TaskRouteTest, TranslatedTaskKeepsItsDistance)
{
    const auto build = [](double dx, double dy) {
        return TaskRows()
            .Launch("L", dx, dy)
            .Turn("A", dx + 10000, dy + 5000, 1000)
            .Goal("G", dx + 20000, dy, 1000)
            .Build(Task::kOpen);
    };
    const auto here = build(0, 0);
    const auto there = build(30000, -40000);
    EXPECT_NEAR(there->GetGoalDistance(true), here->GetGoalDistance(true), 1.0);
}

TEST_F(TaskRouteTest, AgreesWithAScanOfTheCircles)
{
    struct Case {
        Circle a, b, goal;
    };
    const Case cases[] = {
        {{10000, 5000, 1000}, {20000, -3000, 2000}, {30000, 4000, 400}},
        {{8000, 0, 3000}, {8000, 12000, 1000}, {0, 6000, 1000}},     // a sharp turn back
        {{5000, 5000, 4000}, {15000, 5000, 400}, {25000, 0, 5000}},  // overlapping-looking sizes
    };
    for (const Case& c : cases) {
        auto task = TaskRows()
                        .Launch("L", 0, 0)
                        .Turn("A", c.a.x, c.a.y, c.a.r)
                        .Turn("B", c.b.x, c.b.y, c.b.r)
                        .Goal("G", c.goal.x, c.goal.y, c.goal.r)
                        .Build(Task::kOpen);
        ASSERT_NE(task, nullptr);
        const double expected = Oracle({c.a, c.b}, GoalCylinder(c.goal));
        EXPECT_NEAR(task->GetGoalDistance(true), expected, 1.0) << c.a.x;
        EXPECT_LE(task->GetGoalDistance(true), task->GetGoalDistance(false));
        for (int i = 1; i <= 3; ++i) {
            const CtrlPoint* p = Point(*task, i);
            EXPECT_NEAR(Length(p->m_Touch[RteGoal], p->GetCentre()), p->m_Radius, 0.01) << p->GetName();
        }
    }
}

TEST_F(TaskRouteTest, TurnpointOnTheStraightLegIsPassedThrough)
{
    // A launch that is also the start: A is a turnpoint of the speed section.
    auto task =
        TaskRows().Launch("L", 0, 0, true).Turn("A", 10000, 300, 1000).Goal("G", 20000, 0, 1000).Build(Task::kOpen);
    ASSERT_NE(task, nullptr);
    EXPECT_NEAR(task->GetGoalDistance(true), 19000, 1.0);
    // A gets the point where the straight leg enters its circle, and the distance from there.
    const CtrlPoint* a = Point(*task, 1);
    EXPECT_TRUE(a->OptIgnore(RteGoal));
    EXPECT_NEAR(Length(a->m_Touch[RteGoal], a->GetCentre()), 1000, 0.01);
    const double entry = 10000 - std::sqrt(1000.0 * 1000 - 300 * 300);
    EXPECT_NEAR(Relative(*task, a->m_Touch[RteGoal]).x, entry, 1.0);
    EXPECT_NEAR(Relative(*task, a->m_Touch[RteGoal]).y, 0, 1.0);
    EXPECT_NEAR(a->m_OptRemain[RteGoal], 19000 - entry, 1.0);
}

TEST_F(TaskRouteTest, GoalLineTakesItsNearestPoint)
{
    auto task =
        TaskRows().Launch("L", 0, 0).Turn("A", 10000, 5000, 1000).Goal("G", 20000, 0, 3000, 6).Build(Task::kOpen);
    ASSERT_NE(task, nullptr);
    const CtrlPoint* goal = task->GetLast();
    ASSERT_EQ(goal->m_Kind, 7);
    const Line& line = static_cast<const LineSector&>(goal->GetZone()).GetNominalLine();
    const MetricGrid from = Relative(*task, MetricGrid(line.start));
    const MetricGrid to = Relative(*task, MetricGrid(line.end));
    const auto toLine = [&](const MetricGrid& p) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        const double t = std::clamp(((p.x - from.x) * dx + (p.y - from.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return Length(p, MetricGrid(from.x + t * dx, from.y + t * dy));
    };
    EXPECT_NEAR(task->GetGoalDistance(true), Oracle({{10000, 5000, 1000}}, toLine), 1.0);
    // The touch point lies on the line.
    EXPECT_NEAR(toLine(Relative(*task, goal->m_Touch[RteGoal])), 0, 0.01);
}

TEST_F(TaskRouteTest, ConcentricZonesOfDifferentSizes)
{
    // Small, large and small entry cylinders around A: the large one is reached at once from
    // the first small one, whatever the names, before a start or after it.
    struct Case {
        double small, large;
        bool oneName, launchStarts;
    };
    for (const Case c : {Case{400, 7000, true, false}, Case{400, 7000, false, true}, Case{100, 8000, true, true},
                         Case{100, 8000, false, false}}) {
        auto task = TaskRows()
                        .Launch("L", 0, 0, c.launchStarts)
                        .Turn("A", 20000, 5000, c.small)
                        .Turn(c.oneName ? "A" : "A2", 20000, 5000, c.large)
                        .Turn(c.oneName ? "A" : "A3", 20000, 5000, c.small)
                        .Goal("G", 40000, 0, 1000)
                        .Build(Task::kOpen);
        ASSERT_NE(task, nullptr);
        const Circle a{20000, 5000, c.small};
        EXPECT_NEAR(task->GetGoalDistance(true), Oracle({a, a}, GoalCylinder({40000, 0, 1000})), 1.0)
            << c.small << " " << c.large << " " << c.oneName << " " << c.launchStarts;
        for (int i = 1; i <= 4; ++i) {
            const CtrlPoint* p = Point(*task, i);
            EXPECT_GT(Length(p->m_Touch[RteGoal], p->GetCentre()), c.small - 1) << i;
        }
    }
}

// Brute force over cylinders in order from a start point to a goal function: each cylinder
// is touched on its circle, an entry cylinder also where the route already is when that lies
// inside it (an exit cylinder is left across its edge, wherever the route comes from). Every
// choice of the cylinders reached at once, scanned coarsely over the angles of the others,
// then refined around the best.
struct Zone {
    Circle circle;
    bool exit;
};

template <typename Goal> double BruteForce(const std::vector<Zone>& zones, const MetricGrid& from, Goal goal)
{
    const std::size_t n = zones.size();
    const auto length = [&](unsigned atOnce, const std::vector<double>& angles) {
        MetricGrid at = from;
        double sum = 0.0;
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Circle& c = zones[i].circle;
            if ((atOnce & (1u << i)) != 0) {
                if (zones[i].exit || Length(at, MetricGrid(c.x, c.y)) > c.r)
                    return 1e99;
                continue;
            }
            const MetricGrid p = OnCircle(c, angles[k++]);
            sum += Length(at, p);
            at = p;
        }
        return sum + goal(at);
    };
    const double turn = 2 * std::numbers::pi;
    double best = 1e99;
    for (unsigned atOnce = 0; atOnce < (1u << n); ++atOnce) {
        const std::size_t free = n - static_cast<std::size_t>(std::popcount(atOnce));
        const int coarse = 48;
        std::vector<double> angles(free, 0.0), bestAngles(free, 0.0);
        double here = length(atOnce, angles);
        // Every combination of the coarse angles.
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < free; ++i)
            combinations *= coarse;
        for (std::size_t index = 0; index < combinations; ++index) {
            std::size_t rest = index;
            for (std::size_t i = 0; i < free; ++i, rest /= coarse)
                angles[i] = turn * static_cast<double>(rest % coarse) / coarse;
            const double d = length(atOnce, angles);
            if (d < here)
                here = d, bestAngles = angles;
        }
        // Refined by steps of every angle together (back, none or on: where two touch points
        // meet, one moving alone makes the route longer), shrinking while nothing improves.
        std::size_t moves = 1;
        for (std::size_t i = 0; i < free; ++i)
            moves *= 3;
        for (double step = turn / coarse; step > 1e-9;) {
            bool improved = false;
            for (std::size_t move = 0; move < moves; ++move) {
                angles = bestAngles;
                std::size_t rest = move;
                for (std::size_t i = 0; i < free; ++i, rest /= 3)
                    angles[i] += (static_cast<double>(rest % 3) - 1.0) * step;
                const double d = length(atOnce, angles);
                if (d < here - 1e-12)
                    here = d, bestAngles = angles, improved = true;
            }
            if (!improved)
                step /= 2;
        }
        best = std::min(best, here);
    }
    return best;
}

TEST_F(TaskRouteTest, RepeatedConcentricCylindersTakeTheShortestRoute)
{
    // A small, a large and a small cylinder round one centre between the launch and goal, each
    // entry or exit, as a world-cup task sets them: the route through the touch points is
    // within 0.1 m of the shortest and touches every cylinder on the side it asks for.
    const double x = 30000, y = 5000;
    for (const Circle goal : {Circle{60000, 0, 400}, Circle{20000, 0, 400}})
        for (const double large : {3000.0, 15000.0})
            for (int kinds = 0; kinds < 8; ++kinds) {
                const std::vector<Zone> zones = {{{x, y, 200}, (kinds & 1) != 0},
                                                 {{x, y, large}, (kinds & 2) != 0},
                                                 {{x, y, 200}, (kinds & 4) != 0}};
                TaskRows rows;
                rows.Launch("L", 0, 0);
                for (const Zone& z : zones)
                    rows.Turn("A", x, y, z.circle.r, z.exit ? 2 : 1);
                auto task = rows.Goal("G", goal.x, goal.y, goal.r).Build(Task::kOpen);
                ASSERT_NE(task, nullptr);
                std::string what = "goal " + std::to_string(goal.x) + "," + std::to_string(goal.y) + " radius " +
                                   std::to_string(static_cast<int>(large)) + ":";
                for (const Zone& z : zones)
                    what += z.exit ? " exit" : " entry";
                double route = 0.0;
                for (int i = 1; i <= 4; ++i) {
                    const MetricGrid touch = Relative(*task, Point(*task, i)->m_Touch[RteGoal]);
                    route += Length(Relative(*task, Point(*task, i - 1)->m_Touch[RteGoal]), touch);
                    if (i == 4)
                        break;
                    const Zone& z = zones[static_cast<std::size_t>(i - 1)];
                    const double d = Length(touch, MetricGrid(x, y));
                    EXPECT_TRUE(z.exit ? d > z.circle.r - 0.01 : d < z.circle.r + 0.01) << what << ", point " << i;
                }
                EXPECT_NEAR(route, BruteForce(zones, MetricGrid(0, 0), GoalCylinder(goal)), 0.1) << what;
                for (int i = 0; i <= 4; ++i) {
                    const MetricGrid t = Relative(*task, Point(*task, i)->m_Touch[RteGoal]);
                    const MetricGrid c = Relative(*task, Point(*task, i)->GetCentre());
                    fprintf(stderr, "  touch %d: %.4f %.4f  centre %.4f %.4f d=%.4f\n", i, t.x, t.y, c.x, c.y,
                            Length(t, c));
                }
            }
}

TEST_F(TaskRouteTest, GoalLineBesideAnESOfAnotherName)
{
    auto task = TaskRows()
                    .Launch("L", 0, 0)
                    .Start("S", 0, 0, 3000)
                    .Turn("A", 10000, 5000, 1000)
                    .ES("E", 20000, 0, 1000)
                    .Goal("G", 20000, 0, 3000, 6)
                    .Build();
    ASSERT_NE(task, nullptr);
    // Across the way from A, not east-west.
    const Line& line = static_cast<const LineSector&>(task->GetLast()->GetZone()).GetNominalLine();
    const Vector way(10000, -5000);
    EXPECT_NEAR((line.vector.x * way.x + line.vector.y * way.y) / (line.vector.Distance() * way.Distance()), 0.0, 1e-9);
}

TEST_F(TaskRouteTest, SpeedSectionIsTheShortestPathFromTheStartsEdge)
{
    const auto es = GoalCylinder({15000, 15000, 2000});
    const auto fromEdge = [](const MetricGrid&) { return 0.0; };
    // Exit start around the launch.
    auto exit = routefixture::Race();
    ASSERT_NE(exit, nullptr);
    EXPECT_NEAR(exit->GetESDistance(true), OracleFrom({{0, 0, 3000}, {15000, 0, 1000}}, fromEdge, es), 1.0);
    // Entry start on the way, and one whose next point lies across its centre.
    for (const double north : {0.0, 4000.0}) {
        auto entry = TaskRows()
                         .Launch("L", 0, 0)
                         .Start("S", 6000, north, 3000, false)
                         .Turn("A", 15000, 0, 1000)
                         .ES("E", 15000, 15000, 2000)
                         .Goal("G", 15000, 17000, 400)
                         .Build();
        ASSERT_NE(entry, nullptr);
        EXPECT_NEAR(entry->GetESDistance(true), OracleFrom({{6000, north, 3000}, {15000, 0, 1000}}, fromEdge, es), 1.0)
            << north;
    }
}

TEST_F(TaskRouteTest, AStartsToleranceLeavesTheTaskDistanceAsItIs)
{
    // The tolerance is the pilot's at his start alone: the route touches the zone the task sets.
    enum class Kind { kExit, kEntry, kLine };
    const auto build = [&](Kind kind, int degradation) {
        TaskRows rows;
        rows.accuracy = Errors(0, 0, 0, degradation, 10);
        rows.Launch("L", 0, 0);
        if (kind == Kind::kExit)
            rows.Start("S", 0, 0, 3000);
        else if (kind == Kind::kEntry)
            rows.Start("S", 6000, 2000, 3000, false);
        else
            rows.StartLine("S", 6000, 2000, 3000);
        return rows.Turn("A", 15000, 0, 1000).ES("E", 15000, 15000, 2000).Goal("G", 15000, 17000, 400).Build();
    };
    for (const Kind kind : {Kind::kExit, Kind::kEntry, Kind::kLine}) {
        auto without = build(kind, 0);
        auto with = build(kind, 2000);  // 2 % of the zone's size
        ASSERT_NE(without, nullptr);
        ASSERT_NE(with, nullptr);
        EXPECT_GT(with->GetStartPoint()->m_Tolerance, 50.0) << static_cast<int>(kind);
        for (const bool optimised : {true, false}) {
            EXPECT_EQ(with->GetGoalDistance(optimised), without->GetGoalDistance(optimised)) << static_cast<int>(kind);
            EXPECT_EQ(with->GetESDistance(optimised), without->GetESDistance(optimised)) << static_cast<int>(kind);
        }
    }
}

TEST_F(TaskRouteTest, SpeedSectionEndsAtES)
{
    auto task = routefixture::Race();
    ASSERT_NE(task, nullptr);
    const CtrlPoint* es = task->GetESPoint();
    ASSERT_NE(es, nullptr);
    EXPECT_EQ(task->GetLast()->m_Touch[RteES].x, es->m_Touch[RteES].x);
    EXPECT_EQ(task->GetLast()->m_Touch[RteES].y, es->m_Touch[RteES].y);
    EXPECT_NEAR(Length(es->m_Touch[RteES], es->GetCentre()), 2000, 0.01);
    EXPECT_GT(task->GetESDistance(true), 0);
    EXPECT_LT(task->GetESDistance(true), task->GetGoalDistance(true));
    // The exit start: the straight leg from the launch leaves it 3 km out.
    EXPECT_NEAR(task->GetGoalDistance(true), Oracle({{15000, 0, 1000}}, GoalCylinder({15000, 17000, 400})), 1.0);
    EXPECT_NEAR(Length(Point(*task, 1)->m_Touch[RteGoal], task->GetFirst()->GetCentre()), 3000, 0.01);
}

TEST_F(TaskRouteTest, PilotRouteFromTheBestPosition)
{
    for (const bool perimeter : {true, false}) {
        auto task = routefixture::Triangle();
        ASSERT_NE(task, nullptr);
        task->m_PerimeterDistances = perimeter;
        CtrlPoint* a = Point(*task, 1);
        task->OptimisePilot(Absolute(*task, 0, 0), a, false);
        EXPECT_TRUE(task->m_PilotOptimised);
        const double fromLaunch = task->GetFirst()->m_OptRemain[PilGoal];
        // Without perimeter distances the pilot's distance runs through the centres too.
        EXPECT_NEAR(fromLaunch, perimeter ? 20540.66 : 22360.68, 1.0) << perimeter;

        // Further on, warm-started from the previous route, as a fresh computation gives.
        task->OptimisePilot(Absolute(*task, 5000, -2000), a, false);
        const double warm = task->GetFirst()->m_OptRemain[PilGoal];
        task->m_PilotOptimised = false;
        task->OptimisePilot(Absolute(*task, 5000, -2000), a, false);
        EXPECT_NEAR(warm, task->GetFirst()->m_OptRemain[PilGoal], 1.0);
        const MetricGrid pilot(5000, -2000);
        const double expected = perimeter ? Oracle({{10000, 5000, 1000}}, GoalCylinder({20000, 0, 1000}), pilot)
                                          : Length(pilot, MetricGrid(10000, 5000)) + std::hypot(10000, 5000);
        EXPECT_NEAR(warm, expected, 1.0) << perimeter;
        // The task routes are untouched.
        EXPECT_NEAR(task->GetGoalDistance(true), 20540.66, 1.0);
    }
}

TEST_F(TaskRouteTest, ConcentricTaskGoesRadiallyTowardThePilot)
{
    auto task = TaskRows().Launch("A", 0, 0).Turn("A", 0, 0, 5000, 2).Goal("A", 0, 0, 1000).Build(Task::kOpen);
    ASSERT_NE(task, nullptr);
    // Seeds without neighbours of another name: due north on the circle.
    EXPECT_NEAR(Relative(*task, Point(*task, 1)->m_InitTouch[RteGoal]).y, 5000, 0.01);
    task->m_PerimeterDistances = true;
    task->OptimisePilot(Absolute(*task, 3000, 4000), Point(*task, 1), false);
    const MetricGrid turn = Relative(*task, Point(*task, 1)->m_Touch[PilGoal]);
    const MetricGrid goal = Relative(*task, Point(*task, 2)->m_Touch[PilGoal]);
    EXPECT_NEAR(turn.x, 3000, 0.01);
    EXPECT_NEAR(turn.y, 4000, 0.01);
    EXPECT_NEAR(goal.x, 600, 0.01);
    EXPECT_NEAR(goal.y, 800, 0.01);
}

}  // namespace
