#pragma once
// The FAI sector: the 90-degree sector of radius 1000 m that opens from a turnpoint along an
// axis, and the combined sector that adds a 100 m cylinder around the apex.
#include <memory>

#include "verify/Cylinder.h"
#include "verify/PointSector.h"

class FaiSector : public PointSector {
public:
    static constexpr double kLength = 1000.0;

    // The axis gives the direction in which the sector opens; only its azimuth counts.
    FaiSector(const Position& apex, const Vector& axis);

    const Line& GetFirstLine() const { return m_First; }
    const Line& GetSecondLine() const { return m_Second; }

    double GetRadius() const override { return m_First.vector.Distance(); }
    // Within 1000 m and inside the clockwise sweep from the first boundary to the second.
    bool Contains(const Position& position) const override;
    // The leg crosses a boundary line.
    bool LegCrossesBoundary(const Line& leg) const;
    // Inside, or the leg from the previous usable fix crossed a boundary line.
    bool IsReachedBy(const TrackPoint* fix) const override;
    void Draw(Plotter& plotter) const override;

private:
    Line m_First;   // axis - 45 degrees
    Line m_Second;  // axis + 45 degrees
};

class BeerSector : public FaiSector {
public:
    static constexpr double kInnerRadius = 100.0;

    BeerSector(const Position& apex, const Vector& axis);

    const Cylinder& GetInner() const { return m_Inner; }

    bool Contains(const Position& position) const override;
    bool LegEnters(const Position&, const Position&) const override { return false; }
    bool IsReachedBy(const TrackPoint* fix) const override;
    void Draw(Plotter& plotter) const override;
    MetricGrid BisectorPoint(const Position& a, const Position& b, int weight, bool outward) const override;
    MetricGrid EdgePointToward(const Position& p) const override;
    MetricGrid BisectCrossing(const Position& a, const Position& b, const Position& start, double precision) override;
    MetricGrid NearestPoint(const Position& p, double precision) const override;

private:
    Cylinder m_Inner;
};
