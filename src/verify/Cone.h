#pragma once
// A zone whose radius grows with altitude: reached by being close enough to its point for the
// altitude flown. A linked zone (another control point's, not owned) counts as part of it.
#include "verify/PointSector.h"

class Cone : public PointSector {
public:
    // baseRadius at the ground altitude of the point, growing by slope metres per metre of
    // height. A slope of 0 leaves the cone without any inside.
    Cone(const Position& point, double baseRadius, int groundAltitude, double slope);

    double GetApexAltitude() const;  // where the radius is 0; NaN for slope 0
    // The radius at an altitude; negative below the apex (nothing inside).
    double RadiusAt(double altitude) const;
    bool ContainsAt(const Position& position, double altitude) const;
    // By the fix's barometric altitude when plausible, else GPS.
    bool IsInside(const TrackPoint* fix) const;
    Sector* GetLinkedZone() const { return m_Linked; }

    double GetRadius() const override { return m_BaseRadius; }
    void SetLinkedZone(Sector* zone) override { m_Linked = zone; }
    // Not defined without an altitude.
    bool Encloses(const Sector&) const override { return false; }
    bool Contains(const Position&) const override { return false; }
    bool ContainsFix(const Position&) const override { return false; }
    bool LegEnters(const Position&, const Position&) const override { return true; }
    // Inside the cone, or reaching the linked zone.
    bool IsReachedBy(const TrackPoint* fix) const override;
    // The inside tests use the barometric-or-GPS altitude whatever the caller passes; the crossing lies on the
    // circle of the radius for the mean altitude of the two fixes. Between two fixes outside
    // the cone the linked zone answers.
    std::optional<MetricGrid> CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                              AltitudeSource selector) const override;
    std::optional<MetricGrid> CrossingLater(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                            AltitudeSource selector) const override;
    std::optional<MetricGrid> InterpolateCrossing(const TrackPoint& a, const TrackPoint& b, COleDateTime& time,
                                                  int& altitude, AltitudeSource selector) const override;
    void Draw(Plotter& plotter) const override;

private:
    double m_BaseRadius;
    int m_Ground;
    double m_Slope;
    Sector* m_Linked = nullptr;
};
