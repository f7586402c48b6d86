#pragma once
// A located list item: fixes, control points, waypoints and polygon vertices derive from it.
// It keeps its place twice, as latitude/longitude and on the task's transverse-Mercator grid
// (projected with the calling thread's grid when the point is made), an altitude and a UTC
// time, answers kind queries and writes itself as one point-file line.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>

#include "geodesy/LatLong.h"
#include "geodesy/Line.h"
#include "geodesy/Metric.h"
#include "geodesy/TMGridRef.h"
#include "platform/OleDateTime.h"
#include "verify/BasicList.h"
#include "verify/Plotter.h"
#include "verify/PointFile.h"

// How a point frames itself: with its whole zone; or, for the map view of a task, an exit
// start by its centre alone, so that a wide start cylinder does not widen the view.
enum class Framing { kWholeZone = 0, kExitStartByCentre = 1 };

class GridQueue;

class Point : public BasicItem {
public:
    // No place, altitude 0, zero time.
    Point();
    // With a queue, the grid place is left to it; without one the point is projected at once.
    Point(const Position& position, int altitude, const COleDateTime& time, GridQueue* grids = nullptr);
    // The fields of a point-file line after its type letter: latitude, longitude, altitude
    // and time. Throws pointfile::Error; leaves the rest of the line to derived kinds.
    explicit Point(pointfile::LineReader& line);

    // The point-file line, ending in "\n".
    virtual std::string Write() const;
    virtual bool IsLaunch() const { return false; }
    virtual bool IsLand() const { return false; }
    virtual bool IsStart() const { return false; }
    virtual bool IsExitStart() const { return false; }
    virtual bool IsTurnPoint() const { return false; }
    virtual bool IsES() const { return false; }
    virtual bool HasESValue() const { return false; }
    virtual bool IsGoal() const { return false; }
    virtual bool IsTrackPoint() const { return false; }
    // The grid rectangle (X - 1, Y - 1, X + 1, Y + 1) around the point in whole metres; kinds
    // with a zone widen it by the zone, as framing asks. Empty when the point has no grid place.
    virtual GridRect GetBoundingRect(Framing framing = Framing::kWholeZone) const;
    virtual char GetTypeChar() const { return pointfile::kPlain; }
    // Fields a kind appends to its point-file line, each after a comma.
    virtual std::string GetExtraText() const { return {}; }

    Point* GetPrev() const { return static_cast<Point*>(BasicItem::GetPrev()); }
    Point* GetNext() const { return static_cast<Point*>(BasicItem::GetNext()); }

    const LatLong& GetPosition() const { return m_Position; }
    const TMGridRef& GetGridRef() const { return m_Grid; }
    // False when the projection failed or put the point absurdly far away (a wild fix).
    bool HasGrid() const { return std::abs(m_Grid.x) < kWildGrid && std::abs(m_Grid.y) < kWildGrid; }
    // Truncated to whole metres, clamped to the int range; 0 for no number.
    int GetGridX() const { return TruncToInt(m_Grid.x); }
    int GetGridY() const { return TruncToInt(m_Grid.y); }
    double GetGridXD() const { return m_Grid.x; }
    double GetGridYD() const { return m_Grid.y; }
    int GetAlt() const { return m_Alt; }
    std::string GetGridText() const;

    // Plane distance and azimuth (radians clockwise from grid north) from a position or a
    // point to this point; a null point means the previous one, and 0 when there is none.
    double DistanceToPosition(const Position& position) const;
    double DistanceTo(const Point* point = nullptr) const;
    double AzimuthFromPosition(const Position& position) const;
    double AzimuthFrom(const Point* point = nullptr) const;
    // The azimuth from the point (the previous one by default) to this one minus the azimuth
    // from that point's previous point to this one's previous point, in [-pi, pi); 0 when a
    // point is missing. With the default it is the change of heading at the previous point.
    double TurnAngle(const Point* point = nullptr) const;
    // From the previous point's grid place to this one's; zero without a previous point.
    Vector VectorFromPrevious() const;
    Line LineFromPrevious() const;

    COleDateTime GetTime() const { return m_Time; }
    COleDateTime GetDate() const;
    // The time plus the calling thread's local-time offset.
    COleDateTime GetLocalTime() const { return ToLocalTime(m_Time); }
    static COleDateTime ToLocalTime(const COleDateTime& time);
    std::string FormatLocalTime() const;
    // "00:00:00", where no time applies.
    static std::string FormatZeroTime();

protected:
    friend class GridQueue;

    // Grid places beyond a million kilometres are projection failures, not places.
    static constexpr double kWildGrid = 1e9;
    // Called for every fix against every airspace: the common case converts directly.
    static int TruncToInt(double v)
    {
        if (v > static_cast<double>(INT_MIN) && v < static_cast<double>(INT_MAX)) [[likely]]
            return static_cast<int>(v);
        if (std::isnan(v))
            return 0;
        return v > 0 ? INT_MAX : INT_MIN;
    }

    // A point at a known grid place, for copies that must not be projected again.
    Point(const LatLong& position, const TMGridRef& grid, int altitude, const COleDateTime& time);
    // The grid displacement from the other point's grid place to this one's.
    double DeltaX(const Position& from) const { return m_Grid.x - from.x; }
    double DeltaY(const Position& from) const { return m_Grid.y - from.y; }

    LatLong m_Position;
    TMGridRef m_Grid;
    int m_Alt = 0;
    COleDateTime m_Time;
};

// Points made without their grid place, projected a batch at a time (TMGridRef::Project) once
// the batch is full or the queue is flushed: a reader making a track fix by fix gets the places
// for a fraction of the work. A queued point must live until the flush; its grid place reads
// 0 until then.
class GridQueue {
public:
    void Add(Point& point)
    {
        m_places[m_count] = &point.m_Position;
        m_grids[m_count] = &point.m_Grid;
        if (++m_count == m_places.size())
            Flush();
    }
    void Flush();

private:
    std::array<const LatLong*, TMSeries::kBatch> m_places{};
    std::array<TMGridRef*, TMSeries::kBatch> m_grids{};
    std::size_t m_count = 0;
};
