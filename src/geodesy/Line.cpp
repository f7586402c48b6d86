/*
 * Builds plane segments from two ends, or from one end and a displacement, and tests how they
 * meet. Coordinates are taken as they stand, so both ends must already be in the same grid.
 */
#include "geodesy/Line.h"

#include <algorithm>
#include <cmath>

Line::Line(const Position& a, const Position& b) : start(a), end(b), vector(b.x - a.x, b.y - a.y) {}

Line::Line(const Position& startPoint, const Vector& v)
    : start(startPoint), end(startPoint.x + v.x, startPoint.y + v.y), vector(v)
{
}

Line::Line(const Vector& v, const Position& endPoint)
    : start(endPoint.x - v.x, endPoint.y - v.y), end(endPoint), vector(v)
{
}

bool Line::InSpan(const Position& p) const
{
    auto between = [](double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); };
    if (std::fabs(DX()) > std::fabs(DY()))
        return between(p.x, start.x, end.x);
    return between(p.y, start.y, end.y);
}

bool Line::Crosses(const Line& other) const
{
    return SegmentsCross(start, end, other.start, other.end);
}

bool Line::SegmentsCross(const Position& a, const Position& b, const Position& c, const Position& d)
{
    // Where p lies across the line from `from` to `to`, as a multiple of the line's length.
    auto side = [](const Position& from, const Position& to, const Position& p) {
        return (to.x - from.x) * p.y - (to.y - from.y) * p.x;
    };
    // side() leaves out the line's own offset, so a point of the line serves as zero. With a
    // (0,0), b (0,10), c (-5,5) and d (5,5) the values are 0, 50 and -50: split. An equal value
    // groups with the larger ones, so a zero-length line splits nothing.
    const double own = side(a, b, a);
    const bool otherSplit = (own > side(a, b, c)) != (own > side(a, b, d));
    const double theirs = side(c, d, c);
    const bool thisSplit = (theirs > side(c, d, a)) != (theirs > side(c, d, b));
    return otherSplit && thisSplit;
}

MetricGrid Line::IntersectionPoint(const Line& other) const
{
    const double a = start.x, b = start.y, c = end.x, d = end.y;
    const double e = other.start.x, f = other.start.y, g = other.end.x, h = other.end.y;
    const double l = a * d - b * c;
    const double m = e * h - f * g;
    // Cross product of the two directions, zero when they are parallel. (0,0)-(10,10) and
    // (0,10)-(10,0) give l = 0, m = -100, o = -200 and the point (5,5).
    const double o = (a - c) * (f - h) - (b - d) * (e - g);
    return MetricGrid(((e - g) * l - (a - c) * m) / o, ((f - h) * l - (b - d) * m) / o);
}

MetricGrid Line::Midpoint() const
{
    // Relies on vector still matching the two ends.
    return start.Offset(vector.Scale(0.5));
}
