/*
 * Checks plane vectors, which carry cartesian components together with distance and azimuth, and
 * lines made of two points and the vector between them. Azimuths run clockwise from north, hence
 * atan2(dx, dy) with dx first. The vector tests change one form and check that the other followed.
 * The line tests cover construction, crossing, intersection and span, including parallel lines and
 * shared points.
 */
#include "geodesy/Line.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "geodesy/Angles.h"
#include "geodesy/Metric.h"

namespace {

// The length of 100 is arbitrary, as the tests using this look only at directions.
Vector Towards(double degrees)
{
    return Vector::Polar(100.0, degrees * kRadiansPerDegree);
}

void ExpectInvariant(const Vector& v)
{
    EXPECT_NEAR(v.Distance(), std::hypot(v.DX(), v.DY()), 1e-9);
    // A zero vector has no direction, so its azimuth is not checked. For others the comparison
    // also demands an azimuth within -pi to pi, the range of atan2.
    if (v.Distance() > 0) {
        EXPECT_NEAR(v.Azimuth(), std::atan2(v.DX(), v.DY()), 1e-12);
    }
}

}  // namespace

TEST(Vector, KeepsCartesianAndPolarFormsInStep)
{
    Vector v(3.0, 4.0);
    EXPECT_DOUBLE_EQ(v.Distance(), 5.0);
    EXPECT_DOUBLE_EQ(v.Azimuth(), std::atan2(3.0, 4.0));
    v.Rotate(std::numbers::pi);
    EXPECT_NEAR(v.DX(), -3.0, 1e-12);
    EXPECT_NEAR(v.DY(), -4.0, 1e-12);
    ExpectInvariant(v);
    v.Rotate(3 * std::numbers::pi);  // whole turns come off the azimuth
    ExpectInvariant(v);
    v.SetDistance(10.0);
    // The two rotations add up to 4 pi, so the vector is (3, 4) again and doubling its length
    // gives (6, 8).
    EXPECT_NEAR(v.DX(), 6.0, 1e-12);
    ExpectInvariant(v);
    v.SetDistance(-10.0);  // a negative length turns the vector round
    EXPECT_NEAR(v.DX(), -6.0, 1e-12);
    ExpectInvariant(v);
    v.FlipX();
    ExpectInvariant(v);
    v.FlipY();
    ExpectInvariant(v);
    v.Negate();
    // The two flips together turned (-6, -8) into (6, 8), and Negate turns it back.
    EXPECT_NEAR(v.DX(), -6.0, 1e-12);
    EXPECT_NEAR(v.DY(), -8.0, 1e-12);
    ExpectInvariant(v);
    v.SetDY(0.0);
    // Only dx = -6 is left, which points due west.
    EXPECT_DOUBLE_EQ(v.AzimuthDegrees(), -90.0);

    // Step by step: (4, -3), (3, -4), (6, -8), (1.5, -2).
    const Vector sum = Vector(1, 2).Add(Vector(3, -5)).Subtract(Vector(1, 1)).Scale(2).Divide(4);
    EXPECT_DOUBLE_EQ(sum.DX(), 1.5);
    EXPECT_DOUBLE_EQ(sum.DY(), -2.0);
    ExpectInvariant(sum);
    // The result points from the argument to the object: (10 - 4, 20 - 28) = (6, -8).
    const Vector d = MetricGrid(10, 20).Difference(MetricGrid(4, 28));
    EXPECT_DOUBLE_EQ(d.Distance(), 10.0);
    const MetricGrid p = MetricGrid(1, 1).Offset(d);
    EXPECT_DOUBLE_EQ(p.x, 7.0);
    const MetricGrid q = p.OffsetBack(d);
    EXPECT_DOUBLE_EQ(q.x, 1.0);
    EXPECT_DOUBLE_EQ(q.y, 1.0);
}

TEST(Vector, AngularRelations)
{
    // The flag picks the way round from the first vector to the second: true goes clockwise from
    // 350 through north to 20, false takes the long way through 180.
    EXPECT_TRUE(Towards(10).IsBetween(Towards(350), Towards(20), true));
    EXPECT_FALSE(Towards(10).IsBetween(Towards(350), Towards(20), false));
    EXPECT_TRUE(Towards(180).IsBetween(Towards(350), Towards(20), false));
    EXPECT_FALSE(Towards(20).IsBetween(Towards(350), Towards(20), true));  // the end is outside

    // A plain average of 170 and -170 would give 0, the opposite direction. The mean is due south,
    // reported here as -pi rather than pi.
    EXPECT_NEAR(Towards(170).MeanAzimuth(Towards(-170)), -std::numbers::pi, 1e-12);
    EXPECT_NEAR(Towards(10).MeanAzimuth(Towards(-30)), -10 * kRadiansPerDegree, 1e-12);
    // The angle is the smaller one and carries no sign: 20 degrees across the cut at 180, not 340.
    EXPECT_NEAR(Towards(-170).AngleTo(Towards(170)), 20 * kRadiansPerDegree, 1e-12);
    EXPECT_NEAR(Towards(10).AngleTo(Towards(100)), 90 * kRadiansPerDegree, 1e-12);

    // -170 is the same as 190, which lies 20 degrees clockwise of 170.
    EXPECT_TRUE(Towards(-170).IsClockwiseOf(Towards(170)));
    EXPECT_FALSE(Towards(170).IsClockwiseOf(Towards(-170)));
    EXPECT_TRUE(Towards(30).IsClockwiseOf(Towards(10)));
}

TEST(Line, ConstructionAndMidpoint)
{
    const Line a(MetricGrid(0, 0), MetricGrid(10, 4));
    EXPECT_DOUBLE_EQ(a.vector.DX(), 10.0);
    EXPECT_DOUBLE_EQ(a.Slope(), 0.4);
    const Line b(MetricGrid(1, 1), Vector(2, 2));
    EXPECT_DOUBLE_EQ(b.end.x, 3.0);
    // Given the vector first, the point is the end, so the start is (1 - 2, 1 - 2).
    const Line c(Vector(2, 2), MetricGrid(1, 1));
    EXPECT_DOUBLE_EQ(c.start.y, -1.0);
    const MetricGrid m = a.Midpoint();
    EXPECT_DOUBLE_EQ(m.x, 5.0);
    EXPECT_DOUBLE_EQ(m.y, 2.0);
}

TEST(Line, CrossingsAndIntersections)
{
    const Line diagonal(MetricGrid(0, 0), MetricGrid(10, 10));
    const Line across(MetricGrid(0, 10), MetricGrid(10, 0));
    EXPECT_TRUE(diagonal.Crosses(across));
    EXPECT_TRUE(across.Crosses(diagonal));
    const MetricGrid x = diagonal.IntersectionPoint(across);
    EXPECT_DOUBLE_EQ(x.x, 5.0);
    EXPECT_DOUBLE_EQ(x.y, 5.0);

    EXPECT_FALSE(diagonal.Crosses(Line(MetricGrid(6, 0), MetricGrid(12, 3))));   // would meet beyond the end
    EXPECT_FALSE(diagonal.Crosses(Line(MetricGrid(1, 0), MetricGrid(11, 10))));  // parallel
    const MetricGrid parallel = diagonal.IntersectionPoint(Line(MetricGrid(1, 0), MetricGrid(11, 10)));
    // Parallel lines have no common point, so callers must test the result for being finite.
    EXPECT_FALSE(std::isfinite(parallel.x));

    // Shared end points: the side of an end point on the other line counts as the smaller one.
    const Line upRight(MetricGrid(0, 0), MetricGrid(10, 0));
    // The point (5, 0) lies on upRight and counts with the +y side. Going on to y = -5 is
    // therefore a crossing, and going on to y = 5 is not.
    EXPECT_TRUE(upRight.Crosses(Line(MetricGrid(5, 0), MetricGrid(5, -5))));
    EXPECT_FALSE(upRight.Crosses(Line(MetricGrid(5, 0), MetricGrid(5, 5))));
    EXPECT_FALSE(upRight.Crosses(Line(MetricGrid(10, 0), MetricGrid(20, 5))));
}

TEST(Line, InSpanTestsTheLongerExtentWhicheverWayTheLineRuns)
{
    // A westward (and a southward) line: the span is still tested along its length.
    const Line west(MetricGrid(10, 0), MetricGrid(0, 0));
    EXPECT_TRUE(west.InSpan(MetricGrid(4, 0)));
    // The end point itself belongs to the span.
    EXPECT_TRUE(west.InSpan(MetricGrid(0, 0)));
    EXPECT_FALSE(west.InSpan(MetricGrid(12, 0)));
    const Line south(MetricGrid(3, 10), MetricGrid(3, -10));
    EXPECT_TRUE(south.InSpan(MetricGrid(3, -10)));
    EXPECT_FALSE(south.InSpan(MetricGrid(3, 11)));
    const Line steep(MetricGrid(0, 0), MetricGrid(1, -10));
    EXPECT_TRUE(steep.InSpan(MetricGrid(0.5, -5)));
    // This line is longer in y, so y decides: -12 is past the end at -10 even though x = 0.5 lies
    // between the end points.
    EXPECT_FALSE(steep.InSpan(MetricGrid(0.5, -12)));
}
