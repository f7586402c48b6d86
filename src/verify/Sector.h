#pragma once
// The control zone interface: the region a pilot must reach at a control point, and the
// horizontal shape of an airspace. All geometry is plane geometry on the task's
// transverse-Mercator grid: positions in metres, azimuths in radians clockwise from north.
//
// A zone has a nominal size and an effective one (widened by the tolerance for entry zones,
// narrowed for exit zones): membership, reaching, crossings and instrument texts use the
// effective size, route touch points the nominal one.
#include <array>
#include <optional>
#include <string>

#include "geodesy/Line.h"
#include "geodesy/Metric.h"
#include "platform/OleDateTime.h"
#include "verify/AltitudeSource.h"

class Cylinder;
class Plotter;
class Stream;
class TrackPoint;
struct GridRect;

// Up to four tangent lines between zones.
using TangentLines = std::array<Line, 4>;

// A moment of a track: its time, the altitude by the flight's selector, and the place (on a
// zone's edge, or between two fixes) when it is not a fix's own.
struct TrackMoment {
    COleDateTime time;
    int altitude = 0;
    std::optional<MetricGrid> place;
};

class Sector {
public:
    Sector() = default;
    virtual ~Sector() = default;
    Sector(const Sector&) = delete;
    Sector& operator=(const Sector&) = delete;

    // The zone counts when left rather than entered.
    virtual bool IsExit() const { return false; }
    // Signed distance still to cover to the edge: for an entry zone positive outside it, for
    // an exit zone positive inside it.
    virtual double EdgeDistance(const Position& fix) const = 0;
    virtual double GetRadius() const = 0;
    // Only a cone keeps a link; the linked zone is not owned.
    virtual void SetLinkedZone(Sector* zone) { (void)zone; }

    // Fills the rectangle of the effective size; zones without one leave it unchanged.
    virtual void GetBoundingRect(GridRect& rect) const { (void)rect; }
    virtual void Draw(Plotter& plotter) const = 0;

    // Instrument and OpenAir texts; zones that are no instrument shape write nothing.
    // The Flytec line returns the next line number (0 for zones that have none).
    virtual int GetFlytecLine(Stream& stream, int total, int n, bool write) const;
    virtual bool GetFlymasterLine(Stream& stream) const;
    virtual void GetOpenAirText(Stream& stream) const;
    // Appends the zone's entry of the JSON task feed (nominal size).
    virtual void GetTaskText(std::string& text) const { (void)text; }
    // Appends the zone's KML outline to the 2D text (at 10 m) and the 3D text (at the altitude).
    virtual void AddKmlCircle(std::string& text2d, std::string& text3d, int altitude) const
    {
        (void)text2d, (void)text3d, (void)altitude;
    }

    // Membership.
    // The other zone lies wholly inside this one (double dispatch through IsEnclosedBy).
    virtual bool Encloses(const Sector& other) const;
    virtual bool IsEnclosedBy(const Cylinder& cylinder) const;
    virtual bool Contains(const Position& position) const = 0;
    // Membership of a fix's grid position, without altitude.
    virtual bool ContainsFix(const Position& position) const { return Contains(position); }
    // The straight leg a -> b passes through the zone.
    virtual bool LegEnters(const Position& a, const Position& b) const = 0;
    // The straight leg a -> b certainly neither crosses nor touches the edge of the region, so
    // that both ends lie on one side of it; found by a test cheaper than the exact one, which
    // the kinds without it (false) and the legs it cannot tell leave to the caller.
    virtual bool LegClearOfEdge(const Position& a, const Position& b) const
    {
        (void)a, (void)b;
        return false;
    }
    // The fix (may be null) reaches the zone, by its position or by the leg from the previous
    // usable fix, as the kind's rule says. Deleted and source fixes never count as legs.
    virtual bool IsReachedBy(const TrackPoint* fix) const = 0;
    // The leg from the previous usable fix to the fix leaves the zone's region: the fix lies
    // outside it, and the previous fix inside it or the leg passed through it (a start's zones
    // are the side the pilot starts from: see StartBand). A fix without a previous one leaves
    // nothing.
    virtual bool IsLeftBy(const TrackPoint* fix) const;

    // Crossings of the edge on the leg between the fix and its previous usable fix, with the
    // time and the altitude (by the selector) interpolated along the leg; nothing when there
    // is no crossing. Earlier: where the zone was reached; later: where it was last left.
    // The base gives the fix's own time and altitude and no point.
    virtual std::optional<MetricGrid> CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                      AltitudeSource selector) const;
    virtual std::optional<MetricGrid> CrossingLater(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                    AltitudeSource selector) const;
    // Where the leg to the fix left the zone's region (IsLeftBy); the base takes the earlier
    // crossing, which a line has on either side.
    virtual std::optional<MetricGrid> CrossingOut(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                  AltitudeSource selector) const
    {
        return CrossingEarlier(fix, time, altitude, selector);
    }
    // From a toward b: a's position when a reaches the zone, b's when b does not, else the edge
    // point between them, advancing time and altitude from their values by the same fraction.
    virtual std::optional<MetricGrid> InterpolateCrossing(const TrackPoint& a, const TrackPoint& b, COleDateTime& time,
                                                          int& altitude, AltitudeSource selector) const;
    // One of the crossings above as a moment: the fix's own time and altitude, and no place,
    // where it gives none.
    using CrossingOf = std::optional<MetricGrid> (Sector::*)(const TrackPoint&, COleDateTime&, int&,
                                                             AltitudeSource) const;
    TrackMoment MomentOf(CrossingOf crossing, const TrackPoint& fix, AltitudeSource selector) const;

    // Route geometry.
    // The point where the straight line a -> b meets the zone's edge; b where there is none.
    virtual MetricGrid GetTouchPoint(const Position& a, const Position& b) const;
    virtual MetricGrid BisectorPoint(const Position& a, const Position& b, int weight, bool outward) const = 0;
    virtual MetricGrid EdgePointToward(const Position& p) const = 0;
    // The touch point of the shortest path a -> zone -> b, searched from start.
    virtual MetricGrid BisectCrossing(const Position& a, const Position& b, const Position& start,
                                      double precision) = 0;
    virtual MetricGrid NearestPoint(const Position& p, double precision) const = 0;
    // Tangent lines between the other zone and this one, each from the other toward this one.
    virtual int TangentsTo(const Sector& other, TangentLines& lines) const = 0;
    virtual int TangentsToCylinder(const Cylinder& cylinder, TangentLines& lines) const = 0;
    virtual int TangentsFrom(const Position& p, TangentLines& lines) const = 0;

    // Advances time and altitude by the fraction of the change from a to b; the altitude step
    // rounds half away from zero.
    static void AdvanceAlong(const TrackPoint& a, const TrackPoint& b, double fraction, COleDateTime& time,
                             int& altitude, AltitudeSource selector);

    // Set by a touch-point search that fell back to the exhaustive search; the route
    // optimiser saves, clears and restores it around its searches.
    bool m_Diverged = false;
};
