/*
 * Checks the geometry and the text output of Cylinder against results that can be worked out by
 * hand. Places are given to G as metres east and north, which keeps the numbers small while the
 * code under test works on full grid coordinates. A cylinder carries a nominal radius and a
 * tolerance: membership, edge distance, tangents and enclosing go by the radius with tolerance,
 * touch and edge points by the nominal one. Searches for touch points are compared with each other
 * rather than with fixed answers, and text output is read back from a memory stream.
 */
#include "verify/Cylinder.h"

#include <cmath>
#include <compare>
#include <string>

#include "ZoneFixture.h"
#include "file/MemoryStream.h"
#include "geodesy/Angles.h"
#include "support/TraceCapture.h"
#include "verify/ZoneMath.h"

namespace {

using CylinderTest = ZoneTest;

TEST_F(CylinderTest, EffectiveRadiusAndMembershipOnTheEdge)
{
    // The tolerance works in the pilot's favour both ways: 400 + 5 = 405 m to reach an entry
    // cylinder, 400 - 5 = 395 m to get out of an exit one.
    const Cylinder entry(G(0, 0), 400.0, 5.0);
    const Cylinder exit(G(0, 0), 400.0, 5.0, {.exit = true});
    EXPECT_DOUBLE_EQ(entry.GetRadius(), 405.0);
    EXPECT_DOUBLE_EQ(exit.GetRadius(), 395.0);

    struct Case {
        double north;
        bool inEntry;
        bool inExit;
    };
    // The edge belongs to the zone in both kinds: 405 is still in the entry and 395 already in the
    // exit cylinder, while a centimetre further the wrong way, 405.01 or 394.99, is not. Between
    // the two radii a place satisfies both.
    for (const Case& c : {Case{0, true, false}, Case{395, true, true}, Case{405, true, true}, Case{405.01, false, true},
                          Case{394.99, true, false}}) {
        SCOPED_TRACE(c.north);
        EXPECT_EQ(entry.Contains(G(0, c.north)), c.inEntry);
        EXPECT_EQ(exit.Contains(G(0, c.north)), c.inExit);
        EXPECT_EQ(exit.ContainsFix(G(0, c.north)), c.inExit);
    }
    // The distance is what remains to be flown to the edge: 1000 - 405 = 595 from outside an entry
    // cylinder, 395 - 100 = 295 from inside an exit one. Once the exit is achieved it turns
    // negative, 395 - 500 = -105.
    EXPECT_DOUBLE_EQ(entry.EdgeDistance(G(1000, 0)), 595.0);
    EXPECT_DOUBLE_EQ(exit.EdgeDistance(G(100, 0)), 295.0);
    EXPECT_DOUBLE_EQ(exit.EdgeDistance(G(500, 0)), -105.0);
}

TEST_F(CylinderTest, DistanceComparedOnSquaresAgreesWithTheRootEverywhere)
{
    // Places at and around the edge of circles of many sizes, in many directions, off a grid
    // centre far from the origin as fixes lie: the quick answer is the exact one.
    const MetricGrid centre(512345.678, 4987654.321);
    // Counts the comparisons so that a loop which silently ran empty would fail: 7 radii, 52
    // directions and 11 scales make 4004.
    int cases = 0;
    for (const double radius : {0.5, 1.0, 400.0, 2236.0, 5000.0, 123456.789, 1e6})
        for (int step = 0; step < 360; step += 7) {
            const double azimuth = step * kRadiansPerDegree;
            for (const double scale : {0.0, 0.5, 1.0 - 1e-6, 1.0 - 1e-9, 1.0 - 1e-12, 1.0, 1.0 + 1e-15, 1.0 + 1e-12,
                                       1.0 + 1e-9, 1.0 + 1e-6, 2.0}) {
                // Sine goes with x and cosine with y because the azimuth runs clockwise from
                // north. Near y = 5 million a double resolves only about 1e-9 m, so the finest
                // scales often round onto the same place; the expected order is therefore taken
                // from the rounded place, not from the scale.
                const MetricGrid place(centre.x + radius * scale * std::sin(azimuth),
                                       centre.y + radius * scale * std::cos(azimuth));
                EXPECT_EQ(zonemath::CompareDistance(centre, place, radius),
                          zonemath::DistanceBetween(centre, place) <=> radius)
                    << radius << " " << step << " " << scale;
                ++cases;
            }
        }
    EXPECT_GT(cases, 1000);
    // A 3-4-5 triangle: the offsets survive the addition exactly at this size, so the distance is
    // exactly 5 and equality can be demanded without a tolerance.
    const MetricGrid edge(centre.x + 3.0, centre.y + 4.0);
    EXPECT_EQ(zonemath::CompareDistance(centre, edge, 5.0), std::partial_ordering::equivalent);
    // Unordered makes every test with <, > or == false, so a NaN radius or place counts neither as
    // inside nor as outside.
    EXPECT_EQ(zonemath::CompareDistance(centre, edge, std::nan("")), std::partial_ordering::unordered);
    EXPECT_EQ(zonemath::CompareDistance(centre, MetricGrid(std::nan(""), 0.0), 5.0), std::partial_ordering::unordered);
    EXPECT_EQ(zonemath::CompareDistance(centre, edge, -1.0), std::partial_ordering::greater);
    EXPECT_EQ(zonemath::CompareDistance(centre, edge, HUGE_VAL), std::partial_ordering::less);
}

TEST_F(CylinderTest, LegCutsOnlyWhereTheClosestApproachLiesInsideTheLeg)
{
    // Tolerance 0 makes the limit exactly 400 m, so legs passing at 300 and 401 m fall on either
    // side of it.
    const Cylinder c(G(0, 0), 400.0, 0.0);
    struct Case {
        const char* name;
        double ax, ay, bx, by;
        bool enters;
    };
    // Stopping short and starting beyond lie on a line through the centre, yet their nearest ends
    // are 500 m away: the closest approach must be limited to the leg itself. The zero-length leg
    // has no direction to project on and must still give an answer.
    for (const Case& k : {
             Case{"passes through", -1000, 300, 1000, 300, true},
             Case{"passes beside", -1000, 401, 1000, 401, false},
             Case{"stops short", -1000, 0, -500, 0, false},
             Case{"starts beyond", 500, 0, 1000, 0, false},
             Case{"southward over the centre", 0.001, 2000, -0.001, -2000, true},
             Case{"zero length", 1000, 0, 1000, 0, false},
         }) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c.LegEnters(G(k.ax, k.ay), G(k.bx, k.by)), k.enters);
    }
    const Cylinder exit(G(0, 0), 400.0, 0.0, {.exit = true});
    // Even a leg straight through the centre does not enter an exit cylinder.
    EXPECT_FALSE(exit.LegEnters(G(-1000, 0), G(1000, 0)));
}

TEST_F(CylinderTest, CrossCircleFindsTheEdgePointInAndOut)
{
    // Walking in from outside: the entry point.
    LegCrossing in = Cylinder::CrossCircle(G(0, 1000), G(0, 0), G(0, 0), 405.0);
    EXPECT_AT(in.point, G(0, 405));
    // The fraction is the share of the leg flown at the crossing: from 1000 m down to 405 m is 595
    // of 1000 m.
    EXPECT_DOUBLE_EQ(in.fraction, 0.595);
    // Walking out from inside: the exit point, not the edge behind the start.
    LegCrossing out = Cylinder::CrossCircle(G(0, 300), G(0, 500), G(0, 0), 395.0);
    EXPECT_AT(out.point, G(0, 395));
    // Leaving at 395 m after starting at 300 m is 95 of the 200 m leg, 0.475.
    EXPECT_NEAR(out.fraction, 0.475, 1e-9);
    // A leg that only passes through: the first edge point.
    LegCrossing through = Cylinder::CrossCircle(G(-1000, 300), G(1000, 300), G(0, 0), 500.0);
    // At 300 m north a 500 m circle is cut at x = -400 and x = 400, since 300² + 400² = 500²; the
    // one nearer the start wins.
    EXPECT_AT(through.point, G(-400, 300));
    // A zero-length leg gives its start.
    LegCrossing none = Cylinder::CrossCircle(G(7, 7), G(7, 7), G(0, 0), 5.0);
    EXPECT_AT(none.point, G(7, 7));
    // The fraction must be a plain 0 here, where dividing by the leg's length would give NaN.
    EXPECT_EQ(none.fraction, 0.0);
}

TEST_F(CylinderTest, TouchPointOnTheStraightLeg)
{
    const Cylinder c(G(0, 0), 400.0, 50.0);  // the nominal radius counts
    EXPECT_AT(c.GetTouchPoint(G(-1000, 0), G(1000, 0)), G(-400, 0));
    // The same line flown the other way is touched on the other side, so the order of the two
    // positions matters.
    EXPECT_AT(c.GetTouchPoint(G(1000, 0), G(-1000, 0)), G(400, 0));
    // Both inside: reached where the leg begins; an exit cylinder where the leg leaves it.
    EXPECT_AT(c.GetTouchPoint(G(0, 100), G(0, 200)), G(0, 100));
    const Cylinder exit(G(0, 0), 400.0, 50.0, {.exit = true});
    // The leg cuts the circle at -400 and at 400; an exit cylinder takes the second, where the leg
    // gets out.
    EXPECT_AT(exit.GetTouchPoint(G(-1000, 0), G(1000, 0)), G(400, 0));
    // A line that misses gives the second position, coinciding positions the first.
    EXPECT_AT(c.GetTouchPoint(G(-1000, 500), G(1000, 500)), G(1000, 500));
    EXPECT_AT(c.GetTouchPoint(G(3, 4), G(3.0001, 4)), G(3, 4));
}

TEST_F(CylinderTest, EdgeAndBisectorPointsUseTheNominalRadius)
{
    const Cylinder c(G(0, 0), 400.0, 5.0);
    // The direction (3000, 4000) has length 5000, so the point is 400 times (0.6, 0.8). With the
    // tolerance added it would be (243, 324).
    EXPECT_AT(c.EdgePointToward(G(3000, 4000)), G(240, 320));
    EXPECT_AT(c.NearestPoint(G(0, -50), 1.0), G(0, -400));
    // Both neighbours due north: the bisector faces them, or lies opposite when outward.
    EXPECT_AT(c.BisectorPoint(G(-1000, 5000), G(1000, 5000), 0, false), G(0, 400));
    EXPECT_AT(c.BisectorPoint(G(-1000, 5000), G(1000, 5000), 0, true), G(0, -400));
    // No direction at the centre: still a point of the circle, never NaN.
    const MetricGrid p = c.EdgePointToward(G(0, 0));
    EXPECT_NEAR(std::hypot(p.x - Origin().x, p.y - Origin().y), 400.0, 1e-9);
}

TEST_F(CylinderTest, IterativeAndExhaustiveTouchSearchesAgree)
{
    // diverges: whether the iteration falls back to the exhaustive search.
    struct Case {
        const char* name;
        bool exit;
        // The leg comes from a, touches the circle and goes on to b.
        double ax, ay, bx, by;
        bool diverges;
    };
    for (const Case& k : {
             Case{"entry, turn to the east", false, -5000, 3000, 5000, 2000, false},
             Case{"entry, sharp turn", false, 3000, 4000, 4000, 3000, false},
             Case{"entry, far neighbours", false, -50000, 30000, 60000, 20000, false},
             Case{"entry, neighbour close", false, -600, 0, 2000, 6000, true},
             Case{"exit, from the centre outward", true, 0, 0, 8000, 1000, true},
             Case{"exit, from inside", true, 300, -200, 8000, 1000, true},
             Case{"exit, both outside", true, -3000, 2500, 4000, 2000, true},
         }) {
        SCOPED_TRACE(k.name);
        // A new cylinder for each case, so that m_Diverged, read below, cannot be left over from
        // the case before.
        Cylinder c(G(0, 0), 1000.0, 0.0, {.exit = k.exit});
        const MetricGrid start = c.EdgePointToward(G(k.bx, k.by));
        const MetricGrid iterative = c.BisectCrossing(G(k.ax, k.ay), G(k.bx, k.by), start, 1e-5);
        const MetricGrid exhaustive = c.SearchTouchPoint(G(k.ax, k.ay), G(k.bx, k.by), 1e-5);
        // The length of the way from a over p to b. The searches are compared by this and not by
        // their points, because near the shortest way the point can shift noticeably while the
        // length hardly changes.
        auto length = [&](const MetricGrid& p) {
            return std::hypot(p.x - G(k.ax, k.ay).x, p.y - G(k.ax, k.ay).y) +
                   std::hypot(p.x - G(k.bx, k.by).x, p.y - G(k.bx, k.by).y);
        };
        EXPECT_NEAR(length(iterative), length(exhaustive), 0.01);
        EXPECT_EQ(c.m_Diverged, k.diverges);
        // The length alone would not notice a point off the circle, so the radius is checked
        // separately.
        EXPECT_NEAR(std::hypot(iterative.x - Origin().x, iterative.y - Origin().y), 1000.0, 1e-6);
    }
}

TEST_F(CylinderTest, TouchSearchDegenerateCasesEndWithoutNaN)
{
    TraceCapture trace;
    Cylinder c(G(0, 0), 1000.0, 0.0);
    // Started at the centre: the exhaustive search answers.
    const MetricGrid p = c.BisectCrossing(G(-5000, 3000), G(5000, 3000), G(0, 0), 1e-5);
    // The neighbours mirror each other about the north axis, so the shortest way touches the
    // circle at its northernmost point, 1000 m above the centre.
    EXPECT_NEAR(p.x, Origin().x, 0.01);
    EXPECT_NEAR(p.y, Origin().y + 1000.0, 0.01);
    EXPECT_TRUE(trace.Contains("COORDS IN CENTRE"));
    // A precision of 0 still ends.
    const MetricGrid q = c.SearchTouchPoint(G(-5000, 3000), G(5000, 3000), 0.0);
    EXPECT_NEAR(q.y, Origin().y + 1000.0, 1e-6);
    // Radius 0: the centre itself.
    Cylinder dot(G(0, 0), 0.0, 0.0);
    EXPECT_AT(dot.BisectCrossing(G(-5000, 3000), G(5000, 3000), G(0, 0), 1e-5), G(0, 0));
}

// Each line starts on the first circle and ends on the second, at right angles to both radii.
void ExpectTangent(const Line& l, const Cylinder& from, const Cylinder& to)
{
    auto radial = [](const Cylinder& c, const MetricGrid& p) {
        return std::hypot(p.x - c.GetCentre().x, p.y - c.GetCentre().y);
    };
    EXPECT_NEAR(radial(from, l.start), from.GetRadius(), 1e-6);
    EXPECT_NEAR(radial(to, l.end), to.GetRadius(), 1e-6);
    // The dot product of the first circle's radius and the line, divided by both lengths below, is
    // the cosine of the angle between them: 0 at a right angle. The first cylinder needs a radius
    // above 0, or the division gives NaN and the check fails.
    const double dot = (l.start.x - from.GetCentre().x) * l.DX() + (l.start.y - from.GetCentre().y) * l.DY();
    EXPECT_NEAR(dot / (from.GetRadius() * l.vector.Distance()), 0.0, 1e-9);
}

TEST_F(CylinderTest, TangentsBetweenCylindersBothWaysRound)
{
    const Cylinder big(G(0, 0), 1000.0, 0.0);
    const Cylinder small(G(5000, 0), 400.0, 0.0);
    TangentLines lines;
    ASSERT_EQ(big.TangentsToCylinder(small, lines), 4);
    for (const Line& l : lines)
        ExpectTangent(l, big, small);
    // Outer tangents stay on one side of the centre line, inner ones cross it.
    EXPECT_GT(lines[0].start.y * lines[0].end.y - 0.0, 0.0);
    // Taking the origin's y off both ends leaves the side of the centre line as the sign: a
    // positive product means the same side, a negative one a crossing. Index 0 is thus an outer
    // tangent and index 2 an inner one.
    EXPECT_GT((lines[0].start.y - Origin().y) * (lines[0].end.y - Origin().y), 0.0);
    EXPECT_LT((lines[2].start.y - Origin().y) * (lines[2].end.y - Origin().y), 0.0);

    TangentLines back;
    ASSERT_EQ(small.TangentsToCylinder(big, back), 4);
    // Each line back must be one of the lines out with its ends swapped. It is searched for among
    // all of them, as the order may differ in the two directions.
    for (const Line& l : back) {
        ExpectTangent(l, small, big);
        bool found = false;
        for (const Line& f : lines)
            found = found || (std::hypot(f.start.x - l.end.x, f.start.y - l.end.y) < 1e-6 &&
                              std::hypot(f.end.x - l.start.x, f.end.y - l.start.y) < 1e-6);
        EXPECT_TRUE(found);
    }
    // TangentsTo asks the other zone: lines from the other toward this one.
    TangentLines to;
    ASSERT_EQ(small.TangentsTo(big, to), 4);
    ExpectTangent(to[0], big, small);
}

TEST_F(CylinderTest, DegenerateTangentsAreFinite)
{
    const Cylinder a(G(0, 0), 500.0, 0.0);
    // With equal radii the outer tangents run parallel to the centre line and never meet it, so a
    // construction through their intersection would divide by zero.
    const Cylinder b(G(4000, 0), 500.0, 0.0);
    TangentLines lines;
    a.TangentsToCylinder(b, lines);
    // Equal radii: the outer tangents are the parallels 500 m either side.
    EXPECT_AT(lines[0].start, G(0, -500));
    EXPECT_AT(lines[0].end, G(4000, -500));
    EXPECT_AT(lines[1].start, G(0, 500));
    // From inside the circle: the edge point toward the position.
    const Line inside = a.TangentFrom(G(0, 100), true, true);
    EXPECT_AT(inside.start, G(0, 500));
    const Line centre = a.TangentFrom(G(0, 0), true, false);
    // Seen from the centre no direction is preferred, so only a finite result is asked for.
    EXPECT_TRUE(std::isfinite(centre.start.x) && std::isfinite(centre.start.y));
}

TEST_F(CylinderTest, EnclosesOtherCylinders)
{
    const Cylinder outer(G(0, 0), 1000.0, 0.0);
    // The far edge counts with the tolerance: 500 + 400 + 100 = 1000 just fits and touching is
    // allowed, 1001 is too much.
    EXPECT_TRUE(outer.Encloses(Cylinder(G(500, 0), 400.0, 100.0)));
    EXPECT_FALSE(outer.Encloses(Cylinder(G(500, 0), 400.0, 101.0)));
    EXPECT_FALSE(Cylinder(G(500, 0), 100.0, 0.0).Encloses(outer));
}

TEST_F(CylinderTest, InstrumentOpenAirAndTaskTexts)
{
    const Cylinder c(Origin(), 400.0, 5.0);
    MemoryStream stream;
    // The last argument decides whether the sentence is written; the result, one past the 2 passed
    // in, is the same either way.
    EXPECT_EQ(c.GetFlytecLine(stream, 5, 2, false), 3);
    EXPECT_EQ(stream.Device().Output(), "");
    EXPECT_EQ(c.GetFlytecLine(stream, 5, 2, true), 3);
    EXPECT_EQ(stream.Device().TakeOutput(), "$PBRCTRW,005,002,C,4530.000,N,00615.000,E,00405*1C\r\n");

    c.GetOpenAirText(stream);
    // OpenAir gives the radius in nautical miles, tolerance included: 405 / 1852 = 0.2187.
    EXPECT_EQ(stream.Device().TakeOutput(), "V X=45:30:00 N 006:15:00 E\r\nDC 0.2187\r\n");

    TraceCapture trace;
    // The reply has to be queued before the call, which reads the acknowledgement right after
    // sending.
    stream.Device().Input("OK\r\n");
    EXPECT_TRUE(c.GetFlymasterLine(stream));
    trace.Stop();
    const std::string line = stream.Device().TakeOutput();
    // Latitude and longitude are in radians, 45.5° = 0.794125 and 6.25° = 0.109083, and the radius
    // in kilometres with tolerance. The comparison stops before the checksum.
    EXPECT_EQ(line.substr(0, line.find('*')), "$PFMCTC,0.794125,0.109083,0.405000,");
    EXPECT_EQ(trace.Text(), "NMEA Cyl Ack: OK\r\n");

    std::string json = "x";
    c.GetTaskText(json);
    // The task text is appended to what the string holds, hence the leading x, and carries the
    // nominal 400 m without the tolerance.
    EXPECT_EQ(json, "x[\"cy\",[45.500000,6.250000],400]");
}

TEST_F(CylinderTest, FlymasterAckFailurePassesToTheCaller)
{
    const Cylinder c(Origin(), 400.0, 0.0);
    MemoryStream stream;
    stream.Device().InputFailure();
    // A failed read is thrown on and not turned into a false result, so callers have to be ready
    // for FileException.
    EXPECT_THROW(c.GetFlymasterLine(stream), FileException);
}

}  // namespace
