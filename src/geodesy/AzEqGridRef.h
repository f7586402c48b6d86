#pragma once
// A point of the azimuthal-equidistant projection around the calling thread's current centre
// (initially 0 N 0 E).
#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/Metric.h"

class AzEqGridRef : public MetricGrid {
public:
    AzEqGridRef() = default;
    AzEqGridRef(double x_, double y_) : MetricGrid(x_, y_) {}
    explicit AzEqGridRef(const Position& p);
    static AzEqGridRef FromGrid(const Position& p) { return AzEqGridRef(p.x, p.y); }

    // "x y" with three decimals.
    std::string Format() const override;
    Projection GetProjection() const override;

    // Nothing changes when the new centre lies less than 1 m from the current one.
    static void SetCentre(const LatLong& centre);
    static LatLong GetCentre();
};
