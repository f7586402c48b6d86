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
    auto side = [](const Line& l, const Position& p) { return l.DX() * p.y - l.DY() * p.x; };
    const double own = side(*this, start);
    const bool otherSplit = (own > side(*this, other.start)) != (own > side(*this, other.end));
    const double theirs = side(other, other.start);
    const bool thisSplit = (theirs > side(other, start)) != (theirs > side(other, end));
    return otherSplit && thisSplit;
}

MetricGrid Line::IntersectionPoint(const Line& other) const
{
    const double a = start.x, b = start.y, c = end.x, d = end.y;
    const double e = other.start.x, f = other.start.y, g = other.end.x, h = other.end.y;
    const double l = a * d - b * c;
    const double m = e * h - f * g;
    const double o = (a - c) * (f - h) - (b - d) * (e - g);
    return MetricGrid(((e - g) * l - (a - c) * m) / o, ((f - h) * l - (b - d) * m) / o);
}

MetricGrid Line::Midpoint() const
{
    return start.Offset(vector.Scale(0.5));
}
