#pragma once
// The control points of a verification task: a named waypoint with a zone a flight must reach,
// the time window in which it counts, the per-variant touch points and distances of the
// optimised routes, and the state the validation of one flight leaves on it.
//
// Kinds: LaunchPoint (take-off), StartPoint (start of the speed section), PreTurnpt (before
// the start), TurnPoint, PostTurnpt (after the end of the speed section), EndPoint (end of
// the speed section), GoalPoint and LandPoint. Each builds its zone in Init, once the whole
// task list exists, from its ZoneKind.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "geodesy/Line.h"
#include "geodesy/Metric.h"
#include "verify/Flight.h"
#include "verify/Point.h"
#include "verify/StartBand.h"

class KmlDoc;
class Task;
class XmlNode;
class TrackPoint;

// The routes every control point keeps a touch point and distances for. Even variants end at
// goal, odd ones at the end of the speed section; 0 and 1 are the task's, 2 and 3 the pilot's.
enum RouteVariant : int { RteGoal = 0, RteES = 1, PilGoal = 2, PilES = 3 };
inline constexpr int kRouteVariants = 4;

constexpr bool EndsAtES(RouteVariant variant)
{
    return (variant & 1) != 0;
}
constexpr bool IsPilotRoute(RouteVariant variant)
{
    return (variant & 2) != 0;
}
// The variant of the same route that ends at the end of the speed section.
constexpr RouteVariant ESVariantOf(RouteVariant variant)
{
    return static_cast<RouteVariant>(variant | 1);
}

// The zone a control point builds; other values build none.
enum class ZoneKind : int {
    kNone = 0,
    kEntryCylinder = 1,
    kExitCylinder = 2,
    kClearLegExitCylinder = 3,  // an exit cylinder with the clear-leg rule
    kFaiSector = 4,
    kCombinedFaiSector = 5,
    kLine = 6,
    kGoalLine = 7,
    kCone = 8,
};

class CtrlPoint : public Point {
public:
    static constexpr std::size_t kMaxName = 19;
    static constexpr std::size_t kMaxDescription = 99;

    // What one validation leaves on the point; cleared from scratch at every validation.
    struct Check {
        bool m_Achieved = false;
        bool m_NotCounted = false;
        bool m_Crossed = false;
        bool m_InPrevZone = false;
        bool m_WasInPrevZone = false;
        bool m_EarlierRecorded = false;
        bool m_LaterRecorded = false;
        int m_EarlierAltitude = 0;
        int m_LaterAltitude = 0;
        COleDateTime m_EarlierTime;  // entry crossing (the ES time)
        COleDateTime m_LaterTime;    // exit crossing (the start time)
        std::optional<MetricGrid> m_EarlierCrossing;
        std::optional<MetricGrid> m_LaterCrossing;
        TrackPoint* m_StartFix = nullptr;  // where the last search of the point began
        // A start's first start (at or after its opening) and its last one while the next
        // point was searched; where the pilot stands in its band.
        std::optional<TrackMoment> m_FirstStart;
        std::optional<TrackMoment> m_LastStart;
        StartBand::State m_Band;
    };

    // Radius 400 m, kind 0, no zone.
    CtrlPoint();
    // Open time (the point's time) and close time.
    CtrlPoint(const Position& position, int altitude, const COleDateTime& open, const COleDateTime& close);
    // A point-file line: the point's fields, then the close time.
    explicit CtrlPoint(pointfile::LineReader& line);
    ~CtrlPoint() override;

    CtrlPoint* GetNext() const { return static_cast<CtrlPoint*>(Point::GetNext()); }
    CtrlPoint* GetPrev() const { return static_cast<CtrlPoint*>(Point::GetPrev()); }

    // --- Set-up ----------------------------------------------------------------------------
    // False, leaving both unchanged, for a name over 19 or a description over 99 characters.
    bool SetNames(std::string_view name, std::string_view description);
    // The tolerance is the relative accuracy, plus the absolute accuracy unless the zone is
    // an entry cylinder (kind & 7 == 1), plus the degradation per 100 km of radius.
    void SetZone(ZoneKind kind, double radius, double absoluteAccuracy, double relativeAccuracy, double correlation,
                 double degradation);
    // The zone of the point's kind, around centre, oriented by direction; null for other kinds. A
    // turnpoint's takes in its tolerance; a start's is the zone the task defines, its tolerance
    // being the band's (StartBand).
    std::unique_ptr<Sector> MakeZone(const Position& centre, const Vector& direction, double value, bool flag) const;
    // The same with the given tolerance (negative narrows a region) in place of the point's.
    std::unique_ptr<Sector> MakeZoneWith(double tolerance, const Position& centre, const Vector& direction,
                                         double value, bool flag) const;

    // --- Queries ---------------------------------------------------------------------------
    bool HasZone() const { return m_Zone != nullptr; }
    // m_Kind as a zone kind (meaningless for a point of a compact task text, whose m_Kind holds flags).
    ZoneKind GetZoneKind() const { return static_cast<ZoneKind>(m_Kind); }
    Sector& GetZone() const { return *m_Zone; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetDescription() const { return m_Description; }
    COleDateTime GetCloseTime() const { return m_CloseTime; }
    COleDateTime GetLocalCloseTime() const { return ToLocalTime(m_CloseTime); }
    // "SS", "ES" or "Goal" (with the name in brackets unless short); otherwise the name.
    std::string GetLabel(bool shortForm) const;
    // ",dd/mm/yy HH:MM" of the close time.
    std::string GetExtraText() const override;
    // Centre plus or minus the zone's radius and 2000 m.
    GridRect GetBoundingRect(Framing framing = Framing::kWholeZone) const override;
    virtual bool IsESAndGoal() const { return false; }
    // The position the pilot aims at.
    virtual LatLong GetTargetLatLong() const;
    // To the edge: the zone's edge distance (for a start, its size on either side); else the
    // distance from the centre.
    double SignedDistance(const TrackPoint& fix, bool toEdge) const;
    // The distance still to fly from the fix through this point to goal (ES).
    double RemainingToGoal(const TrackPoint& fix, bool optimised) const { return Remaining(fix, optimised, RteGoal); }
    double RemainingToES(const TrackPoint& fix, bool optimised) const { return Remaining(fix, optimised, RteES); }
    // Both through the centre (not optimised), from the fix's distance to the centre.
    struct Remains {
        double goal = 0.0;
        double es = 0.0;
    };
    Remains RemainingByCentre(double fromCentre) const;
    // The centre, at its altitude and open time, reaches the previous point's zone.
    bool CentreInPreviousZone() const;
    // Where the zone was entered (left) on the leg to the fix; the fix itself when the zone
    // gives no crossing.
    void RecordEarlierCrossing(const TrackPoint& fix, AltitudeSource selector);
    void RecordLaterCrossing(const TrackPoint& fix, AltitudeSource selector);
    void RecordLaterCrossing(const TrackMoment& crossing);
    // Follows the pilot across a start's band on the leg to the fix (see StartBand): where he
    // left the narrow region and where he started, if the leg gives them; nothing for other
    // points. The start's gates are its opening and, in a race, the task's start clock.
    StartBand::Step FollowStart(const TrackPoint& fix, const Task& task, AltitudeSource selector);
    // A start as the later crossing (the start time); first: the first start (else a restart
    // while the next point is searched).
    void RecordStart(const TrackMoment& start, bool first);
    // After a validation: the last start before the next point was reached, else the first.
    void SettleStart();
    void ResetCheck() { m_Check = Check{}; }

    // --- Validation ------------------------------------------------------------------------
    // Walks the fixes from fix until one achieves the point; that fix, or null. Fixes that do
    // not achieve it feed the flight's race values. reset clears the point's search state
    // first (a validation from scratch); without it a resumed search carries on.
    virtual TrackPoint* ValidateFrom(TrackPoint* fix, Task& task, Flight& flight, ValidationMode mode, bool reset,
                                     const Flight::RaceOutput* output);
    // The last point of an open or headed distance task: the best distance from its centre
    // flown from fix on.
    void OpenDistanceFrom(TrackPoint* fix, Task& task, Flight& flight);
    // Live positions with gaps: a fix on the zone inserted after fix when the pilot could have
    // flown through the zone in the gap; inserted fixes re-timed once a recorded fix follows.
    void SynthesizeGapFix(TrackPoint* fix, const Task& task, Flight& flight);
    void RetimeSynthetic(TrackPoint* fix);

    // --- Route optimisation (TaskRoute.cpp) -------------------------------------------------
    // Seeds the touch point of the variant: the centre.
    virtual void InitOptPoint(RouteVariant variant);
    // The point is left out of the variant's route (its touch point follows from the others).
    virtual bool OptIgnore(RouteVariant variant) const
    {
        (void)variant;
        return false;
    }
    // The best touch point given the neighbours' touch points; precision is angular (radians).
    virtual MetricGrid OptimalPoint(RouteVariant variant, double precision);
    // Moves the touch point to OptimalPoint; true when it moved by less than the tolerance.
    bool OptStep(RouteVariant variant, double tolerance);
    // The centre plus the direction toward the position scaled to the nominal radius (due
    // north of the centre when the position is the centre).
    MetricGrid RadialPoint(const Position& position) const;
    // The own grid place for a negative index, else the touch point of that variant.
    MetricGrid GridOf(int index) const;
    // The nearest earlier (later) point that the variant does not leave out.
    CtrlPoint* PrevNonIgnored(RouteVariant variant) const;
    CtrlPoint* NextNonIgnored(RouteVariant variant) const;
    // A point the variant leaves out lies on the route: where the leg between the nearest
    // points kept meets its zone; the centre without both.
    MetricGrid TouchOnRoute(RouteVariant variant) const;
    // Where the line from the touch point before the previous point to this touch point meets
    // the previous point's zone.
    MetricGrid TouchThroughPrevious(RouteVariant variant) const;
    Vector LegFromPrevious(RouteVariant variant) const;
    // The other point's touch point of the variant is this one's (within 0.1 m).
    bool SharesTouch(const CtrlPoint& other, RouteVariant variant) const;
    // An entry cylinder (not a start) that holds the position, on its nominal circle or inside.
    bool HoldsOnCircle(const Position& position) const;
    // The point's grid place as a plane position.
    MetricGrid GetCentre() const { return MetricGrid(m_Grid); }
    // Both points lie at one place (within a metre), whatever their names.
    bool SharesCentre(const CtrlPoint& other) const;

    // --- Outputs ---------------------------------------------------------------------------
    void Draw(Plotter* plotter) override;
    // The zone's outline to the document's 2D and 3D cylinder folders; the 3D outline at the
    // altitude (the point's own when 0).
    void WriteKml(KmlDoc& doc, int altitude) const;
    // How AddKmlLine draws its line.
    struct KmlLine {
        bool absolute = false;  // absolute and extruded, else clamped to the ground and tessellated
        bool hidden = false;    // not shown when the file opens
    };
    // A placemark with a line.
    static void AddKmlLine(const XmlNode& folder, std::string_view name, std::string_view style, KmlLine line,
                           std::string_view coordinates);
    // ["name","t",[lat,lon],<zone>] and "," unless the last point, then CR LF.
    void AppendLiveJson(std::string& text) const;

    // --- Fields ----------------------------------------------------------------------------
    int m_Key = 0;  // the task turnpoint record it was built from
    COleDateTime m_CloseTime;
    std::string m_Name;
    std::string m_Description;
    int m_Kind = 0;  // zone kind; the flag bits of a compact task text
    double m_Radius = 400.0;
    double m_Correlation = 0.0;
    double m_Tolerance = 0.0;
    std::unique_ptr<Sector> m_Zone;
    std::unique_ptr<StartBand> m_Band;  // a start's (StartPoint::Init); null for other points
    std::array<CtrlPoint*, 2 * kRouteVariants> m_Links{};
    std::array<Line, 4 * kRouteVariants> m_Tangents{};
    int m_TangentCount = 0;
    std::array<MetricGrid, kRouteVariants> m_Touch{};
    std::array<MetricGrid, kRouteVariants> m_InitTouch{};
    std::array<double, kRouteVariants> m_OptRemain{};
    std::array<double, kRouteVariants> m_CentreRemain{};
    Check m_Check;

protected:
    // The nearest previous point at another place (a line is oriented from it); null when none.
    CtrlPoint* PreviousElsewhere() const;
    // Builds the zone and links the previous point's zone to it.
    void InitZone(const Vector& direction, double value, bool flag, bool linkPrevious);
    // The nearest earlier (later) point of another name, runs of one name skipped; null when none.
    CtrlPoint* PrevOtherName() const;
    CtrlPoint* NextOtherName() const;
    // Seeds concentric runs radially and other points on the bisector toward their neighbours.
    void OptConcentric(RouteVariant variant);
    // The touch point rule of turnpoints (and of starts outside the ES variant).
    MetricGrid TurnOptimalPoint(RouteVariant variant, double precision);
    // The zone is crossed by the straight leg between the neighbours' touch points.
    bool LegCrossesZone(RouteVariant variant) const;

private:
    double Remaining(const TrackPoint& fix, bool optimised, RouteVariant variant) const;
    // The ground distance from the centre to the fix.
    double DistanceFromCentre(const TrackPoint& fix) const;
    // The zone's crossing on the leg to the fix; the fix's own moment without a zone.
    TrackMoment CrossingMoment(Sector::CrossingOf crossingOf, const TrackPoint& fix, AltitudeSource selector) const;
    static void Record(const TrackMoment& crossing, COleDateTime& time, int& altitude,
                       std::optional<MetricGrid>& place);
};

class TurnPoint : public CtrlPoint {
public:
    using CtrlPoint::CtrlPoint;
    // Oriented along the outward bisector of the turn (from one neighbour alone at the ends).
    void Init() override;
    bool IsTurnPoint() const override { return true; }
    char GetTypeChar() const override { return pointfile::kTurn; }
    void InitOptPoint(RouteVariant variant) override;
    bool OptIgnore(RouteVariant variant) const override { return LegCrossesZone(variant); }
    MetricGrid OptimalPoint(RouteVariant variant, double precision) override
    {
        return TurnOptimalPoint(variant, precision);
    }
};

// Before the start and after the end of the speed section: out of the speed-section route,
// and in the goal route as any turnpoint.
class PreTurnpt : public TurnPoint {
public:
    using TurnPoint::TurnPoint;
    bool OptIgnore(RouteVariant variant) const override { return EndsAtES(variant) || TurnPoint::OptIgnore(variant); }
};

class PostTurnpt : public TurnPoint {
public:
    using TurnPoint::TurnPoint;
    bool OptIgnore(RouteVariant variant) const override { return EndsAtES(variant) || TurnPoint::OptIgnore(variant); }
};

class StartPoint : public TurnPoint {
public:
    using TurnPoint::TurnPoint;
    // Oriented away from the next point.
    void Init() override;
    bool IsStart() const override { return true; }
    bool IsExitStart() const override;
    char GetTypeChar() const override { return pointfile::kStart; }
    // Framed by its centre, an exit start's rectangle has the 2000 m margin alone.
    GridRect GetBoundingRect(Framing framing = Framing::kWholeZone) const override;
    bool OptIgnore(RouteVariant variant) const override;
    MetricGrid OptimalPoint(RouteVariant variant, double precision) override;
};

class EndPoint : public TurnPoint {
public:
    EndPoint() = default;
    EndPoint(const Position& position, int altitude, const COleDateTime& open, const COleDateTime& close,
             double esValue = 0.0, bool alsoGoal = false)
        : TurnPoint(position, altitude, open, close), m_ESValue(esValue), m_AlsoGoal(alsoGoal)
    {
    }
    explicit EndPoint(pointfile::LineReader& line) : TurnPoint(line) {}

    void Init() override;
    bool IsES() const override { return true; }
    bool HasESValue() const override { return m_ESValue != 0.0; }
    bool IsESAndGoal() const override { return m_AlsoGoal; }
    char GetTypeChar() const override { return pointfile::kEndOfSpeed; }
    bool OptIgnore(RouteVariant variant) const override;

    double m_ESValue = 0.0;
    bool m_AlsoGoal = false;
};

class GoalPoint : public TurnPoint {
public:
    using TurnPoint::TurnPoint;
    void Init() override;
    bool IsGoal() const override { return true; }
    char GetTypeChar() const override { return pointfile::kGoal; }
    // A goal line's pilot touch point; the centre otherwise.
    LatLong GetTargetLatLong() const override;
    bool OptIgnore(RouteVariant variant) const override { return EndsAtES(variant); }
    MetricGrid OptimalPoint(RouteVariant variant, double precision) override;
};

class LaunchPoint : public CtrlPoint {
public:
    LaunchPoint() = default;
    LaunchPoint(const Position& position, int altitude, const COleDateTime& open, const COleDateTime& close,
                bool alsoStart = false)
        : CtrlPoint(position, altitude, open, close), m_AlsoStart(alsoStart)
    {
    }
    explicit LaunchPoint(pointfile::LineReader& line) : CtrlPoint(line) {}

    // A bare point zone, whatever the kind.
    void Init() override;
    bool IsLaunch() const override { return true; }
    bool IsStart() const override { return m_AlsoStart; }
    char GetTypeChar() const override { return pointfile::kLaunch; }
    // The take-off: the first fix in the window (or the declared launch) before the end of
    // launching; only times count.
    TrackPoint* ValidateFrom(TrackPoint* fix, Task& task, Flight& flight, ValidationMode mode, bool reset,
                             const Flight::RaceOutput* output) override;
    bool OptIgnore(RouteVariant variant) const override { return EndsAtES(variant) && !m_AlsoStart; }

    bool m_AlsoStart = false;
};

class LandPoint : public CtrlPoint {
public:
    using CtrlPoint::CtrlPoint;
    // An entry cylinder, whatever the kind.
    void Init() override;
    bool IsLand() const override { return true; }
    char GetTypeChar() const override { return pointfile::kLand; }
};
