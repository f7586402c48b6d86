#pragma once
// The zone of a bare point: reached by any fix, no inside, every edge point is the point.
// Base of the FAI, line, cone and polygon zones.
#include "verify/Sector.h"

class PointSector : public Sector {
public:
    explicit PointSector(const Position& point) : m_Point(point) {}

    const MetricGrid& GetPoint() const { return m_Point; }

    double EdgeDistance(const Position& fix) const override;
    double GetRadius() const override { return 0.0; }
    void GetTaskText(std::string& text) const override;
    // A 100 m circle.
    void AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const override;

    bool Contains(const Position&) const override { return false; }
    bool LegEnters(const Position&, const Position&) const override { return false; }
    // Any fix, even none, reaches a bare point.
    bool IsReachedBy(const TrackPoint*) const override { return true; }
    // A 100 m circle around the point.
    void Draw(Plotter& plotter) const override;

    MetricGrid BisectorPoint(const Position&, const Position&, int, bool) const override { return m_Point; }
    MetricGrid EdgePointToward(const Position&) const override { return m_Point; }
    MetricGrid BisectCrossing(const Position&, const Position&, const Position&, double) override { return m_Point; }
    MetricGrid NearestPoint(const Position&, double) const override { return m_Point; }
    int TangentsTo(const Sector& other, TangentLines& lines) const override;
    int TangentsToCylinder(const Cylinder& cylinder, TangentLines& lines) const override;
    int TangentsFrom(const Position& p, TangentLines& lines) const override;

protected:
    MetricGrid m_Point;
};
