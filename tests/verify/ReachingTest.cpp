// Reaching zones by a fix or by the leg from the previous usable fix, and the crossings with
// their interpolated time and altitude.
#include <cmath>
#include <optional>

#include "ZoneFixture.h"
#include "verify/Cone.h"
#include "verify/FaiSector.h"
#include "verify/LineSector.h"
#include "verify/PolySector.h"

namespace {

using ReachingTest = ZoneTest;

TEST_F(ReachingTest, CylinderReachedByPositionOrLeg)
{
    const Cylinder entry(G(0, 0), 400.0, 5.0);
    const Cylinder exit(G(0, 0), 400.0, 5.0, {.exit = true});
    const Cylinder high(G(0, 0), 400.0, 0.0, {.minAltitude = 500});
    struct Case {
        const char* name;
        const Sector& zone;
        Trackpts track;
        bool reached;
    };
    const Case cases[] = {
        {"inside", entry, Track({{0, 100}}), true},
        {"on the effective edge", entry, Track({{405, 0}}), true},
        {"just outside, no previous fix", entry, Track({{405.5, 0}}), false},
        {"exit: on its effective edge", exit, Track({{0, 395}}), true},
        {"exit: inside", exit, Track({{0, 394}}), false},
        {"exit: never by a leg", exit, Track({{-1000, 0}, {0, 0, 10}}), false},
        {"leg passes through", entry, Track({{-1000, 300}, {1000, 300, 10}}), true},
        {"closest approach beyond the leg", entry, Track({{-3000, 0}, {-1000, 0, 10}}), false},
        {"below the minimum by position", high, Track({{0, 0, 0, 300}}), false},
        {"below the minimum, leg through", high, Track({{-1000, 0, 0, 300}, {1000, 0, 10, 300}}), true},
        {"sea-level fix, minimum 0", entry, Track({{0, 0, 0, -5}}), true},
        // The deleted fix would make the leg pass through; the usable one does not.
        {"deleted previous fix", entry, Track({{-1000, 1000}, {-1000, 0, 5, 1000, 0, true}, {1000, 0, 10}}), false},
        {"deleted previous fix, usable leg", entry, Track({{-1000, 0}, {0, 3000, 5, 1000, 0, true}, {1000, 0, 10}}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.zone.IsReachedBy(&Last(c.track)), c.reached);
    }
    EXPECT_FALSE(entry.IsReachedBy(nullptr));
}

TEST_F(ReachingTest, ClearLegRuleOfExitCylinders)
{
    const Cylinder clear(G(0, 0), 1000.0, 0.0, {.exit = true, .clearLeg = true});
    EXPECT_TRUE(clear.IsReachedBy(&Last(Track({{2000, 0}}))));
    EXPECT_FALSE(clear.IsReachedBy(&Last(Track({{500, 0}}))));
    EXPECT_TRUE(clear.IsReachedBy(&Last(Track({{-2000, 2000}, {2000, 2000, 10}}))));
    EXPECT_FALSE(clear.IsReachedBy(&Last(Track({{-2000, 0}, {2000, 0, 10}}))));
    // No altitude is tested.
    EXPECT_TRUE(clear.IsReachedBy(&Last(Track({{2000, 0, 0, -50}}))));
}

TEST_F(ReachingTest, CylinderCrossingsInterpolateTimeAndAltitude)
{
    const Cylinder entry(G(0, 0), 400.0, 5.0);
    COleDateTime time;
    int altitude = 0;

    // Entry on the leg from the previous fix, 59.5 s into a 100 s leg.
    const Trackpts in = Track({{0, 1000, 0, 1000}, {0, 0, 100, 800}});
    std::optional<MetricGrid> p = entry.CrossingEarlier(Last(in), time, altitude, AltitudeSource::kGps);
    ASSERT_TRUE(p.has_value());
    EXPECT_AT(*p, G(0, 405));
    EXPECT_NEAR(SecondsOf(time), 59.5, 1e-3);
    EXPECT_EQ(altitude, 881);

    // Previous fix already inside: its own time and position.
    const Trackpts inside = Track({{0, 100, 0, 1000}, {0, 0, 100, 900}});
    p = entry.CrossingEarlier(Last(inside), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(0, 100));
    EXPECT_NEAR(SecondsOf(time), 0.0, 1e-3);
    EXPECT_EQ(altitude, 1000);

    // Leaving: walking back from the fix outside to the edge.
    const Trackpts out = Track({{0, 0, 0, 1000}, {0, 1000, 100, 900}});
    p = entry.CrossingLater(Last(out), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(0, 405));
    EXPECT_NEAR(SecondsOf(time), 40.5, 1e-3);

    // Half-way crossing of a 3 m descent adds -2 m.
    const Trackpts half = Track({{0, 1405, 0, 1000}, {0, -595, 10, 997}});
    p = entry.CrossingEarlier(Last(half), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(0, 405));
    EXPECT_EQ(altitude, 998);
    EXPECT_NEAR(SecondsOf(time), 5.0, 1e-3);

    // No previous fix: no crossing, time and altitude untouched.
    time = At(77);
    altitude = 5;
    EXPECT_FALSE(
        entry.CrossingEarlier(Last(Track({{0, 0, 0, 900}})), time, altitude, AltitudeSource::kGps).has_value());
    EXPECT_EQ(altitude, 5);
}

TEST_F(ReachingTest, ExitCylinderCrossingIsWhereTheLegLeaves)
{
    const Cylinder exit(G(0, 0), 400.0, 5.0, {.exit = true});
    COleDateTime time;
    int altitude = 0;
    // Reached on the way out, as an entry cylinder on the way in: at the crossing, not at the
    // first fix outside.
    const Trackpts out = Track({{0, 300, 0, 1000}, {0, 500, 10, 1020}});
    std::optional<MetricGrid> p = exit.CrossingEarlier(Last(out), time, altitude, AltitudeSource::kGps);
    ASSERT_TRUE(p.has_value());
    EXPECT_AT(*p, G(0, 395));
    EXPECT_NEAR(SecondsOf(time), 4.75, 1e-3);
    EXPECT_EQ(altitude, 1010);  // 9.5 rounds away from zero
    // Left again on the way back in, walking back from the fix inside.
    const Trackpts back = Track({{0, 500, 0, 1000}, {0, 300, 10, 1020}});
    p = exit.CrossingLater(Last(back), time, altitude, AltitudeSource::kGps);
    ASSERT_TRUE(p.has_value());
    EXPECT_AT(*p, G(0, 395));
    EXPECT_NEAR(SecondsOf(time), 5.25, 1e-3);
    EXPECT_EQ(altitude, 1010);  // -9.5 rounds away from zero
}

TEST_F(ReachingTest, LeavingTheRegionIsTimedOnTheEdgeNearestTheFix)
{
    COleDateTime time;
    int altitude = 0;
    // Out of an entry cylinder (405 m) skirting its edge: the leg passes nearer the centre
    // than where it began, yet the region is left on the edge, 9.57 s into the leg.
    const Cylinder entry(G(0, 0), 400.0, 5.0);
    const Trackpts skirting = Track({{-300, 250, 0}, {300, 300, 10}});
    ASSERT_TRUE(entry.IsLeftBy(&Last(skirting)));
    std::optional<MetricGrid> p = entry.CrossingOut(Last(skirting), time, altitude, AltitudeSource::kGps);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->Difference(G(0, 0)).Distance(), 405.0, 1e-6);
    EXPECT_NEAR(SecondsOf(time), 9.5735, 1e-3);

    // Into an exit cylinder (395 m) leaves the region outside it.
    const Cylinder exit(G(0, 0), 400.0, 5.0, {.exit = true});
    const Trackpts in = Track({{0, 500, 0}, {0, 300, 10}});
    ASSERT_TRUE(exit.IsLeftBy(&Last(in)));
    p = exit.CrossingOut(Last(in), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(0, 395));
    EXPECT_NEAR(SecondsOf(time), 5.25, 1e-3);

    // Staying inside leaves nothing.
    time = At(77);
    const Trackpts staying = Track({{0, 0, 0}, {0, 100, 10}});
    EXPECT_FALSE(entry.IsLeftBy(&Last(staying)));
    EXPECT_FALSE(entry.CrossingOut(Last(staying), time, altitude, AltitudeSource::kGps).has_value());
    EXPECT_EQ(time, At(77));
}

TEST_F(ReachingTest, FaiAndCombinedSectors)
{
    const FaiSector fai(G(0, 0), Vector(0.0, -1.0));
    const BeerSector beer(G(0, 0), Vector(0.0, -1.0));
    EXPECT_TRUE(fai.IsReachedBy(&Last(Track({{0, -500}}))));
    EXPECT_FALSE(fai.IsReachedBy(&Last(Track({{0, -1200}}))));
    // Within the sweep but too far; the leg crossed a boundary line near the apex.
    EXPECT_TRUE(fai.IsReachedBy(&Last(Track({{-800, -300}, {0, -1200, 10}}))));
    EXPECT_FALSE(fai.IsReachedBy(&Last(Track({{-1500, -1300}, {0, -1200, 10}}))));
    // A deleted fix does not make a leg.
    EXPECT_FALSE(fai.IsReachedBy(&Last(Track({{-1500, -1300}, {-800, -300, 5, 1000, 0, true}, {0, -1200, 10}}))));
    EXPECT_FALSE(fai.IsReachedBy(nullptr));

    EXPECT_TRUE(beer.IsReachedBy(&Last(Track({{0, 90, 0, 0}}))));
    EXPECT_TRUE(beer.IsReachedBy(&Last(Track({{90, 0, 0, 10}}))));
    EXPECT_FALSE(beer.IsReachedBy(&Last(Track({{0, 200}}))));
}

TEST_F(ReachingTest, LineAndGoalZones)
{
    const LineSector line(G(0, 0), Vector(0.0, 1.0), 200.0, 10.0, false);
    const LineSector crossingOnly(G(0, 0), Vector(0.0, 1.0), 200.0, 10.0, true);
    const Trackpts shortOfLine = Track({{0, -5}});
    EXPECT_TRUE(line.IsReachedBy(&Last(shortOfLine)));
    EXPECT_FALSE(crossingOnly.IsReachedBy(&Last(shortOfLine)));
    const Trackpts across = Track({{0, -110, 0, 1000}, {0, 90, 20, 1100}});
    EXPECT_TRUE(crossingOnly.IsReachedBy(&Last(across)));
    EXPECT_FALSE(line.IsReachedBy(&Last(Track({{260, 50}}))));
    EXPECT_FALSE(line.IsReachedBy(nullptr));

    COleDateTime time;
    int altitude = 0;
    std::optional<MetricGrid> p = line.CrossingEarlier(Last(across), time, altitude, AltitudeSource::kGps);
    ASSERT_TRUE(p.has_value());
    EXPECT_AT(*p, G(0, -10));
    EXPECT_NEAR(SecondsOf(time), 10.0, 1e-3);
    EXPECT_EQ(altitude, 1050);
    // A leg parallel to the line, beyond it: the crossing lies before the leg.
    p = line.CrossingEarlier(Last(Track({{-50, 30, 0}, {50, 30, 10}})), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(-50, 30));
    EXPECT_NEAR(SecondsOf(time), 0.0, 1e-3);
    // Parallel and short of the line: no division by zero, the fix itself.
    p = line.CrossingEarlier(Last(Track({{-50, -30, 0}, {50, -30, 10}})), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(50, -30));

    const GoalSector goal(G(0, 0), Vector(0.0, 1.0), 200.0, 10.0);
    EXPECT_TRUE(goal.IsReachedBy(&Last(Track({{0, 100}}))));
    EXPECT_FALSE(goal.IsReachedBy(&Last(Track({{0, 300}}))));
    EXPECT_FALSE(goal.IsReachedBy(&Last(Track({{0, -300}, {0, 300, 10}}))));  // legs play no part
    // Reached through the line: the line's crossing; from the side: the cylinder's.
    p = goal.CrossingEarlier(Last(across), time, altitude, AltitudeSource::kGps);
    EXPECT_AT(*p, G(0, -10));
    p = goal.CrossingEarlier(Last(Track({{1000, 100, 0}, {100, 100, 10}})), time, altitude, AltitudeSource::kGps);
    EXPECT_NEAR(p->x - Origin().x, std::sqrt(210.0 * 210.0 - 100.0 * 100.0), 1e-6);
}

TEST_F(ReachingTest, ConeByAltitudeAndLinkedZone)
{
    Cone cone(G(0, 0), 400.0, 1000, 0.5);
    // Selector 4 takes the barometric altitude while it is plausible.
    EXPECT_TRUE(cone.IsReachedBy(&Last(Track({{1400, 0, 0, 0, 3000}}))));
    EXPECT_TRUE(cone.IsReachedBy(&Last(Track({{1000, 0, 0, 1000, 3000}}))));
    EXPECT_FALSE(cone.IsReachedBy(&Last(Track({{1000, 0, 0, 3000, 1000}}))));
    EXPECT_TRUE(cone.IsReachedBy(&Last(Track({{1000, 0, 0, 3000, 0}}))));  // no barometer: GPS
    EXPECT_FALSE(cone.IsReachedBy(&Last(Track({{0, 0, 0, 199, 0}}))));
    EXPECT_FALSE(cone.IsReachedBy(nullptr));

    // Entering: the crossing lies on the circle for the mean altitude (2000 m: radius 900 m).
    COleDateTime time;
    int altitude = 0;
    const Trackpts in = Track({{0, 3000, 0, 0, 2100}, {0, 0, 30, 0, 1900}});
    std::optional<MetricGrid> p = cone.CrossingEarlier(Last(in), time, altitude, AltitudeSource::kBarometric);
    ASSERT_TRUE(p.has_value());
    EXPECT_AT(*p, G(0, 900));
    EXPECT_NEAR(SecondsOf(time), 21.0, 1e-3);
    EXPECT_EQ(altitude, 1960);

    // Linked: a fix outside the cone but inside the linked zone reaches it, and a crossing
    // between two fixes outside the cone is the linked zone's.
    const Cylinder linked(G(5000, 0), 400.0, 0.0);
    cone.SetLinkedZone(const_cast<Cylinder*>(&linked));
    const Trackpts toLinked = Track({{5000, 1000, 0, 0, 100}, {5000, 0, 10, 0, 100}});
    EXPECT_TRUE(cone.IsReachedBy(&Last(toLinked)));
    p = cone.CrossingEarlier(Last(toLinked), time, altitude, AltitudeSource::kBarometric);
    EXPECT_AT(*p, G(5000, 400));
    EXPECT_NEAR(SecondsOf(time), 6.0, 1e-3);
}

TEST_F(ReachingTest, PointAndPolygonZones)
{
    const PointSector point(G(0, 0));
    EXPECT_TRUE(point.IsReachedBy(nullptr));
    EXPECT_TRUE(point.IsReachedBy(&Last(Track({{9000, 9000}}))));
    COleDateTime time;
    int altitude = 0;
    EXPECT_FALSE(
        point.CrossingEarlier(Last(Track({{0, 0, 12, 800}})), time, altitude, AltitudeSource::kGps).has_value());
    EXPECT_NEAR(SecondsOf(time), 12.0, 1e-3);
    EXPECT_EQ(altitude, 800);

    PolySector square;
    square.AddPoint(std::make_unique<PolyPoint>(G(0, 0)));
    square.AddPoint(std::make_unique<PolyPoint>(G(0, 1000)));
    square.AddPoint(std::make_unique<PolyPoint>(G(1000, 1000)));
    square.AddPoint(std::make_unique<PolyPoint>(G(1000, 0)));
    EXPECT_FALSE(square.IsReachedBy(&Last(Track({{500, 500}}))));
    EXPECT_TRUE(square.IsReachedBy(&Last(Track({{1500, 500}}))));
    EXPECT_FALSE(square.IsReachedBy(nullptr));
}

}  // namespace
