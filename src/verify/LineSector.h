#pragma once
// Start and finish lines across the leg, and the goal line with the half disc behind it.
#include "verify/Cylinder.h"
#include "verify/PointSector.h"

class LineSector : public PointSector {
public:
    static constexpr double kBackDistance = 1000.0;

    // middle: the middle of the line; direction: across the line the way the pilot flies
    // through it (the zone lies ahead); halfLength a; tolerance b moves the counting line b
    // back and widens it to a + b on each side. With crossingOnly a fix beyond the line
    // counts only when the leg to it crossed the line.
    LineSector(const Position& middle, const Vector& direction, double halfLength, double tolerance, bool crossingOnly);

    const Line& GetNominalLine() const { return m_Nominal; }
    const Line& GetToleranceLine() const { return m_Tolerance; }
    const MetricGrid& GetBackPoint() const { return m_Back; }
    bool IsCrossingOnly() const { return m_CrossingOnly; }

    double GetRadius() const override { return m_Tolerance.vector.Distance() / 2.0; }
    void GetTaskText(std::string& text) const override;
    // The tolerance line.
    void AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const override;
    // Beyond the tolerance line and within its span as seen from the back point.
    bool Contains(const Position& position) const override;
    bool IsEnclosedBy(const Cylinder& cylinder) const override;
    // Beyond the line (unless crossing only), or the leg from the previous usable fix
    // crossed the tolerance line.
    bool IsReachedBy(const TrackPoint* fix) const override;
    // Only crossing the line leaves the zone's side of it, not passing round its ends.
    bool IsLeftBy(const TrackPoint* fix) const override;
    // Where the leg from the previous usable fix meets the tolerance line.
    std::optional<MetricGrid> CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                              AltitudeSource selector) const override;
    // The nominal line dotted, the tolerance line with the current pen.
    void Draw(Plotter& plotter) const override;
    // The foot of the perpendicular on the nominal line, kept within its ends.
    MetricGrid NearestPoint(const Position& p, double precision) const override;

    // Where the leg a -> b (taken as an infinite line) meets the tolerance line, with the
    // fraction of the leg before it. A leg that starts beyond the line without crossing it
    // gives a; a leg parallel to the line has no such point: b.
    LegCrossing CrossLine(const Position& a, const Position& b) const;

private:
    MetricGrid m_Back;
    Line m_Nominal;
    Line m_Tolerance;
    bool m_CrossingOnly;
};

// One side of a start line's band, the strip within the tolerance of the line itself and within
// its span: the side the pilot starts from short of the strip (narrow) or with it (wide). Beyond
// the span the line divides the sides, so that passing round an end of the line crosses no band;
// a leg reaches, leaves or crosses the region only through the strip. As a route zone it is the
// line itself.
class LineBandSide : public LineSector {
public:
    enum class Extent { kNarrow, kWide };

    LineBandSide(const Position& middle, const Vector& direction, double halfLength, double tolerance, Extent extent);

    bool Contains(const Position& position) const override;
    // Both ends lie beyond the strip's depth on one side of the line: the leg never reaches it.
    bool LegClearOfEdge(const Position& a, const Position& b) const override;
    // The fix lies in the region, or the leg to it from the previous usable fix passed the strip.
    bool IsReachedBy(const TrackPoint* fix) const override;
    // From the region to a fix outside it through the strip.
    bool IsLeftBy(const TrackPoint* fix) const override;
    // Where the leg reached the region: out of the strip (narrow), into it (wide).
    std::optional<MetricGrid> CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                              AltitudeSource selector) const override;
    // Where the leg left the region: into the strip (narrow), out of it (wide).
    std::optional<MetricGrid> CrossingOut(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                          AltitudeSource selector) const override;

private:
    // The fractions of the leg a -> b where it comes into the strip and leaves it.
    struct Passage {
        double in = 0.0, out = 1.0;
    };
    std::optional<Passage> StripPassage(const Position& a, const Position& b) const;
    // Along the line from its middle, and ahead of it (toward the side the pilot starts from).
    double Along(const Position& p) const;
    double Ahead(const Position& p) const;
    bool InStrip(const Position& p) const;
    // The moment at the fraction of the leg to the fix; nothing without a passage.
    std::optional<MetricGrid> AtFraction(const TrackPoint& fix, bool earlierEnd, COleDateTime& time, int& altitude,
                                         AltitudeSource selector) const;

    Vector m_Along;  // unit vectors
    Vector m_Ahead;
    double m_Half;
    double m_Tolerance;
    Extent m_Extent;
};

class GoalSector : public LineSector {
public:
    GoalSector(const Position& middle, const Vector& direction, double halfLength, double tolerance);

    const Cylinder& GetCylinder() const { return m_Cylinder; }

    // A closed ring: the half circle ahead of the line, then the line's ends.
    void GetTaskText(std::string& text) const override;
    // The half circle ahead of the tolerance line, and the line.
    void AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const override;
    // Beyond the line and within the cylinder (the half disc).
    bool Contains(const Position& position) const override;
    // Inside the half disc; legs play no part.
    bool IsReachedBy(const TrackPoint* fix) const override;
    // The line's crossing when the leg crossed the line, else the cylinder's.
    std::optional<MetricGrid> CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                              AltitudeSource selector) const override;
    void Draw(Plotter& plotter) const override;
    // Points of the JSON half circle.
    int HalfCirclePoints() const;

private:
    Cylinder m_Cylinder;
};
