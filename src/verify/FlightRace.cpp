#include <cmath>

#include "file/Stream.h"
#include "geodesy/TMGridRef.h"
#include "verify/Flight.h"
#include "verify/Task.h"
#include "verify/ZoneMath.h"

namespace {

// The change of direction toward the route that makes a pilot route worth recomputing.
constexpr double kRouteTurn = 0.017453292519943295;

// The displacement from the fix to where the route touches the point's zone, in plane
// coordinates only: the polar form (hypot, atan2) of a vector is not needed for every fix.
struct Displacement {
    double dx = 0.0, dy = 0.0;
};

Displacement ToTouch(const TrackPoint& fix, const CtrlPoint& point, RouteVariant variant)
{
    const MetricGrid& touch = point.m_Touch[variant];
    return {touch.x - fix.GetGridXD(), touch.y - fix.GetGridYD()};
}

// The direction of the displacement, as a vector's azimuth.
double Azimuth(const Displacement& d)
{
    return std::atan2(d.dx, d.dy);
}

// The ground length of the displacement from the fix; the fix's own latitude and longitude
// spare projecting it back.
double GroundLength(FixDistances& distances, const TrackPoint& fix, const Displacement& d)
{
    return distances.DistanceToGridPlace(fix, MetricGrid(fix.GetGridXD() + d.dx, fix.GetGridYD() + d.dy));
}

}  // namespace

void Flight::UpdateDistances(Task& task, TrackPoint& fix, CtrlPoint& point, bool withES)
{
    m_GoalRemain = m_ESRemain = -1.0;
    if (m_Variant != 0) {
        const bool perFix = task.m_RoutePerFix;
        const RouteVariant goal = perFix ? RteGoal : PilGoal;
        const RouteVariant es = perFix ? RteES : PilES;
        bool reuse = perFix || (&point == m_RoutePoint && withES == m_RouteESFlag);
        Displacement toGoal, toES;
        if (reuse) {
            toGoal = ToTouch(fix, point, goal);
            toES = withES ? ToTouch(fix, point, es) : Displacement();
            if (!perFix && std::fabs(zonemath::FoldAngle(Azimuth(toES) - m_RouteAzimuth)) > kRouteTurn)
                reuse = false;
        }
        if (!reuse) {
            task.OptimisePilot(fix.GetGridRef(), &point, true);
            toGoal = ToTouch(fix, point, goal);
            toES = withES ? ToTouch(fix, point, es) : Displacement();
            m_RouteAzimuth = Azimuth(toES);
            m_RoutePoint = &point;
            m_RouteESFlag = withES;
        }
        m_GoalRemain = GroundLength(m_FixDistances, fix, toGoal) + point.m_OptRemain[goal];
        if (withES)
            m_ESRemain = GroundLength(m_FixDistances, fix, toES) + point.m_OptRemain[es];
    } else {
        const double fromCentre = m_FixDistances.Distance(fix, point.GetPosition(), FixDistances::From::Target);
        const CtrlPoint::Remains remains = point.RemainingByCentre(fromCentre);
        m_GoalRemain = remains.goal;
        if (withES)
            m_ESRemain = remains.es;
    }
    fix.m_LaunchDistance = GetHead() != nullptr ? fix.DistanceTo(GetHead()) : 0.0;
    fix.m_GoalDistance = m_GoalRemain;
    fix.m_ESDistance = std::fabs(m_ESRemain) < 1e10 ? m_ESRemain : -1.0;
}

void Flight::UpdateRace(Task& task, TrackPoint& fix, CtrlPoint& point, bool withES, const RaceOutput* output)
{
    UpdateDistances(task, fix, point, withES);
    const bool optimised = m_Variant != 0;

    // Lead-out and the best-speed estimate, on new progress in the speed section.
    double progress = 0.0;
    if (withES && m_Started && m_ESRemain < m_BestESRemain) {
        const double esDistance = task.GetESDistance(optimised);
        progress = esDistance - m_ESRemain;
        if (m_LeadOut < 0) {
            m_MinTime = fix.GetTime();
            m_LeadOut = 0;
        } else {
            m_MaxTime = fix.GetTime();
            const double seconds = m_LeadFix != nullptr ? fix.SecondsAfter(*m_LeadFix) : 0.0;
            // The usual exponent 1 needs no pow: the base is pow's own answer then, pow being
            // within 0.52 units in the last place.
            const double weight = m_LeadExponent == 1.0 ? m_BestESRemain : std::pow(m_BestESRemain, m_LeadExponent);
            m_LeadOut += weight * seconds;
            // Before the pilot has covered any of the section there is nothing to extrapolate.
            if (progress > 0) {
                const double t = (fix.GetLocalTime() - task.m_ReferenceTime).GetTotalSeconds();
                const double estimate = (m_ESRemain / 1000 + t) * esDistance / progress;
                if (estimate < m_Estimate) {
                    m_Estimate = estimate;
                    m_EstimateFix = &fix;
                }
            }
        }
        m_LeadFix = &fix;
        m_BestESRemain = m_ESRemain;
    }

    if (output != nullptr) {
        if (output->stream != nullptr)
            output->stream->WriteFormat("%s-%d,%s,%0.0f,%0.3f,%0.3f,%0.3f,%0.3f,%d,%d\r\n", point.GetName(),
                                        point.m_Kind, fix.FormatLocalTime(),
                                        (fix.GetLocalTime() - task.m_ReferenceTime).GetTotalSeconds(),
                                        (task.GetGoalDistance(optimised) - m_GoalRemain) / 1000, m_GoalRemain / 1000,
                                        progress / 1000, m_ESRemain / 1000, fix.m_BaroAltitude, fix.GetGPSAltitude());
        // Remaining distances that are no index (not finite, negative, too far) mark nothing.
        if (std::isfinite(m_GoalRemain) && m_GoalRemain >= 0) {
            const double index = std::round(m_GoalRemain);
            for (const std::span<int> profile : {output->profile1, output->profile2})
                if (index < static_cast<double>(profile.size()))
                    profile[static_cast<std::size_t>(index)] = fix.m_BaroAltitude;
        }
    }

    // The bonus of a stopped task for this fix's height above the launch: the new stop rule
    // scores it; under the old one the last fix is compared with the best afterwards.
    const bool bonus = task.m_Stopped && task.m_NewStopRule && m_StopGlide > 0;
    const auto recordStop = [&] {
        m_LastFix = &fix;
        m_StopAltitude = fix.GetAltitude(m_AltSelector);
        m_LastGoalRemain = m_GoalRemain;
    };
    double remaining = m_GoalRemain;
    if (bonus) {
        const Point* launch = task.GetFirstPoint();
        const double height = fix.GetAltitude(m_AltSelector) - (launch != nullptr ? launch->GetAlt() : 0);
        remaining -= height > 0 ? height * m_StopGlide : 0.0;
    } else {
        recordStop();
    }
    if (!m_BestPositionMode || remaining < m_BestGoalRemain) {
        if (bonus)
            recordStop();
        m_BestFix = &fix;
        m_BestHeading = &point;
        m_BestGoalRemain = remaining;
    }
    m_ProgressPoint = &point;
}
