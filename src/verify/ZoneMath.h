#pragma once
// Small numeric helpers shared by the zone classes.
#include <cmath>
#include <compare>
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

// DistanceBetween(a, b) compared with the radius, the squares deciding where the two lie
// clearly apart: their rounding (a few units in the last place) stays far inside the margin,
// so only places within a micrometre per kilometre of the edge need the root.
inline std::partial_ordering CompareDistance(const Position& a, const Position& b, double radius)
{
    constexpr double kMargin = 1e-9;
    if (radius > 1e-100 && radius < 1e100) {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double squared = dx * dx + dy * dy;
        const double radiusSquared = radius * radius;
        if (squared < radiusSquared * (1.0 - kMargin))
            return std::partial_ordering::less;
        if (squared > radiusSquared * (1.0 + kMargin))
            return std::partial_ordering::greater;
    }
    return DistanceBetween(a, b) <=> radius;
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
