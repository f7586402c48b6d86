#pragma once
// Polygon zones: a closed ring of straight edges and circular arcs, the shape of an airspace
// that is not a plain circle. A polygon zone counts as reached by a fix outside it.
#include <memory>
#include <string>
#include <vector>

#include "verify/Plotter.h"
#include "verify/PointList.h"
#include "verify/PointSector.h"

// One vertex, or one arc from its position to its end around a centre. Positions of any kind
// (latitude/longitude, grid references) are converted with the calling thread's grid.
class PolyPoint : public Point {
public:
    // A plain vertex.
    explicit PolyPoint(const Position& position);
    // An arc: start and end are moved radially onto the circle of the radius around the centre.
    PolyPoint(const Position& start, const Position& centre, const Position& end, double radius, bool clockwise);

    PolyPoint* GetNext() const { return static_cast<PolyPoint*>(Point::GetNext()); }
    PolyPoint* GetPrev() const { return static_cast<PolyPoint*>(Point::GetPrev()); }

    bool IsArc() const { return m_Arc; }
    const MetricGrid& GetCentre() const { return m_Centre; }
    const MetricGrid& GetEnd() const { return m_End; }
    double GetArcRadius() const { return m_Radius; }
    bool IsClockwise() const { return m_Clockwise; }
    // Where the item's own segment ends: the arc's end, or the vertex itself.
    MetricGrid GetGrid() const;

    // How often the segment crosses this item's arc: 0, 1 or 2 (0 for a vertex).
    int CountArcCrossings(const Line& segment) const;
    // An intersection of the infinite line with the arc's circle: the one of larger easting
    // (northing for a north-south line) when first, else the other; (0, 0) for a vertex or a
    // line that misses the circle.
    MetricGrid ArcIntersection(const Line& line, bool first) const;
    // The position lies on the arc's sweep, seen from its centre.
    bool InSweep(const Position& p) const;
    // Points of the arc on the multiples of 15 degrees strictly between start and end, in the
    // arc's direction.
    std::vector<MetricGrid> Densify() const;

    int GetFlytecLine(Stream& stream, int total, int n, bool write) const;
    bool GetFlymasterLine(Stream& stream) const;
    // clockwiseSet: the arc direction the block has stated so far.
    void GetOpenAirText(Stream& stream, bool& clockwiseSet) const;
    // A line to the position, then the arc, the pen left at its end.
    void Draw(Plotter* plotter) override;

private:
    MetricGrid m_Centre;
    MetricGrid m_End;
    double m_Radius = -1.0;
    bool m_Clockwise = false;
    bool m_Arc = false;
};

// For polygon diagnostics: a leader line from the position to a point 20 x 20 device pixels
// away, the label written there, the pen moved back to the position.
void DrawLeaderLabel(Plotter& plotter, const Position& position, std::string_view label);

// The ring; the edge after the last item closes on the first.
class PolyArea : public PointList {
public:
    PolyPoint* GetHead() const { return static_cast<PolyPoint*>(PointList::GetHead()); }
    PolyPoint* GetTail() const { return static_cast<PolyPoint*>(PointList::GetTail()); }
    // The next item, the first after the last.
    const PolyPoint* NextCyclic(const PolyPoint* item) const;

    // Odd crossings of the segment from the grid origin, which lies outside every airspace.
    bool Contains(const Position& p) const;
    // The items' positions and the full extent of every arc, widened by 1 m and rounded.
    using PointList::GetBoundingRect;
    void GetBoundingRect(GridRect& rect) const;

    int WriteFlytec(Stream& stream, int total, int n, bool write) const;
    bool WriteFlymaster(Stream& stream) const;
    void WriteOpenAir(Stream& stream) const;
    // The outline, from the end of the last item round the ring.
    void Draw(Plotter* plotter) override;
};

class PolySector : public PointSector {
public:
    PolySector();

    void AddPoint(std::unique_ptr<PolyPoint> item) { m_Area.Append(std::move(item)); }
    const PolyArea& GetArea() const { return m_Area; }
    PolyArea& GetArea() { return m_Area; }

    double GetRadius() const override { return 999999.9; }
    int GetFlytecLine(Stream& stream, int total, int n, bool write) const override;
    bool GetFlymasterLine(Stream& stream) const override;
    void GetOpenAirText(Stream& stream) const override;
    bool Encloses(const Sector&) const override { return false; }
    bool Contains(const Position& position) const override { return m_Area.Contains(position); }
    // Reached means outside.
    bool IsReachedBy(const TrackPoint* fix) const override;
    void GetBoundingRect(GridRect& rect) const override { m_Area.GetBoundingRect(rect); }
    void Draw(Plotter& plotter) const override;

private:
    // Drawing walks the list, which BasicList does through non-const items.
    mutable PolyArea m_Area;
};
