#pragma once
// A point in the calling thread's current UTM zone (initially 30). There is no southern false
// northing: y is negative south of the equator (GetNorthing adds it).
#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/Metric.h"

class UTMGridRef : public MetricGrid {
public:
    UTMGridRef() = default;
    UTMGridRef(double x_, double y_) : MetricGrid(x_, y_) {}
    // Projects into the current zone (choose it first with SetZoneFor).
    explicit UTMGridRef(const Position& p);
    static UTMGridRef FromGrid(const Position& p) { return UTMGridRef(p.x, p.y); }

    // "zone x y", x and y with three decimals.
    std::string Format() const override;
    Projection GetProjection() const override;

    // y, plus 10000000 south of the equator.
    double GetNorthing() const;

    // The standard zone of a longitude (radians): 1 from 180 W in 6-degree steps, 60 up to
    // and including 180 E.
    static int ZoneFor(double longitude);
    static void SetZoneFor(const LatLong& position);
    // A zone outside 1 to 60 makes every conversion fail (+infinity).
    static void SetZone(int zone);
    static int GetZone();
};
