#pragma once
// Metres east (x) and north (y) of the calling thread's local plane-grid origin, through two
// factors in radians per metre measured around the origin. It has no projection: reading it
// back goes through ToLatLong.
#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/Metric.h"

class LLGridRef : public MetricGrid {
public:
    LLGridRef() = default;
    LLGridRef(double x_, double y_) : MetricGrid(x_, y_) {}
    explicit LLGridRef(const LatLong& p);
    static LLGridRef FromGrid(const Position& p) { return LLGridRef(p.x, p.y); }

    // The geographic position of these plane numbers (the inverse of the constructor).
    LatLong ToLatLong() const;

    // "x y" with three decimals.
    std::string Format() const override;

    static void SetOrigin(const LatLong& origin);
    // Measures the factors with the WGS84 geodesic over r metres around the origin.
    static void SetScale(double r);
    static LatLong GetOrigin();
};
