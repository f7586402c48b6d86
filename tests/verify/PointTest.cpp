/*
 * Checks the geometry and times of single points and of points chained in a list. Most of the
 * plane tests use points with fixed grid coordinates, so that distances and angles can be worked
 * out by hand. A point measures from its predecessor unless another point or position is given, so
 * those tests first append the points to a list. Places outside the usable grid must be recognised
 * and left out of rectangles.
 */
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

#include "TrackFixture.h"
#include "platform/Text.h"
#include "verify/LocalTime.h"

namespace {

// A point at a given grid place, whatever the grid.
struct GridPoint : Point {
    GridPoint(double x, double y) : Point(LatLong(0.0, 0.0), TMGridRef(x, y), 0, COleDateTime(0.0)) {}
};

// A kind with a zone: the option widens its rectangle.
struct ZonePoint : GridPoint {
    using GridPoint::GridPoint;
    // Widened by 50 m when framed by its centre: the test sees how each point was asked.
    GridRect GetBoundingRect(Framing framing) const override
    {
        const GridRect r = GridPoint::GetBoundingRect(framing);
        const int m = framing == Framing::kExitStartByCentre ? 50 : 0;
        return {r.left - m, r.top - m, r.right + m, r.bottom + m};
    }
};

using PointTest = TrackFixture;

}  // namespace

TEST_F(PointTest, KeepsItsPlaceOnTheGridOfItsThread)
{
    const Point p(Place(0.5, 0), 1200, At(0));
    EXPECT_NEAR(p.GetGridXD(), 500000.5, 1e-6);
    // Positions are in radians, hence the division by the degrees in one radian.
    EXPECT_NEAR(p.GetPosition().y, 45.0 / 57.29577951308232, 1e-9);
    EXPECT_EQ(p.GetGridX(), 500000);
    EXPECT_EQ(p.GetAlt(), 1200);
    EXPECT_TRUE(p.HasGrid());
    EXPECT_EQ(p.GetGridText(), text::Format("%.3f %.3f", p.GetGridXD(), p.GetGridYD()));
}

TEST_F(PointTest, BoundingRectTruncatesAndLeavesWildPlacesOut)
{
    // Coordinates are truncated toward zero and then widened by 1 m: 10.7 gives 10 and so 9 to 11,
    // and -3.2 gives -3 and so -4 to -2.
    EXPECT_EQ(GridPoint(10.7, -3.2).GetBoundingRect(), (GridRect{9, -4, 11, -2}));
    const double inf = std::numeric_limits<double>::infinity();
    for (const GridPoint& wild : {GridPoint(inf, 0), GridPoint(0, std::nan("")), GridPoint(1e12, 0)}) {
        EXPECT_FALSE(wild.HasGrid());
        EXPECT_TRUE(wild.GetBoundingRect().IsEmpty());
    }
    EXPECT_EQ(GridPoint(1e12, -1e12).GetGridX(), INT_MAX);  // clamped, no overflow

    PointList list;
    list.Append(std::make_unique<ZonePoint>(100, 100));
    list.Append(std::make_unique<GridPoint>(inf, inf));
    // The first point is not framed by its centre, whatever the caller asks, so it lacks the extra
    // 50 m. The infinite point adds nothing.
    EXPECT_EQ(list.GetBoundingRect(Framing::kExitStartByCentre), (GridRect{99, 99, 101, 101}));  // first whole
    list.Append(std::make_unique<ZonePoint>(300, 0));
    // The new point is widened to 249..351 by -51..51 and joined with the first rectangle, 99..101
    // each way.
    EXPECT_EQ(list.GetBoundingRect(Framing::kExitStartByCentre), (GridRect{99, -51, 351, 101}));
    EXPECT_TRUE(PointList().GetBoundingRect().IsEmpty());
}

TEST_F(PointTest, DistancesAzimuthsAndTurnsOnThePlane)
{
    PointList list;
    // The list owns the points; these raw pointers are valid as long as it lives.
    auto* a = static_cast<Point*>(list.Append(std::make_unique<GridPoint>(0, 0)));
    auto* b = static_cast<Point*>(list.Append(std::make_unique<GridPoint>(0, 10)));
    auto* c = static_cast<Point*>(list.Append(std::make_unique<GridPoint>(30, 50)));
    auto* d = static_cast<Point*>(list.Append(std::make_unique<GridPoint>(30, 40)));

    EXPECT_EQ(a->DistanceTo(), 0.0);  // no previous point
    EXPECT_EQ(a->AzimuthFrom(), 0.0);
    EXPECT_EQ(a->TurnAngle(), 0.0);
    EXPECT_DOUBLE_EQ(c->DistanceTo(), 50.0);
    EXPECT_DOUBLE_EQ(c->DistanceTo(a), std::hypot(30, 50));
    EXPECT_DOUBLE_EQ(c->DistanceToPosition(MetricGrid(30, 0)), 50.0);
    EXPECT_DOUBLE_EQ(b->AzimuthFrom(), 0.0);               // due north
    EXPECT_DOUBLE_EQ(d->AzimuthFrom(), std::numbers::pi);  // due south
    // Azimuths run clockwise from north, so a point due east is at pi / 2.
    EXPECT_DOUBLE_EQ(c->AzimuthFromPosition(MetricGrid(0, 50)), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(c->TurnAngle(), std::atan2(30, 40));                       // heading change at b
    EXPECT_NEAR(d->TurnAngle(), std::numbers::pi - std::atan2(30, 40), 1e-12);  // folded below pi
    // Given b, the turn is the heading from b to d less the heading from a to c: about 0.785 -
    // 0.540 = 0.245.
    EXPECT_NEAR(d->TurnAngle(b), std::atan2(30, 30) - std::atan2(30, 50), 1e-12);

    const Vector v = c->VectorFromPrevious();
    EXPECT_DOUBLE_EQ(v.DX(), 30.0);
    EXPECT_DOUBLE_EQ(v.Distance(), 50.0);
    EXPECT_DOUBLE_EQ(c->LineFromPrevious().start.y, 10.0);
    EXPECT_DOUBLE_EQ(a->VectorFromPrevious().Distance(), 0.0);
}

TEST_F(PointTest, TimesInUtcAndInTheEventsLocalTime)
{
    const Point p(Place(0, 0), 0, COleDateTime(2016, 7, 3, 23, 30, 5));
    EXPECT_EQ(p.GetDate(), COleDateTime(2016, 7, 3, 0, 0, 0));
    LocalTimeScope offset(COleDateTimeSpan(0, 2, 0, 0));
    EXPECT_EQ(p.FormatLocalTime(), "01:30:05");
    // 23:30:05 plus two hours passes midnight, so the local day is the 4th although the UTC date
    // is the 3rd.
    EXPECT_EQ(p.GetLocalTime().GetDay(), 4);
    EXPECT_EQ(Point::FormatZeroTime(), "00:00:00");
}
