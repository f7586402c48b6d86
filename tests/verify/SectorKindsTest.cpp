/*
 * Checks the geometry of the zone kinds against positions worked out by hand: which points lie
 * inside, what radius is reported, where a leg crosses, where tangents touch and what is written
 * as task text. Positions are metres east and north of one origin, so the expected values are
 * plain plane geometry, while the task text is in degrees. The last test instead draws random legs
 * and holds LegClearOfEdge against Contains at points along each leg.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ZoneFixture.h"
#include "geodesy/Angles.h"
#include "verify/Cone.h"
#include "verify/FaiSector.h"
#include "verify/LineSector.h"

namespace {

using SectorKindsTest = ZoneTest;

TEST_F(SectorKindsTest, PointZoneHasNoInsideAndAnswersWithItsPoint)
{
    const PointSector p(G(100, 0));
    EXPECT_FALSE(p.Contains(G(100, 0)));
    EXPECT_FALSE(p.LegEnters(G(0, 0), G(200, 0)));
    EXPECT_DOUBLE_EQ(p.EdgeDistance(G(100, -50)), 50.0);
    EXPECT_DOUBLE_EQ(p.GetRadius(), 0.0);
    EXPECT_AT(p.EdgePointToward(G(5000, 5000)), G(100, 0));
    // The second argument comes back as it was given, not moved to the zone's point.
    EXPECT_AT(p.GetTouchPoint(G(0, 0), G(5, 5)), G(5, 5));

    TangentLines lines;
    ASSERT_EQ(p.TangentsFrom(G(0, 900), lines), 1);
    EXPECT_AT(lines[0].start, G(100, 0));
    EXPECT_AT(lines[0].end, G(0, 900));
    // Toward a cylinder: two lines from the point to the tangent points.
    const Cylinder c(G(5100, 0), 3000.0, 0.0);
    ASSERT_EQ(p.TangentsToCylinder(c, lines), 2);
    EXPECT_AT(lines[0].start, G(100, 0));
    EXPECT_NEAR(std::hypot(lines[0].end.x - c.GetCentre().x, lines[0].end.y - c.GetCentre().y), 3000.0, 1e-6);
    // Both centres lie on the same northing, so the two tangent points mirror each other across
    // it.
    EXPECT_NEAR(lines[0].end.y, -lines[1].end.y + 2 * Origin().y, 1e-6);
    // From a cylinder to the point.
    ASSERT_EQ(c.TangentsTo(p, lines), 2);
    // The point is the start here too, although it is the cylinder that is asked.
    EXPECT_AT(lines[0].start, G(100, 0));

    std::string json;
    PointSector(Origin()).GetTaskText(json);
    EXPECT_EQ(json, "[\"ps\",[45.500000,6.250000]]");
}

TEST_F(SectorKindsTest, FaiSectorOpensAcrossSouth)
{
    const FaiSector s(G(0, 0), Vector(0.0, -1.0));  // opens due south
    // Azimuths run clockwise from north, so 180 is the direction the sector opens in, with its
    // sides at 135 and -135.
    auto at = [&](double distance, double azimuthDegrees) {
        const Vector v = Vector::Polar(distance, azimuthDegrees * kRadiansPerDegree);
        return G(v.x, v.y);
    };
    EXPECT_DOUBLE_EQ(s.GetRadius(), 1000.0);
    EXPECT_TRUE(s.Contains(at(500, 170)));
    // This is 190 degrees: the sweep runs across the jump from 180 to -180, so both signs are
    // tried.
    EXPECT_TRUE(s.Contains(at(500, -170)));
    EXPECT_TRUE(s.Contains(at(999, 136)));
    EXPECT_FALSE(s.Contains(at(1001, 180)));
    EXPECT_FALSE(s.Contains(at(500, 130)));
    EXPECT_FALSE(s.Contains(at(500, 0)));
    // A leg that crosses a boundary line within 1000 m.
    EXPECT_TRUE(s.LegCrossesBoundary(Line(at(600, 100), at(600, 160))));
    // The chord from 100 to 160 degrees meets the 135 degree side 1200 * cos 30 / cos 5 = 1043 m
    // out, past the radius; the one at 600 m meets it at 522 m.
    EXPECT_FALSE(s.LegCrossesBoundary(Line(at(1200, 100), at(1200, 160))));
}

TEST_F(SectorKindsTest, CombinedSectorAddsTheInnerCylinder)
{
    BeerSector s(G(0, 0), Vector(0.0, -1.0));
    // At 90 m every direction is inside, also north, where the sector alone does not reach.
    for (int az = -180; az < 180; az += 30)
        EXPECT_TRUE(s.Contains(G(90 * std::sin(az * kRadiansPerDegree), 90 * std::cos(az * kRadiansPerDegree)))) << az;
    EXPECT_FALSE(s.Contains(G(0, 101)));
    EXPECT_TRUE(s.Contains(G(0, -900)));
    // The leg runs straight over the centre, through the inner cylinder, and still does not count
    // as entering.
    EXPECT_FALSE(s.LegEnters(G(-500, 0), G(500, 0)));
    EXPECT_AT(s.EdgePointToward(G(0, 5000)), G(0, 100));
}

TEST_F(SectorKindsTest, LineZoneMembershipAndCrossing)
{
    // Half-length 200 m, tolerance 10 m, flown northward through the line.
    const LineSector line(G(0, 0), Vector(0.0, 50.0), 200.0, 10.0, false);
    // Half-length plus tolerance. The direction vector is 50 long, yet the tolerance line below
    // lies just 10 m back, so its length plays no part.
    EXPECT_DOUBLE_EQ(line.GetRadius(), 210.0);
    struct Case {
        double east, north;
        bool inside;
    };
    // Short of the line the 10 m tolerance is the limit; sideways it is 200 + 10 m, so 205 is in
    // and 260 out; straight beyond the line even 5 km is inside.
    for (const Case& c : {Case{0, -5, true}, Case{0, -11, false}, Case{100, 50, true}, Case{260, 50, false},
                          Case{-205, 1, true}, Case{0, 5000, true}}) {
        SCOPED_TRACE(testing::Message() << c.east << "," << c.north);
        EXPECT_EQ(line.Contains(G(c.east, c.north)), c.inside);
    }
    EXPECT_AT(line.GetToleranceLine().start, G(-210, -10));
    EXPECT_AT(line.GetToleranceLine().end, G(210, -10));
    // Clamped to the nominal line, which ends 200 m out, not to the longer tolerance line.
    EXPECT_AT(line.NearestPoint(G(5000, 30), 0), G(200, 0));
    EXPECT_AT(line.NearestPoint(G(-50, 30), 0), G(-50, 0));

    // The leg is 200 m long and meets the tolerance line, 10 m short of the nominal one, after 100
    // m.
    const LegCrossing x = line.CrossLine(G(0, -110), G(0, 90));
    EXPECT_AT(x.point, G(0, -10));
    EXPECT_NEAR(x.fraction, 0.5, 1e-6);
    // A leg parallel to the line: no division by zero, the leg's end.
    const LegCrossing parallel = line.CrossLine(G(-50, -30), G(50, -30));
    EXPECT_AT(parallel.point, G(50, -30));
    EXPECT_EQ(parallel.fraction, 1.0);

    // The ends of the tolerance line are hypot(210, 10) = 210.2 m out, yet 210 m is enough: the
    // answer goes by the line's radius.
    EXPECT_TRUE(Cylinder(G(0, 0), 210.0, 0.0).Encloses(line));
    EXPECT_FALSE(Cylinder(G(0, 0), 209.0, 0.0).Encloses(line));
}

TEST_F(SectorKindsTest, GoalZoneIsTheHalfDiscAndWritesAClosedRing)
{
    const GoalSector goal(G(0, 0), Vector(0.0, 1.0), 150.0, 0.0);
    EXPECT_TRUE(goal.Contains(G(0, 100)));
    EXPECT_FALSE(goal.Contains(G(0, 151)));
    EXPECT_FALSE(goal.Contains(G(0, -1)));
    // Ahead of the line and within its width, but hypot(149, 60) = 160.6 m from the centre.
    EXPECT_FALSE(goal.Contains(G(149, 60)));

    struct Case {
        double half;
        int points;
    };
    for (const Case& c : {Case{150, 51}, Case{400, 53}}) {
        const GoalSector g(Origin(), Vector(0.0, 1.0), c.half, 0.0);
        EXPECT_EQ(g.HalfCirclePoints(), c.points);
        std::string json;
        g.GetTaskText(json);
        // One bracket opens the array and one the ring; the other points + 2 open one position
        // each, so 51 gives 53 positions.
        EXPECT_EQ(std::count(json.begin(), json.end(), '['), c.points + 4) << json;
        ASSERT_EQ(json.rfind("[\"ga\",[[", 0), 0u);
        ASSERT_EQ(json.substr(json.size() - 3), "]]]");
    }
    // Start at the left end, pass the side ahead (north), end at the right end, close.
    std::string json;
    GoalSector(Origin(), Vector(0.0, 1.0), 400.0, 0.0).GetTaskText(json);
    const std::string left = "[" + std::string("45.500000,6.244882") + "]";
    EXPECT_EQ(json.find("[\"ga\",[" + left), 0u) << json;
    // The top of the half circle, 400 m due north of the centre.
    EXPECT_NE(json.find("[45.503599,6.250000]"), std::string::npos) << json;
    EXPECT_NE(json.find("[45.500000,6.255118],[45.500000,6.244882]]]"), std::string::npos) << json;
}

TEST_F(SectorKindsTest, LineTaskText)
{
    std::string json;
    LineSector(Origin(), Vector(0.0, 1.0), 400.0, 0.0, false).GetTaskText(json);
    // Left end first, then the right one, as seen flying north.
    EXPECT_EQ(json, "[\"gl\",[45.500000,6.244882], [45.500000,6.255118]]");
}

TEST_F(SectorKindsTest, ConeRadiusGrowsWithAltitude)
{
    const Cone cone(G(0, 0), 400.0, 1000, 0.5);
    // 1000 - 400 / 0.5 = 200. The radius at an altitude is (altitude - 200) * 0.5, so 3000 m gives
    // 1400 m.
    EXPECT_DOUBLE_EQ(cone.GetApexAltitude(), 200.0);
    EXPECT_DOUBLE_EQ(cone.GetRadius(), 400.0);
    EXPECT_TRUE(cone.ContainsAt(G(1400, 0), 3000));
    EXPECT_FALSE(cone.ContainsAt(G(1401, 0), 3000));
    EXPECT_TRUE(cone.ContainsAt(G(400, 0), 1000));
    EXPECT_FALSE(cone.ContainsAt(G(0, 1), 199));
    EXPECT_FALSE(cone.ContainsAt(G(0, 0), 199));
    EXPECT_FALSE(cone.Contains(G(0, 0)));
    EXPECT_FALSE(cone.ContainsFix(G(0, 0)));
    // No altitude is given here either, but the leg test answers yes, even kilometres away, where
    // Contains above says no on the axis itself.
    EXPECT_TRUE(cone.LegEnters(G(5000, 0), G(6000, 0)));

    // A slope of 0 leaves no finite apex altitude; the cone then holds nothing, not even its axis,
    // and its radius must still be a number.
    const Cone flat(G(0, 0), 400.0, 1000, 0.0);
    EXPECT_FALSE(flat.ContainsAt(G(0, 0), 1000));
    EXPECT_FALSE(flat.ContainsAt(G(0, 0), 1e6));
    EXPECT_FALSE(std::isnan(flat.RadiusAt(1000)));
}

}  // namespace

// The cheap test that lets a start's band pass over far legs must never call clear a leg that
// touches the edge anywhere: every point along a leg it calls clear lies on the side of its ends.
TEST_F(SectorKindsTest, ALegClearOfTheEdgeKeepsOneSideAllAlong)
{
    const Vector north(0.0, 1.0);
    std::vector<std::pair<std::string, std::unique_ptr<Sector>>> zones;
    zones.emplace_back("entry", std::make_unique<Cylinder>(G(0, 0), 2000.0, 0.0));
    zones.emplace_back("entry +100", std::make_unique<Cylinder>(G(0, 0), 2000.0, 100.0));
    zones.emplace_back("exit", std::make_unique<Cylinder>(G(0, 0), 2000.0, 0.0, CylinderRules{.exit = true}));
    zones.emplace_back("exit -100", std::make_unique<Cylinder>(G(0, 0), 2000.0, -100.0,
                                                               CylinderRules{.exit = true, .clearLeg = true}));
    zones.emplace_back("tiny", std::make_unique<Cylinder>(G(0, 0), 0.005, 0.0));
    for (const auto extent : {LineBandSide::Extent::kNarrow, LineBandSide::Extent::kWide}) {
        const std::string name = extent == LineBandSide::Extent::kWide ? "line wide" : "line narrow";
        zones.emplace_back(name, std::make_unique<LineBandSide>(G(0, 0), north, 2000.0, 100.0, extent));
        zones.emplace_back(name + " 0", std::make_unique<LineBandSide>(G(0, 0), north, 2000.0, 0.0, extent));
    }
    // Legs of every length from anywhere near the zone, ends on the edge included.
    std::mt19937 random(127);
    std::uniform_real_distribution<double> place(-6000.0, 6000.0);
    std::uniform_real_distribution<double> reach(-1.0, 1.0);
    // One generator serves the zones in turn, so a zone added to the list changes the legs drawn
    // for those after it.
    for (const auto& [name, zone] : zones) {
        SCOPED_TRACE(name);
        int clear = 0, unclear = 0;
        for (int leg = 0; leg < 4000; ++leg) {
            // The exponent runs evenly from 0 to 4, so short legs are as frequent as long ones: a
            // draw of 0 gives 10^2 = 100 m.
            const double scale = std::pow(10.0, 4.0 * (reach(random) + 1.0) / 2.0);  // 1 m .. 10 km
            const MetricGrid a(G(place(random), place(random)));
            MetricGrid b(a.x + scale * reach(random), a.y + scale * reach(random));
            if (leg % 10 == 0)
                b = MetricGrid(G(2000.0, 0.0));  // on a cylinder's edge
            // An unclear answer promises nothing about the leg, so it is just counted.
            if (!zone->LegClearOfEdge(a, b)) {
                ++unclear;
                continue;
            }
            ++clear;
            // The start's side is the reference for 401 evenly spaced points, both ends included.
            const bool side = zone->Contains(a);
            for (int step = 0; step <= 400; ++step) {
                const double f = step / 400.0;
                const MetricGrid p(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y));
                ASSERT_EQ(zone->Contains(p), side) << "leg " << leg << " at " << f;
            }
        }
        // Both answers occur: the test says something about each zone.
        EXPECT_GT(clear, 100);
        EXPECT_GT(unclear, 100);
    }
}
