/*
 * Tests fixes against a circle whose radius depends on the altitude flown, and finds where a leg
 * between two fixes crosses it. CrossingEarlier and CrossingLater preset time and altitude from
 * one end of the leg, then let InterpolateCrossing look from that end towards the other. RadiusAt
 * underlies both the inside tests and the crossing circle.
 */
#include "verify/Cone.h"

#include <algorithm>
#include <limits>

#include "verify/Cylinder.h"
#include "verify/Plotter.h"
#include "verify/TrackPoint.h"
#include "verify/ZoneMath.h"

namespace {

// Shared by IsInside and the crossing methods, so that a leg's mean altitude comes from the same
// source as the inside tests at its ends.
constexpr AltitudeSource kInsideSelector = AltitudeSource::kBarometricOrGps;

}  // namespace

Cone::Cone(const Position& point, double baseRadius, int groundAltitude, double slope)
    : PointSector(point), m_BaseRadius(baseRadius), m_Ground(groundAltitude), m_Slope(slope)
{
}

double Cone::GetApexAltitude() const
{
    if (m_Slope == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    // Solves RadiusAt(h) = 0: with base radius 500, ground 200 and slope 5 the apex is at 200 -
    // 500 / 5 = 100 m.
    return m_Ground - m_BaseRadius / m_Slope;
}

double Cone::RadiusAt(double altitude) const
{
    // Written without the apex altitude, so that a flat cone gives no NaN.
    if (m_Slope == 0.0)
        return -1.0;
    // With base radius 500, ground 200 and slope 5, 300 m gives 1000, and 50 m gives -250, which
    // contains nothing.
    return m_BaseRadius + (altitude - m_Ground) * m_Slope;
}

bool Cone::ContainsAt(const Position& position, double altitude) const
{
    const double r = RadiusAt(altitude);
    // A position exactly on the rim is inside.
    return r >= 0.0 && r >= zonemath::DistanceBetween(m_Point, position);
}

bool Cone::IsInside(const TrackPoint* fix) const
{
    return fix != nullptr && ContainsAt(fix->GetGridRef(), fix->GetAltitude(kInsideSelector));
}

bool Cone::IsReachedBy(const TrackPoint* fix) const
{
    if (fix == nullptr)
        return false;
    if (IsInside(fix))
        return true;
    return m_Linked != nullptr && m_Linked->IsReachedBy(fix);
}

std::optional<MetricGrid> Cone::CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                AltitudeSource selector) const
{
    // Without a usable previous fix there is no leg, and the caller's time and altitude stay
    // untouched.
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous == nullptr)
        return std::nullopt;
    time = previous->GetTime();
    altitude = previous->GetAltitude(selector);
    return InterpolateCrossing(*previous, fix, time, altitude, kInsideSelector);
}

std::optional<MetricGrid> Cone::CrossingLater(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                              AltitudeSource selector) const
{
    const TrackPoint* previous = fix.GetUsablePrev();
    if (previous == nullptr)
        return std::nullopt;
    time = fix.GetTime();
    altitude = fix.GetAltitude(selector);
    return InterpolateCrossing(fix, *previous, time, altitude, kInsideSelector);
}

std::optional<MetricGrid> Cone::InterpolateCrossing(const TrackPoint& a, const TrackPoint& b, COleDateTime& time,
                                                    int& altitude, AltitudeSource selector) const
{
    const bool aInside = IsInside(&a);
    const bool bInside = IsInside(&b);
    if (m_Linked != nullptr && !aInside && !bInside)
        return m_Linked->InterpolateCrossing(a, b, time, altitude, selector);
    if (aInside)
        return MetricGrid(a.GetGridRef());
    if (!bInside)
        return MetricGrid(b.GetGridRef());
    // Here a is outside and b inside, so the leg does cross the surface.
    const double mean = (a.GetAltitude(selector) + b.GetAltitude(selector)) / 2.0;
    // The outer fix can pull the mean below the apex: with the apex at 100 m, fixes at 0 m and 150
    // m average 75 m, where the radius would be negative.
    const double radius = std::max(RadiusAt(mean), 0.0);
    const LegCrossing crossing = Cylinder::CrossCircle(a.GetGridRef(), b.GetGridRef(), m_Point, radius);
    AdvanceAlong(a, b, crossing.fraction, time, altitude, selector);
    return crossing.point;
}

void Cone::Draw(Plotter& plotter) const
{
    plotter.Ellipse(m_Point, m_BaseRadius, m_BaseRadius, false);
}
