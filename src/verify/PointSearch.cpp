// The searches of the control points: the point rule, the take-off rule, the open-distance
// walk, and the gap filling of live positions.
#include <cmath>
#include <utility>
#include <vector>

#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/Sector.h"
#include "verify/Task.h"

namespace {

bool Reaches(const CtrlPoint* point, const TrackPoint* fix)
{
    return point != nullptr && point->HasZone() && point->GetZone().IsReachedBy(fix);
}

// Being inside differs from reaching: a bare point is reached by any fix but contains none, and a
// polygon is reached from outside.
bool InRegion(const CtrlPoint* point, const TrackPoint& fix)
{
    return point != nullptr && point->HasZone() && point->GetZone().ContainsFix(fix.GetGridRef());
}

int RoundAway(double value)
{
    return static_cast<int>(std::lround(value));
}

}  // namespace

// Walks the track from fix to the first one that reaches this point at a time that counts, and
// returns it. Null means the window closed, a stopped task ran out, or the landing fix or the end
// of the track came first. Progress is kept in m_Check and in the flight, and the previous point's
// crossing can still move while the pilot is under way to this one.
TrackPoint* CtrlPoint::ValidateFrom(TrackPoint* fix, Task& task, Flight& flight, ValidationMode mode, bool reset,
                                    const Flight::RaceOutput* output)
{
    Check& c = m_Check;
    c.m_StartFix = fix;
    const TrackPoint* end = flight.GetLandingFix();
    COleDateTime taskEnd = task.GetTaskEnd(flight.m_Started);
    // Decided once, before the walk: a pilot who already has m_ReachedES is not cut off by the
    // stop.
    const bool stopWatch = task.m_Stopped && !flight.m_ReachedES;
    if (reset)
        c.m_Achieved = c.m_NotCounted = c.m_Crossed = c.m_InPrevZone = c.m_WasInPrevZone = false;
    CtrlPoint* previous = GetPrev();
    // The take-off's bare point "reaches" every fix: the pilot never leaves a region there.
    const bool previousHasRegion = previous != nullptr && !previous->IsLaunch();
    const bool last = GetNext() == nullptr;
    const AltitudeSource selector = flight.m_AltSelector;

    for (TrackPoint* f = fix; f != nullptr && !f->FollowsFinish(); f = flight.NextFixWithGap(f)) {
        if (f->IsIgnored())
            continue;
        f->PrefetchAfterNext();
        if (mode == Task::kComplete)
            task.CheckFix(flight, *f);
        const TrackPoint* next = f->GetUsableNext();
        const COleDateTime t = f->GetTime();
        bool early = t < GetTime();
        const bool late = t > m_CloseTime;
        const bool pastEnd = stopWatch && t > taskEnd;
        // A start counts where the pilot starts across its band; live positions with gaps start
        // anywhere.
        const bool bandStart = IsStart() && mode != Task::kLiveGaps;
        const StartBand::Step band = bandStart ? FollowStart(*f, task, selector) : StartBand::Step{};
        // A start in live-gap mode is reached by any fix; in the other modes its band must report
        // a start. Other points go by their zone.
        const bool reached = !IsStart() ? Reaches(this, f) : !bandStart || band.start.has_value();
        const bool withES = reached || !IsStart();
        if (mode == Task::kLiveGaps && !reached) {
            SynthesizeGapFix(f, task, flight);
            RetimeSynthetic(f);
        }
        if (early && !IsStart() && next != nullptr && next->GetTime() > GetTime() && !Reaches(this, next)) {
            // Left between a fix before and one after the opening: counts when the crossing does.
            RecordLaterCrossing(*next, selector);
            // With an opening at 12:00:00, a fix at 11:59:58 and the next at 12:00:04, a crossing
            // timed 12:00:01 is no longer early, so f can count.
            early = c.m_LaterTime < GetTime();
        }
        if (late)
            return nullptr;
        // Shifts a one-fix history: inside before and outside now marks the moment the pilot left
        // the previous point, which is when its crossing is recorded anew below.
        c.m_WasInPrevZone = c.m_InPrevZone;
        c.m_InPrevZone = InRegion(previous, *f);
        if (pastEnd) {
            flight.m_Stop = true;
            return nullptr;
        }
        if (previous != nullptr && previous->IsStart() && previousHasRegion) {
            // Started again before this point is reached: the start moves there.
            if (const StartBand::Step restart = previous->FollowStart(*f, task, selector); restart.start) {
                previous->RecordStart(*restart.start, restart.first);
                if (task.m_Type == Task::kElapsed)
                    flight.ResetRace();
                taskEnd = task.GetTaskEnd(flight.m_Started);
            }
        } else if (previousHasRegion && !c.m_InPrevZone && (c.m_WasInPrevZone || Reaches(previous, f))) {
            previous->RecordLaterCrossing(*f, selector);
            taskEnd = task.GetTaskEnd(flight.m_Started);
        }
        if (band.left && !band.start)
            RecordLaterCrossing(*band.left);  // shown where the pilot left, though it does not count
        if (reached) {
            if (IsStart()) {
                // The start's time is that of the crossing, which may lie before the fix.
                RecordStart(bandStart ? *band.start : CrossingMoment(&Sector::CrossingOut, *f, selector), true);
                if (mode != Task::kLiveGaps)
                    early = c.m_LaterTime < GetTime();
            } else if (!c.m_Crossed) {
                // Only the first entry is recorded, even when it is early; the pilot may then wait
                // in the zone, and the first fix there at or after the opening achieves the point.
                RecordEarlierCrossing(*f, selector);
                c.m_Crossed = true;
            }
            if (!early) {
                if (IsStart()) {
                    Trace("Setting m_Started\r\n");
                    flight.m_Started = true;
                }
                if (IsES())
                    flight.m_ReachedES = true;
                // Distance tasks fly on beyond their last point.
                if (last && !task.IsDistanceTask())
                    flight.m_ReachedGoal = true;
                c.m_Achieved = true;
                return f;
            }
        }
        flight.UpdateRace(task, *f, *this, withES, output);
        // Checked last, so the landing fix itself can still reach the point.
        if (f == end)
            return nullptr;
    }
    return nullptr;
}

StartBand::Step CtrlPoint::FollowStart(const TrackPoint& fix, const Task& task, AltitudeSource selector)
{
    if (m_Band == nullptr)
        return {};
    const StartGates gates(GetTime(), task.m_Type == Task::kRace ? &task : nullptr);
    return m_Band->Follow(m_Check.m_Band, fix, gates, selector);
}

// Picks the take-off by time alone, with no zone test. A preset m_BeginFix overrides the skipping
// of fixes but must still respect the launch end. m_LaunchFix is written even when null, so an
// older take-off does not survive.
TrackPoint* LaunchPoint::ValidateFrom(TrackPoint* fix, Task& task, Flight& flight, ValidationMode mode, bool reset,
                                      const Flight::RaceOutput* output)
{
    (void)output;
    m_Check.m_StartFix = fix;
    if (reset)
        flight.m_BestFix = fix;
    const COleDateTime open = GetTime();
    // A track recorded two or more whole days after the window opened has no take-off.
    while (fix != nullptr && std::llround((fix->GetTime() - open).GetTotalSeconds()) / 86400 > 1)
        fix = fix->GetNext();
    while (fix != nullptr && fix->GetTime() < open)
        fix = fix->GetNext();
    if (flight.m_BeginFix != nullptr)
        fix = flight.m_BeginFix;
    if (fix != nullptr && fix->GetTime() > task.GetLaunchEnd())
        fix = nullptr;
    task.m_LaunchFix = fix;
    m_Check.m_Achieved = fix != nullptr;
    if (fix == nullptr)
        return nullptr;
    if (IsStart()) {
        // The take-off is the start: the pilot starts at take-off time.
        Trace("Setting m_Started\r\n");
        flight.m_Started = true;
        RecordLaterCrossing(*fix, flight.m_AltSelector);
    }
    if (mode != Task::kLiveGaps)
        flight.DetectLanding(task, fix, mode == Task::kLive);
    return fix;
}

void CtrlPoint::OpenDistanceFrom(TrackPoint* fix, Task& task, Flight& flight)
{
    const TrackPoint* end = flight.GetLandingFix();
    const COleDateTime taskEnd = task.GetTaskEnd(flight.m_Started);
    for (TrackPoint* f = fix; f != nullptr && !f->FollowsFinish(); f = flight.NextFixWithGap(f)) {
        if (f->IsIgnored())
            continue;
        task.CheckFix(flight, *f);
        const COleDateTime t = f->GetTime();
        if (t > m_CloseTime)
            return;
        const double d = DistanceTo(f);
        if (task.m_Stopped && t > task.m_StoppedTime) {
            flight.m_Stop = true;
            return;
        }
        // Past the task end but not yet past the stop time, the walk goes on without recording:
        // with a task end of 14:45 and a stop at 15:00, a fix at 14:50 records nothing and one at
        // 15:01 ends the walk.
        if (!(task.m_Stopped && t > taskEnd))
            flight.RecordOpenDistance(f, d);
        if (f == end)
            return;
    }
}

// --- Gap filling ---------------------------------------------------------------------------

void CtrlPoint::SynthesizeGapFix(TrackPoint* fix, const Task& task, Flight& flight)
{
    // Adds at most one invented fix after the given one, where the pilot could have touched the
    // zone while no position came in. It needs a later fix and a zone, and leaves out the goal and
    // an ES whose gap exceeds 600 seconds.
    const TrackPoint* next = fix != nullptr ? fix->GetNext() : nullptr;
    if (next == nullptr || m_Zone == nullptr || IsGoal() || (IsES() && next->GetSecondsTo(*fix) > 600))
        return;
    const bool early = fix->GetTime() < GetTime();
    if (early && next->GetTime() < GetTime())
        return;
    const MetricGrid a(fix->GetGridRef());
    const MetricGrid b(next->GetGridRef());
    const MetricGrid x = m_Zone->BisectorPoint(a, b, 0, false);
    const double detour = x.Difference(a).Distance() + b.Difference(x).Distance();
    // Fast over a short detour, slowing toward the live speed as it grows.
    const double g = task.m_LiveGlide;
    const double s = task.m_LiveSpeed;
    // The bracket is a weight from 0 (no detour) toward 1, about 0.40 at 2000 m. With g = 60 and s
    // = 30 that gives 48 km/h, and dividing by 3.6 turns it into 13.3 m/s.
    const double v = (g - (g - s) * (1.0 / std::exp(detour / 1000.0) + 1.0 - 2.0 / std::exp(detour / 2000.0))) / 3.6;
    const double gap = next->GetTimeBack(0.1);
    const double reach = v * gap;
    // An invented fix does not breed another. The negated comparison also refuses a NaN, and v
    // must be positive for the division below.
    if (fix->m_Retimed || !(reach > detour) || v <= 0.0)
        return;
    for (const TrackPoint* r = next; r != nullptr && r->SecondsAfter(*next) < gap; r = r->GetNext())
        if (m_Zone->IsReachedBy(r))
            return;
    const MetricGrid y = m_Zone->BisectCrossing(a, b, x, 10.0 / m_Radius);
    const double da = y.Difference(a).Distance();
    const double db = b.Difference(y).Distance();
    if (!(reach > da + db))
        return;
    // An early gap is pinned to the opening time. Otherwise 405 m at 12.5 m/s is 32.4 s: the time
    // moves by a rounded 32 s, while the altitude share uses 32.4, which over a 120 s gap is 0.27.
    const double seconds = early ? (GetTime() - fix->GetTime()).GetTotalSeconds() : da / v;
    const COleDateTime time =
        early ? GetTime() : fix->GetTime() + COleDateTimeSpan(static_cast<double>(std::llround(da / v)) / 86400.0);
    const double share = seconds / gap;
    auto inserted = std::make_unique<TrackPoint>(
        LatLong(TMGridRef(y.x, y.y)),
        fix->m_BaroAltitude + RoundAway(share * next->GetAltitudeChange(AltitudeSource::kBarometric, 0.1)),
        fix->GetGPSAltitude() + RoundAway(share * next->GetAltitudeChange(AltitudeSource::kGps, 0.1)), time);
    inserted->m_Retimed = true;
    // An anchor keeps the opening time: RetimeSynthetic stops there and measures from it.
    inserted->m_Anchor = early;
    flight.InsertAfter(std::move(inserted), fix);
}

// Spreads the invented fixes before a received one evenly along the path. With legs of 300, 100
// and 200 m over 120 s and a 60 m climb, the first lands at 60 s and +30 m, the second at 80 s and
// +40 m.
void CtrlPoint::RetimeSynthetic(TrackPoint* fix)
{
    if (fix == nullptr || fix->m_Retimed || fix->GetPrev() == nullptr || !fix->GetPrev()->m_Retimed)
        return;
    // The path shares are measured before any fix of the run moves.
    std::vector<std::pair<TrackPoint*, double>> run;
    TrackPoint* base = fix->GetPrev();
    double total = fix->GetDistanceBack(0.1);
    while (base != nullptr && base->m_Retimed && !base->m_Anchor) {
        const double step = base->GetDistanceBack(0.1);
        run.emplace_back(base, step);
        total += step;
        base = base->GetPrev();
    }
    // A run reaching the head of the track has nothing to measure from, and a zero path would
    // divide by zero.
    if (base == nullptr || !(total > 0.0))
        return;
    const int baro = fix->m_BaroAltitude - base->m_BaroAltitude;
    const int gps = fix->GetGPSAltitude() - base->GetGPSAltitude();
    const long long seconds = std::llround((fix->GetTime() - base->GetTime()).GetTotalSeconds());
    double along = 0.0;
    for (auto it = run.rbegin(); it != run.rend(); ++it) {
        TrackPoint* s = it->first;
        along += it->second;
        const double f = along / total;
        s->SetTime(base->GetTime() + COleDateTimeSpan(static_cast<double>(std::llround(seconds * f)) / 86400.0));
        s->m_BaroAltitude = base->m_BaroAltitude + RoundAway(baro * f);
        s->SetGPSAltitude(base->GetGPSAltitude() + RoundAway(gps * f));
    }
}
