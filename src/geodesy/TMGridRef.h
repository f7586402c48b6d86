#pragma once
// A point of the local transverse-Mercator grid (metres; false easting 500000 m) in which all
// zone, crossing, route and distance geometry is computed. The grid is the calling thread's
// current LocalGrid.
#include <span>
#include <string>

#include "geodesy/Geodesic.h"
#include "geodesy/LocalGrid.h"
#include "geodesy/Metric.h"

class TMGridRef : public MetricGrid {
public:
    TMGridRef() = default;
    TMGridRef(double x_, double y_) : MetricGrid(x_, y_) {}
    // Projects any position into the current grid; +infinity when PROJ cannot.
    explicit TMGridRef(const Position& p);
    explicit TMGridRef(const LatLong& p);
    // Projects each place into its grid as the constructor does, to the same numbers, several
    // at a time: the projections of neighbouring places then run side by side.
    static void Project(std::span<const LatLong* const> places, std::span<TMGridRef* const> grids);
    // Takes x and y of a position that already holds grid numbers.
    static TMGridRef FromGrid(const Position& p) { return TMGridRef(p.x, p.y); }
    // The geodesic length between two grid places on the grid's earth (WGS84 or the FAI
    // sphere): the grid's own distances grow away from its central meridian.
    static double GroundDistance(const Position& a, const Position& b);
    // The same length between places whose latitude and longitude are known, without projecting.
    static double GeodesicDistance(const LatLong& a, const LatLong& b);
    // The grid's earth, which its geodesics are measured on.
    static Earth GetEarth();

    TMGridRef Offset(const Vector& v) const { return FromGrid(MetricGrid::Offset(v)); }
    TMGridRef OffsetBack(const Vector& v) const { return FromGrid(MetricGrid::OffsetBack(v)); }

    // "x y" with three decimals.
    std::string Format() const override;
    Projection GetProjection() const override;

    // Set-up of the calling thread's grid (see LocalGrid); nothing changes when the value is
    // the current one.
    static void SetFaiSphere(bool fai);
    static void SetScale(double k);
    static void SetCentralMeridian(double longitude);
    static void SetScaleForExtent(double r);
    static double GetScale();
    static double GetOneMinusScale();
    static double GetCentralMeridian();
    static bool IsFaiSphere();
};
