#pragma once
// A plane segment from start to end, with crossing and intersection tests for zone geometry.
#include "geodesy/Metric.h"

class Line {
public:
    MetricGrid start;
    MetricGrid end;
    Vector vector;  // end - start

    Line() = default;
    Line(const Position& a, const Position& b);
    Line(const Position& startPoint, const Vector& v);
    Line(const Vector& v, const Position& endPoint);
    virtual ~Line() = default;
    Line(const Line&) = default;
    Line& operator=(const Line&) = default;

    double DX() const { return end.x - start.x; }
    double DY() const { return end.y - start.y; }
    double Slope() const { return DY() / DX(); }

    // For a point known to lie on the line: whether it lies between the ends (both included),
    // tested on the coordinate along which the line extends most.
    bool InSpan(const Position& p) const;
    // Each line's end points lie strictly on different sides of the other; an end point on
    // the other line counts as lying on the side of the smaller values.
    bool Crosses(const Line& other) const;
    // Crosses of the lines a-b and c-d, without making them (a line works out its length and
    // direction, which a polygon's containment test, edge after edge, does not need).
    static bool SegmentsCross(const Position& a, const Position& b, const Position& c, const Position& d);
    // The crossing point of the two infinite lines; infinite or NaN for parallel lines (test
    // Crosses first).
    MetricGrid IntersectionPoint(const Line& other) const;
    MetricGrid Midpoint() const;
};
