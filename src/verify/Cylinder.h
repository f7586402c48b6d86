#pragma once
// The circular zone: entry and exit cylinders of control points, the inner cylinders of the
// combined sector and the goal, and the airspace circle.
#include "verify/Sector.h"

// Where a leg from a to b crosses a circle: the point and the part of the leg before it.
struct LegCrossing {
    MetricGrid point;
    double fraction = 0.0;  // 0 at a, 1 at b
};

// How a cylinder is reached. The default is an entry cylinder without an altitude test.
struct CylinderRules {
    // Reached by leaving: the effective radius is radius - tolerance, else radius + tolerance.
    // A start's tolerance is negative: the region its pilot leaves shrinks.
    bool exit = false;
    // A fix reaches the zone only when neither it nor the leg to it touches the circle (an
    // airspace circle, an exit start).
    bool clearLeg = false;
    int minAltitude = 0;  // 0 tests no altitude
};

class Cylinder : public Sector {
public:
    Cylinder(const Position& centre, double radius, double tolerance, CylinderRules rules = {});

    const MetricGrid& GetCentre() const { return m_Centre; }
    double GetNominalRadius() const { return m_Radius; }
    double GetEffectiveRadius() const { return m_Effective; }
    bool HasClearLegRule() const { return m_ClearLeg; }
    int GetMinAltitude() const { return m_MinAltitude; }

    bool IsExit() const override { return m_Exit; }
    double EdgeDistance(const Position& fix) const override;
    double GetRadius() const override { return m_Effective; }

    int GetFlytecLine(Stream& stream, int total, int n, bool write) const override;
    bool GetFlymasterLine(Stream& stream) const override;
    void GetOpenAirText(Stream& stream) const override;
    void GetTaskText(std::string& text) const override;
    void AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const override;

    bool Encloses(const Sector& other) const override;
    bool IsEnclosedBy(const Cylinder& cylinder) const override;
    bool Contains(const Position& position) const override;
    bool LegEnters(const Position& a, const Position& b) const override;
    // Outside: the leg's box misses the circle's; inside: both ends are, the disc being convex.
    bool LegClearOfEdge(const Position& a, const Position& b) const override;
    // With the clear-leg rule: the fix is contained and the leg to it does not cut the circle.
    // Otherwise: contained at or above the minimum altitude (GPS, else barometric; a minimum of 0
    // tests no altitude, so sea-level fixes count), or an entry cylinder the leg passed through.
    bool IsReachedBy(const TrackPoint* fix) const override;
    std::optional<MetricGrid> CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                              AltitudeSource selector) const override;
    std::optional<MetricGrid> CrossingLater(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                            AltitudeSource selector) const override;
    // The edge nearest the fix on the leg back to the previous fix, for entry and exit
    // cylinders alike; nothing for a fix that does not leave the zone.
    std::optional<MetricGrid> CrossingOut(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                          AltitudeSource selector) const override;
    std::optional<MetricGrid> InterpolateCrossing(const TrackPoint& a, const TrackPoint& b, COleDateTime& time,
                                                  int& altitude, AltitudeSource selector) const override;
    void GetBoundingRect(GridRect& rect) const override;
    // The nominal circle dotted, the effective one with the current pen.
    void Draw(Plotter& plotter) const override;

    // On the nominal circle: where the leg a -> b enters an entry cylinder (a itself when the
    // whole leg lies inside), where it leaves an exit cylinder; off the leg, the meeting of
    // the line nearer to it.
    MetricGrid GetTouchPoint(const Position& a, const Position& b) const override;
    MetricGrid BisectorPoint(const Position& a, const Position& b, int weight, bool outward) const override;
    MetricGrid EdgePointToward(const Position& p) const override;
    MetricGrid BisectCrossing(const Position& a, const Position& b, const Position& start, double precision) override;
    MetricGrid NearestPoint(const Position& p, double precision) const override;
    int TangentsTo(const Sector& other, TangentLines& lines) const override;
    int TangentsToCylinder(const Cylinder& cylinder, TangentLines& lines) const override;
    int TangentsFrom(const Position& p, TangentLines& lines) const override;

    // The circle of the centre and radius lies within the effective radius.
    bool EnclosesCircle(const Position& centre, double radius) const;
    // The leg that ends at the position with the given vector passes within the effective
    // radius at a point strictly inside the leg.
    bool LegCuts(const Position& end, const Vector& leg) const;
    bool LegEntersFrom(const TrackPoint& fix, const Vector& leg) const;
    // The leg from a to b lies wholly outside the circle's square: it cannot enter.
    bool LegBoxMisses(const Position& a, const Position& b) const;
    bool IsReachedClear(const TrackPoint& fix) const;
    static bool LegCutsCircle(const Position& centre, double radius, const Position& end, const Vector& leg);
    // The crossing of the circle on the leg a -> b: the first edge point from a, walking in
    // when a lies outside the circle and out when it lies inside. A zero-length leg gives a.
    static LegCrossing CrossCircle(const Position& a, const Position& b, const Position& centre, double radius);

    // The tangent from the position to the circle of radius rho around the centre, on the
    // given side; from the tangent point to the position or the other way round. From inside
    // the circle the tangent point is the edge point toward the position.
    Line TangentLine(const Position& p, double rho, bool fromTangent, bool side) const;
    Line TangentFrom(const Position& p, bool fromTangent, bool side) const;
    // A tangent between the two circles: inner (crossing) or outer, from this cylinder to the
    // other one or the other way round.
    Line TangentWith(const Cylinder& other, bool inner, bool fromThis, bool side) const;
    // The exhaustive touch-point search around the nominal circle.
    MetricGrid SearchTouchPoint(const Position& a, const Position& b, double precision) const;

private:
    // The crossing on the leg between the fix and its previous usable fix, walking from the
    // previous fix when fromPrevious.
    std::optional<MetricGrid> Crossing(const TrackPoint& fix, bool fromPrevious, COleDateTime& time, int& altitude,
                                       AltitudeSource selector) const;

    MetricGrid m_Centre;
    double m_Radius;
    double m_Effective;
    bool m_Exit;
    bool m_ClearLeg;
    int m_MinAltitude;
};
