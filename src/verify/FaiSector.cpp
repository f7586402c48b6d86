/*
 * Builds and tests the turnpoint zone from two boundary lines that start at the apex and share one
 * length, which is also the radius. The plain sector answers containment, reaching and drawing
 * from those lines alone. The combined sector asks the sector first and its inner cylinder second,
 * and hands the bisector, edge and nearest-point searches to that cylinder.
 */
#include "verify/FaiSector.h"

#include "verify/Plotter.h"
#include "verify/TrackPoint.h"
#include "verify/ZoneMath.h"

namespace {

// The turn is added to the axis's azimuth and the axis's length is ignored: an axis at 90 degrees
// gives boundaries at 45 and 135.
Line Boundary(const Position& apex, const Vector& axis, double turn)
{
    return Line(apex, Vector::Polar(FaiSector::kLength, axis.Azimuth() + turn));
}

}  // namespace

FaiSector::FaiSector(const Position& apex, const Vector& axis)
    : PointSector(apex), m_First(Boundary(apex, axis, -zonemath::kPi / 4.0)),
      m_Second(Boundary(apex, axis, zonemath::kPi / 4.0))
{
}

bool FaiSector::Contains(const Position& position) const
{
    const Vector v = zonemath::Between(m_Point, position);
    // The order of the two vectors picks the 90-degree sweep; swapped, they would name the other
    // 270 degrees.
    return v.Distance() <= GetRadius() && v.IsBetween(m_First.vector, m_Second.vector, true);
}

bool FaiSector::LegCrossesBoundary(const Line& leg) const
{
    return leg.Crosses(m_First) || leg.Crosses(m_Second);
}

bool FaiSector::IsReachedBy(const TrackPoint* fix) const
{
    if (fix == nullptr)
        return false;
    if (Contains(fix->GetGridRef()))
        return true;
    const TrackPoint* previous = fix->GetUsablePrev();
    return previous != nullptr && LegCrossesBoundary(Line(previous->GetGridRef(), fix->GetGridRef()));
}

void FaiSector::Draw(Plotter& plotter) const
{
    const double r = GetRadius();
    plotter.Arc(m_Point, r, r, m_Second.end, m_First.end, ArcDirection::CounterClockwise);
    plotter.MoveTo(m_First.end);
    plotter.LineTo(m_Point);
    plotter.LineTo(m_Second.end);
}

BeerSector::BeerSector(const Position& apex, const Vector& axis)
    : FaiSector(apex, axis), m_Inner(apex, kInnerRadius, 0.0)
{
}

bool BeerSector::Contains(const Position& position) const
{
    return FaiSector::Contains(position) || m_Inner.Contains(position);
}

bool BeerSector::IsReachedBy(const TrackPoint* fix) const
{
    return FaiSector::IsReachedBy(fix) || m_Inner.IsReachedBy(fix);
}

void BeerSector::Draw(Plotter& plotter) const
{
    FaiSector::Draw(plotter);
    m_Inner.Draw(plotter);
}

MetricGrid BeerSector::BisectorPoint(const Position& a, const Position& b, int weight, bool outward) const
{
    return m_Inner.BisectorPoint(a, b, weight, outward);
}

MetricGrid BeerSector::EdgePointToward(const Position& p) const
{
    return m_Inner.EdgePointToward(p);
}

MetricGrid BeerSector::BisectCrossing(const Position& a, const Position& b, const Position& start, double precision)
{
    const MetricGrid result = m_Inner.BisectCrossing(a, b, start, precision);
    // The search notes divergence on the inner cylinder, not on this sector. The flag is carried
    // over without erasing an earlier one, then cleared so that the next search reports only its
    // own.
    m_Diverged = m_Diverged || m_Inner.m_Diverged;
    m_Inner.m_Diverged = false;
    return result;
}

MetricGrid BeerSector::NearestPoint(const Position& p, double precision) const
{
    return m_Inner.NearestPoint(p, precision);
}
