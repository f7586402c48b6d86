// The optimised routes: every point in turn moves its touch point to the best point of its
// zone given its neighbours' touch points, until nothing moves by more than a tolerance.
#include <cmath>

#include "platform/Trace.h"
#include "verify/Sector.h"
#include "verify/Task.h"
#include "verify/ZoneMath.h"

namespace {

// Upper bound on the passes in Iterate. A route still moving after the fiftieth keeps the touch
// points of that pass and is finished like a converged one.
constexpr int kMaxPasses = 50;
// SharesTouch takes two touch points closer than this as one place. The test is strict, so points
// exactly 0.1 m apart count as separate.
constexpr double kSharedTouch = 0.1;  // metres
// Touch points are placed on the nominal circles: one that lies on a circle counts as inside
// it, whatever the rounding.
constexpr double kOnCircle = 0.001;  // metres

MetricGrid Midpoint(const Position& a, const Position& b)
{
    return MetricGrid((a.x + b.x) / 2, (a.y + b.y) / 2);
}

}  // namespace

// --- Geometry of a control point ----------------------------------------------------------

MetricGrid CtrlPoint::RadialPoint(const Position& position) const
{
    const MetricGrid centre = GetCentre();
    const double dx = position.x - centre.x, dy = position.y - centre.y;
    const double length = std::hypot(dx, dy);
    // A position exactly on the centre gives no direction and would divide by zero below, so the
    // point on the +y side of the circle is taken.
    if (length == 0.0)
        return MetricGrid(centre.x, centre.y + m_Radius);
    // The offset is scaled to the radius: with centre (0, 0), radius 400 and position (300, 400),
    // length is 500 and the result is (240, 320).
    return MetricGrid(centre.x + dx * m_Radius / length, centre.y + dy * m_Radius / length);
}

// A negative index selects the centre; any other is used directly as a route variant's slot in
// m_Touch, with no upper bound check.
MetricGrid CtrlPoint::GridOf(int index) const
{
    return index < 0 ? GetCentre() : m_Touch[static_cast<std::size_t>(index)];
}

// Whether a start or end point is left out depends on its neighbours' current touch points, so the
// answer can change from one pass to the next. Null when no kept point lies before this one.
CtrlPoint* CtrlPoint::PrevNonIgnored(RouteVariant variant) const
{
    CtrlPoint* p = GetPrev();
    while (p != nullptr && p->OptIgnore(variant))
        p = p->GetPrev();
    return p;
}

CtrlPoint* CtrlPoint::NextNonIgnored(RouteVariant variant) const
{
    CtrlPoint* n = GetNext();
    while (n != nullptr && n->OptIgnore(variant))
        n = n->GetNext();
    return n;
}

// Places a left-out point where the leg between its nearest kept neighbours meets its zone.
// Without a kept point on both sides there is no such leg, and the centre is returned.
MetricGrid CtrlPoint::TouchOnRoute(RouteVariant variant) const
{
    const CtrlPoint* p = PrevNonIgnored(variant);
    const CtrlPoint* n = NextNonIgnored(variant);
    if (p == nullptr || n == nullptr || !HasZone())
        return GetCentre();
    return GetZone().GetTouchPoint(p->m_Touch[variant], n->m_Touch[variant]);
}

// Called on the point after a left-out one: finds where the leg from the last kept point to this
// touch point meets the left-out zone. If that leg or zone does not exist, this point's own touch
// is returned, so the left-out point adds no length.
MetricGrid CtrlPoint::TouchThroughPrevious(RouteVariant variant) const
{
    const CtrlPoint* q = GetPrev();
    if (q == nullptr)
        return m_Touch[variant];
    const CtrlPoint* r = q->PrevNonIgnored(variant);
    if (r == nullptr || !q->HasZone())
        return m_Touch[variant];
    return q->GetZone().GetTouchPoint(r->m_Touch[variant], m_Touch[variant]);
}

Vector CtrlPoint::LegFromPrevious(RouteVariant variant) const
{
    const CtrlPoint* q = GetPrev();
    return q != nullptr ? m_Touch[variant].Difference(q->m_Touch[variant]) : Vector(0.0, 0.0);
}

bool CtrlPoint::SharesCentre(const CtrlPoint& other) const
{
    return zonemath::DistanceBetween(GetCentre(), other.GetCentre()) < 1.0;
}

// Concentric runs are recognised by equal names of adjacent points, not by comparing centres.
// Points that share a name are therefore stepped over as one run, whatever their radii.
CtrlPoint* CtrlPoint::PrevOtherName() const
{
    CtrlPoint* p = GetPrev();
    while (p != nullptr && p->m_Name == m_Name)
        p = p->GetPrev();
    return p;
}

CtrlPoint* CtrlPoint::NextOtherName() const
{
    CtrlPoint* p = GetNext();
    while (p != nullptr && p->m_Name == m_Name)
        p = p->GetNext();
    return p;
}

bool CtrlPoint::SharesTouch(const CtrlPoint& other, RouteVariant variant) const
{
    return zonemath::DistanceBetween(other.m_Touch[variant], m_Touch[variant]) < kSharedTouch;
}

// Measures against the nominal radius plus a millimetre instead of asking the zone: with a radius
// of 400 m, 400.0005 m still counts as inside and 400.002 m does not. Start points are excluded.
bool CtrlPoint::HoldsOnCircle(const Position& position) const
{
    return GetZoneKind() == ZoneKind::kEntryCylinder && !IsStart() &&
           zonemath::DistanceBetween(GetCentre(), position) <= m_Radius + kOnCircle;
}

// Looks at the direct neighbours, even those left out of the route, unlike TouchOnRoute.
bool CtrlPoint::LegCrossesZone(RouteVariant variant) const
{
    const CtrlPoint* prev = GetPrev();
    const CtrlPoint* next = GetNext();
    return prev != nullptr && next != nullptr && HasZone() &&
           GetZone().LegEnters(prev->m_Touch[variant], next->m_Touch[variant]);
}

// --- Seeds --------------------------------------------------------------------------------

void TurnPoint::InitOptPoint(RouteVariant variant)
{
    if (GetZoneKind() == ZoneKind::kLine || !HasZone()) {
        CtrlPoint::InitOptPoint(variant);
        return;
    }
    // OptConcentric only fills m_InitTouch. The copy into m_Touch is what the neighbours read,
    // both while seeding and in the passes.
    OptConcentric(variant);
    m_Touch[variant] = m_InitTouch[variant];
}

void CtrlPoint::OptConcentric(RouteVariant variant)
{
    Trace("OptConcentric: %s (%0.0f)\r\n", m_Name, m_Radius);
    const CtrlPoint* p = PrevOtherName();
    const CtrlPoint* n = NextOtherName();
    if (p != nullptr && n != nullptr) {
        Trace("prv: %s (%0.0f) nxt: %s (%0.0f)\r\n", p->m_Name, p->m_Radius, n->m_Name, n->m_Radius);
        // Seeding runs in task order, so the previous point's touch is already set for this
        // variant, while the next point's may be stale; hence the next point contributes its
        // centre.
        const MetricGrid a = variant == RteES ? p->GetCentre() : p->m_Touch[variant];
        m_InitTouch[variant] = GetZone().BisectorPoint(a, n->GetCentre(), 0, false);
        return;
    }
    Trace("prv: %s nxt: %s\r\n", p != nullptr ? p->m_Name : "NULL", n != nullptr ? n->m_Name : "NULL");
    // With a neighbour on one side only, the seed is the point of the circle facing that
    // neighbour's centre; with none, the +y side.
    if (p != nullptr || n != nullptr)
        m_InitTouch[variant] = RadialPoint((p != nullptr ? p : n)->GetCentre());
    else
        m_InitTouch[variant] = MetricGrid(GetCentre().x, GetCentre().y + m_Radius);
}

// --- Points left out ----------------------------------------------------------------------

bool StartPoint::OptIgnore(RouteVariant variant) const
{
    if (EndsAtES(variant))
        return false;
    const CtrlPoint* prev = GetPrev();
    const CtrlPoint* next = GetNext();
    // A start whose zone contains the previous touch but not the next is crossed on the way out
    // anyway, so it need not bend the route. Without a next point, containing the previous touch
    // is enough.
    if (prev != nullptr && HasZone())
        return GetZone().Contains(prev->m_Touch[variant]) &&
               !(next != nullptr && GetZone().Contains(next->m_Touch[variant]));
    return LegCrossesZone(variant);
}

bool EndPoint::OptIgnore(RouteVariant variant) const
{
    // An end point with a nonzero m_ESValue shapes only the routes that end at ES; its neighbours'
    // positions are not consulted.
    if (m_ESValue != 0.0)
        return !EndsAtES(variant);
    if (EndsAtES(variant))
        return false;
    const CtrlPoint* next = GetNext();
    // If the next touch lies inside this zone, the route has to enter the zone to get there, so
    // the point needs no touch of its own.
    if (next != nullptr && HasZone())
        return GetZone().Contains(next->m_Touch[variant]);
    return LegCrossesZone(variant);
}

// --- Optimal touch points -----------------------------------------------------------------

MetricGrid CtrlPoint::OptimalPoint(RouteVariant variant, double precision)
{
    (void)variant, (void)precision;
    return GetCentre();
}

MetricGrid GoalPoint::OptimalPoint(RouteVariant variant, double precision)
{
    if (variant == RteES || !HasZone())
        return GetCentre();
    // The goal has no point after it to balance against, so the part of its zone nearest the last
    // kept touch gives the shortest final leg.
    const CtrlPoint* p = PrevNonIgnored(variant);
    return p != nullptr ? GetZone().NearestPoint(p->m_Touch[variant], precision) : GetCentre();
}

MetricGrid StartPoint::OptimalPoint(RouteVariant variant, double precision)
{
    if (variant != RteES)
        return TurnOptimalPoint(variant, precision);
    if (OptIgnore(RteES) || !HasZone())
        return GetCentre();
    const CtrlPoint* n = GetNext();
    // A next point around the exit start's own centre gives no direction: the one after it does.
    if (n != nullptr && IsExitStart() && n->SharesCentre(*this)) {
        n = n->GetNext();
        Trace("SPT: pt %s->isExtStart()\r\n", n != nullptr ? n->m_Name : "NULL");
    }
    while (n != nullptr && n->OptIgnore(RteES)) {
        Trace("SPT: pt %s->OptIgnore(%d)\r\n", n->m_Name, RteES);
        n = n->GetNext();
    }
    // This route begins at the start, so there is no incoming leg to weigh: the point nearest the
    // next kept touch is the best one.
    if (n != nullptr)
        return GetZone().NearestPoint(n->m_Touch[RteES], precision);
    const CtrlPoint* prev = GetPrev();
    return GetZone().NearestPoint(prev != nullptr ? prev->GetCentre() : GetCentre(), precision);
}

// The cases are tried in order and the first that applies decides: no zone, left out, inside an
// exit run, already inside, leaving the zone, then the bisector search between the kept
// neighbours. The search comes late because the earlier cases can leave it without a direction.
MetricGrid CtrlPoint::TurnOptimalPoint(RouteVariant variant, double precision)
{
    if (!HasZone())
        return GetCentre();
    if (OptIgnore(variant))
        return TouchOnRoute(variant);
    Sector& zone = GetZone();
    const CtrlPoint* prev = GetPrev();
    const CtrlPoint* next = GetNext();
    if (zone.IsExit() && prev != nullptr && next != nullptr && prev->m_Name == m_Name && next->m_Name == m_Name) {
        // Inside a run of concentric exit cylinders: radially toward the route outside the run.
        const CtrlPoint* p = PrevOtherName();
        const CtrlPoint* n = NextOtherName();
        // Neighbours of nearly equal radius pull this point toward the middle of their touches. If
        // the radii differ by 0.5 m or more while the run has points on both sides, the general
        // handling below takes over.
        if (p != nullptr && n != nullptr && std::fabs(prev->m_Radius - next->m_Radius) < 0.5)
            return RadialPoint(Midpoint(prev->m_Touch[variant], next->m_Touch[variant]));
        if (p != nullptr && n == nullptr)
            return RadialPoint(p->m_Touch[variant]);
        if (p == nullptr && n != nullptr)
            return RadialPoint(n->m_Touch[variant]);
        if (p == nullptr && n == nullptr)
            return MetricGrid(GetCentre().x, GetCentre().y + m_Radius);
    }
    const CtrlPoint* p = prev;
    while (p != nullptr && p->OptIgnore(variant)) {
        Trace("TPT: prv %s(%0.0f)->OptIgnore(%d)\r\n", p->m_Name, p->m_Radius, static_cast<int>(variant));
        p = p->GetPrev();
    }
    const CtrlPoint* n = next;
    while (n != nullptr && n->OptIgnore(variant)) {
        Trace("TPT: nxt %s(%0.0f)->OptIgnore(%d)\r\n", n->m_Name, n->m_Radius, static_cast<int>(variant));
        n = n->GetNext();
    }
    if (p != nullptr && HoldsOnCircle(p->m_Touch[variant])) {
        // The route is inside already (or on this very circle, as after a cylinder of the same
        // size round the same centre): reached at once, with no detour.
        return p->m_Touch[variant];
    }
    if (p != nullptr && n != nullptr && zone.IsExit() && !zone.Contains(p->m_Touch[variant]) &&
        zone.Contains(n->m_Touch[variant])) {
        // Leaving the zone on the way: the straight leg crosses its edge once, and that is
        // the shortest route (the bisector search has no direction there).
        return zone.GetTouchPoint(p->m_Touch[variant], n->m_Touch[variant]);
    }
    if (p != nullptr && n != nullptr) {
        if (SharesTouch(*n, variant)) {
            // The next points share this touch point (zones reached at once there): all move
            // together, toward the point after them, as long as their zones are still reached.
            const CtrlPoint* after = n->NextNonIgnored(variant);
            // Steps past every kept point at this same touch, to the first one that gives a
            // direction. If the route ends before that, the point is seeded again below.
            while (after != nullptr && SharesTouch(*after, variant))
                after = after->NextNonIgnored(variant);
            if (after != nullptr) {
                const MetricGrid joint =
                    zone.BisectCrossing(p->m_Touch[variant], after->m_Touch[variant], m_Touch[variant], precision);
                bool reached = true;
                // Each kept point up to the one after the cluster must be reached at the joint
                // point, or the move would drag the route out of its zone. A point without a zone
                // rejects the joint move. The zero-length leg asks whether the zone counts as
                // entered at that very place.
                for (const CtrlPoint* q = n; q != after && reached; q = q->NextNonIgnored(variant))
                    reached = q->HasZone() && (q->HoldsOnCircle(joint) || q->GetZone().Contains(joint) ||
                                               q->GetZone().LegEnters(joint, joint));
                if (reached)
                    return joint;
            }
            // Otherwise the neighbour gives no direction: seed again.
            InitOptPoint(variant);
        }
        // Reads m_Touch after any new seeding above, so the search works with the fresh seed and
        // not with the shared touch.
        return zone.BisectCrossing(p->m_Touch[variant], n->m_Touch[variant], m_Touch[variant], precision);
    }
    if (p != nullptr || n != nullptr)
        return zone.NearestPoint((p != nullptr ? p : n)->m_Touch[variant], precision);
    return GetCentre();
}

bool CtrlPoint::OptStep(RouteVariant variant, double tolerance)
{
    MetricGrid moved = GetCentre();
    if (HasZone()) {
        Sector& zone = GetZone();
        // The flag is cleared so that the trace reports a divergence of this step only; the
        // earlier value is merged back afterwards, so the zone still remembers any previous one.
        const bool diverged = zone.m_Diverged;
        zone.m_Diverged = false;
        // The precision is a tenth of the tolerance relative to the radius: 1 m and a radius of
        // 400 m give 0.00025, which is 0.1 m on that circle.
        moved = OptimalPoint(variant, tolerance / (m_Radius * 10));
        if (zone.m_Diverged)
            Trace("************* DIVERGENCE DETECTED at %s (%0.0f m)\r\n", m_Name, m_Radius);
        zone.m_Diverged = zone.m_Diverged || diverged;
    } else {
        moved = OptimalPoint(variant, tolerance / (m_Radius * 10));
    }
    // The distance must be taken before the new point is stored. Storing it at once lets the
    // following points of the same pass work from the moved position.
    const bool converged = zonemath::DistanceBetween(m_Touch[variant], moved) < tolerance;
    m_Touch[variant] = moved;
    return converged;
}

// --- The task's routes --------------------------------------------------------------------

void Task::OptimiseRoute()
{
    if (m_RouteOptimised)
        return;
    // A length tolerance of 0 can never be undercut, so these routes stop only when every point
    // moves less than 1 m in a pass, or at the pass limit.
    OptimiseVariant(RteES, 1.0, 0.0, nullptr);
    OptimiseVariant(RteGoal, 1.0, 0.0, nullptr);
    m_RouteOptimised = true;
}

void Task::OptimiseVariant(RouteVariant variant, double pointTolerance, double lengthTolerance, CtrlPoint* from)
{
    // All seeds are set before the first pass, because each step reads the touch points on both
    // sides.
    for (CtrlPoint* p = from != nullptr ? from : GetFirst(); p != nullptr; p = p->GetNext())
        p->InitOptPoint(variant);
    Iterate(variant, pointTolerance, lengthTolerance, from);
}

// Steps every point from the given one on, or from the first if null, in each pass, even after one
// has failed to settle. The length summed leaves out the leg leading into the starting point,
// which does not matter for comparing passes.
void Task::Iterate(RouteVariant variant, double pointTolerance, double lengthTolerance, CtrlPoint* from)
{
    double previousLength = 0.0;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool converged = true;
        double length = 0.0;
        const CtrlPoint* previous = nullptr;
        for (CtrlPoint* p = from != nullptr ? from : GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->OptStep(variant, pointTolerance))
                converged = false;
            if (previous != nullptr)
                length += zonemath::DistanceBetween(previous->m_Touch[variant], p->m_Touch[variant]);
            previous = p;
        }
        // Either test ends the search. With a length tolerance of 10 m, passes of 52300 m and
        // 52294 m stop it even if single points still slide along their zones.
        if (converged || std::fabs(previousLength - length) < lengthTolerance)
            break;
        previousLength = length;
    }
    FinishVariant(variant);
}

void Task::FinishVariant(RouteVariant variant)
{
    CtrlPoint* es = nullptr;
    // Walks backwards so that the point ahead is already final when a left-out point takes its
    // place from it; several left-out points in a row then settle correctly. On pilot routes they
    // collapse onto the point ahead, on the others they go where the leg meets their zone.
    for (CtrlPoint* p = GetLast(); p != nullptr && p->GetPrev() != nullptr; p = p->GetPrev()) {
        CtrlPoint* q = p->GetPrev();
        if (q->OptIgnore(variant))
            q->m_Touch[variant] = IsPilotRoute(variant) ? p->m_Touch[variant] : p->TouchThroughPrevious(variant);
        // The walk goes toward the start, so with several ES points the earliest one visited is
        // kept.
        if (p->IsES())
            es = p;
    }
    // Points after the ES take its touch one after another, which makes their legs zero and keeps
    // them out of the length.
    if (EndsAtES(variant) && es != nullptr)
        for (CtrlPoint* p = es->GetNext(); p != nullptr; p = p->GetNext())
            p->m_Touch[variant] = p->GetPrev()->m_Touch[variant];
}

void Task::OptimisePilot(const Position& fix, CtrlPoint* first, bool quick)
{
    OptimisePilotVariant(PilGoal, fix, first, quick);
    OptimisePilotVariant(PilES, fix, first, quick);
    ComputeDistances(PilGoal, true);
    // Set only after both variants, so that the first call seeds each of them. Later calls
    // continue from the touch points found before; WriteResult clears the flag to force new seeds
    // for the best fix.
    m_PilotOptimised = true;
}

void Task::OptimisePilotVariant(RouteVariant variant, const Position& fix, CtrlPoint* first, bool quick)
{
    const MetricGrid at(fix);
    // Points already passed are put on the fix, so the route starts there and their legs have no
    // length. With no point left to reach, this covers the whole task.
    for (CtrlPoint* p = GetFirst(); p != nullptr && p != first; p = p->GetNext())
        p->m_Touch[variant] = at;
    if (first == nullptr)
        return;
    if (!m_PerimeterDistances) {
        // Distances through the centres, from the fix on.
        for (CtrlPoint* p = first; p != nullptr; p = p->GetNext())
            p->m_Touch[variant] = p->m_InitTouch[variant] = p->GetCentre();
        return;
    }
    bool concentric = true;
    for (const CtrlPoint* p = GetFirst(); p != nullptr && concentric; p = p->GetNext())
        concentric = p->m_Name == GetFirst()->m_Name;
    // When all points carry one name, no neighbour gives a direction for the search, so each
    // remaining point is placed on its circle on the side facing the fix.
    if (concentric) {
        for (CtrlPoint* p = first; p != nullptr; p = p->GetNext())
            p->m_Touch[variant] = p->RadialPoint(fix);
        return;
    }
    CtrlPoint* before = first->PrevNonIgnored(variant);
    // Quick mode settles for 10 m in point movement or total length; otherwise only the 1 m point
    // tolerance applies.
    const double pointTolerance = quick ? 10.0 : 1.0;
    const double lengthTolerance = quick ? 10.0 : 0.0;
    if (m_PilotOptimised)
        Iterate(variant, pointTolerance, lengthTolerance, first);
    else
        OptimiseVariant(variant, pointTolerance, lengthTolerance, first);
    if (before == nullptr)
        return;
    // FinishVariant goes over the whole task and can move points already passed. Those before the
    // last kept one are set, back to front, on the touch of the point after them, so no stray leg
    // remains ahead of it.
    for (CtrlPoint* p = before->GetPrev(); p != nullptr; p = p->GetPrev())
        p->m_Touch[variant] = p->GetNext()->m_Touch[variant];
}
