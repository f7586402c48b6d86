#pragma once
// Small numeric helpers shared by the zone classes.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/Metric.h"
#include "geodesy/TMGridRef.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

namespace zonemath {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The colour of the dotted nominal outlines.
constexpr Colour kNominalColour = MakeColour(160, 160, 255);

// Half away from zero to a whole number; 0 for NaN, the limits for values beyond them.
inline std::int64_t RoundHalfAway(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double kLimit = 9.0e18;
    if (v >= kLimit)
        return static_cast<std::int64_t>(kLimit);
    if (v <= -kLimit)
        return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(std::round(v));
}

// The same direction with the given length; a zero vector keeps its azimuth (north), so the
// result is never NaN.
inline Vector ScaledTo(Vector v, double length)
{
    v.SetDistance(length);
    return v;
}

// The displacement b - a.
inline Vector Between(const Position& a, const Position& b)
{
    return Vector(b.x - a.x, b.y - a.y);
}

// The length of b - a, as Between(a, b).Distance() gives it, without the azimuth.
inline double DistanceBetween(const Position& a, const Position& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

inline MetricGrid Offset(const Position& p, const Vector& v)
{
    return MetricGrid(p.x + v.x, p.y + v.y);
}

// An angle brought into [-pi, pi).
inline double FoldAngle(double a)
{
    a = std::fmod(a + kPi, kTwoPi);
    if (a < 0.0)
        a += kTwoPi;
    return a - kPi;
}

// The latitude and longitude of a grid position (current grid).
inline LatLong GridToLatLong(const Position& grid)
{
    return LatLong(TMGridRef::FromGrid(grid));
}

// "lat,lon" in degrees with six decimals, as the JSON task feed writes positions.
inline std::string DegreesText(const Position& grid)
{
    const LonLat<double> deg = GridToLatLong(grid).ToDegrees();
    return text::Format("%0.6f,%0.6f", deg.lat, deg.lon);
}

}  // namespace zonemath
