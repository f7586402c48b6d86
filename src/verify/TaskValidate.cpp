// Validation of a flight against the task: the control points walked in order, then the
// times, distances and result text written into the flight.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Flight.h"
#include "verify/LocalTime.h"
#include "verify/Sector.h"
#include "verify/Task.h"

namespace {

// Every per-flight result a validation from scratch recomputes. Checking the airspace again
// clears the fixes' infringement marks; the rectangle around the fixes, when asked for, is
// found in the same walk, so that a long track is walked once rather than twice.
GridRect ResetFlightResults(Flight& flight, bool recheckAirspace, bool boundFixes)
{
    flight.m_Started = flight.m_ReachedES = flight.m_ReachedGoal = false;
    flight.m_Stop = flight.m_StopES = flight.m_StopGoal = false;
    flight.ResetStatistics();
    flight.ResetRace();
    flight.m_ESRemain = flight.m_GoalRemain = -1.0;
    flight.m_Estimate = 999999.0;
    flight.m_LastGoalRemain = 0.0;
    flight.m_BestOpenDistance = 0.0;
    flight.m_StopAltitude = 0;
    flight.m_GPSRaise = flight.m_BaroRaise = 0;
    flight.m_MinTime = flight.m_MaxTime = COleDateTime();
    flight.m_SSTime = flight.m_ESTime = COleDateTime();
    flight.m_LeadFix = flight.m_EstimateFix = flight.m_LastFix = flight.m_BestFix = nullptr;
    // Points of whatever task the flight was validated against before.
    flight.m_ProgressPoint = flight.m_RoutePoint = flight.m_BestHeading = nullptr;
    if (recheckAirspace)
        flight.m_Infringed = false;
    GridRect bounds;
    if (!recheckAirspace && !boundFixes)
        return bounds;
    // As PointList::GetBoundingRect frames the fixes; a fix's frame is the point's own, so the
    // call needs no virtual dispatch.
    for (TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        fix->PrefetchAfterNext();
        if (recheckAirspace)
            fix->m_Infringement = false;
        if (boundFixes && fix->HasGrid())
            bounds = bounds.Union(fix->Point::GetBoundingRect());
    }
    return bounds;
}

// The window-open date at the time of day of a local manual time, as UTC.
COleDateTime ManualTime(const COleDateTime& windowOpen, const COleDateTime& localTimeOfDay,
                        const COleDateTimeSpan& localOffset)
{
    const COleDateTime local(windowOpen.GetYear(), windowOpen.GetMonth(), windowOpen.GetDay(), localTimeOfDay.GetHour(),
                             localTimeOfDay.GetMinute(), localTimeOfDay.GetSecond());
    return local - localOffset;
}

// "Passed: A B C" of the points achieved from the first on, counting them; the first point
// not achieved, or null.
CtrlPoint* PassedPoints(const Task& task, Flight& flight, std::string& passed)
{
    passed = "Passed:";
    CtrlPoint* p = task.GetFirst();
    for (; p != nullptr && p->m_Check.m_Achieved; p = p->GetNext()) {
        passed += " " + p->GetLabel(false);
        ++flight.m_Reached;
    }
    return p;
}

std::string NoLaunchText(const Task& task, const Flight& flight)
{
    if (task.m_LaunchFix != nullptr)
        return "Failed to Launch (GPS problem?)";
    const TrackPoint* first = flight.FirstTrackFix();
    if (first == nullptr)
        return "No tracklog. Check GPS settings.";
    constexpr const char* format = "%d/%m/%y %H:%M:%S";
    return text::Format("No valid track. Tracklog runs from %s - %s", first->GetLocalTime().Format(format),
                        flight.LastTrackFix()->GetLocalTime().Format(format));
}

// The distance flown of a pilot with the remaining distance: never below 0, even for a pilot
// who landed behind the start.
double Flown(double taskDistance, double remaining)
{
    return std::max(taskDistance - remaining, 0.0);
}

// The stop suffix of a stopped task; adjusts the distances as the stop rule says.
std::string StopSuffix(Task& task, Flight& flight, CtrlPoint& heading, double goalDistance)
{
    const double bonus = flight.GetAltitudeBonus(task);
    const double stopped = Flown(goalDistance, flight.m_LastGoalRemain);
    if (task.m_NewStopRule) {
        task.OptimisePilot(flight.m_BestFix->GetGridRef(), flight.m_BestHeading, false);
        flight.m_StopDistance = stopped + bonus;
        flight.m_Distance = stopped;
        return text::Format(" (%0.1f + %0.1f km)", stopped / 1000.0, bonus / 1000.0);
    }
    if (stopped + bonus > flight.m_Distance && flight.m_LastFix != nullptr) {
        task.OptimisePilot(flight.m_LastFix->GetGridRef(), &heading, false);
        flight.m_BestFix = flight.m_LastFix;
        flight.m_BestHeading = &heading;
        flight.m_StopDistance = stopped + bonus;
        flight.m_Distance = stopped;
    }
    const double excess = flight.m_LastGoalRemain - flight.m_BestGoalRemain;
    std::string tag;
    if (excess > bonus) {
        tag = " IGNORED";
        Trace(
            "**STOP** Best Distance is %0.0f m greater than StopDistance. The uncompensated distance will be used\r\n",
            excess);
    } else if (excess > 0.5) {
        tag = " WARNING";
        Trace("**STOP** Best Distance is %0.0f m greater than StopDistance\r\n", excess);
    } else if (excess < -0.0005) {
        tag = " ***ERROR***";
        Trace("**STOP** Best Distance is %0.0f m less than StopDistance\r\n", excess);
    }
    return text::Format(" (%0.1f + %0.1f km%s)", stopped / 1000.0, bonus / 1000.0, tag);
}

void WriteResult(Task& task, Flight& flight, const std::string& times)
{
    const CtrlPoint* last = task.GetLast();
    const double goalDistance = task.GetGoalDistance(flight.m_Variant != 0);
    flight.m_Reached = -1;
    if (flight.m_ReachedGoal) {
        flight.m_Reached = task.GetCount();
        flight.m_BestPosition = last->GetPosition();
        flight.m_Distance = flight.m_StopDistance = goalDistance;
        flight.m_ResultText = text::Format("GOAL!   %0.1f km flown%s.", flight.m_Distance / 1000.0, times);
        return;
    }
    std::string passed;
    CtrlPoint* heading = PassedPoints(task, flight, passed);
    if (heading != nullptr && heading->IsLaunch()) {
        flight.m_BestPosition = heading->GetPosition();
        flight.m_Distance = 0.0;
        flight.m_ResultText = NoLaunchText(task, flight);
    } else if (heading != nullptr) {
        if (heading->GetPrev() != nullptr && heading->GetPrev()->IsExitStart())
            --flight.m_Reached;
        // A manual flight landed out is placed at its landing.
        TrackPoint* best = flight.m_BestFix != nullptr ? flight.m_BestFix : flight.m_FinishFix;
        if (best == nullptr)
            best = flight.LastTrackFix();
        // The best fix may lie before a point reached later: its distance still runs through it.
        CtrlPoint* unreached = flight.m_BestHeading != nullptr ? flight.m_BestHeading : heading;
        flight.m_BestFix = best;
        flight.m_BestHeading = unreached;
        double edge = 0.0;
        double remaining = goalDistance;
        if (best != nullptr) {
            flight.m_BestPosition = best->GetPosition();
            edge = heading->SignedDistance(*best, true);
            task.m_PilotOptimised = false;
            task.OptimisePilot(best->GetGridRef(), unreached, false);
            remaining = task.m_EdgeQuirk ? unreached->m_OptRemain[RteGoal] + unreached->SignedDistance(*best, true)
                                         : task.GetFirst()->m_OptRemain[PilGoal];
        }
        flight.m_Distance = flight.m_StopDistance = Flown(goalDistance, remaining);
        std::string stop;
        if (best != nullptr && task.m_Stopped && (task.m_NewStopRule || flight.m_Stop))
            stop = StopSuffix(task, flight, *heading, goalDistance);
        flight.m_ResultText = text::Format("%s,   %0.1f km to %s,   %0.1f km flown%s%s.", passed, edge / 1000.0,
                                           heading->GetLabel(false), flight.m_StopDistance / 1000.0, stop, times);
    } else {
        flight.m_Distance = goalDistance + flight.m_BestOpenDistance;
        flight.m_ResultText =
            text::Format("%s,   %0.1f km to %s,   %0.1f km flown.", passed, flight.m_BestOpenDistance / 1000.0,
                         last->GetLabel(false), flight.m_Distance / 1000.0);
    }
    if (flight.m_Reached < 0)
        flight.m_Reached = 0;
}

}  // namespace

void Task::ValidateLaunch(Flight& flight, Mode mode)
{
    const TaskGridScope scope(m_Grid);
    const LocalTimeScope localTime(m_LocalOffset);
    flight.ProjectOn(m_Grid);
    flight.ResetStatistics();
    CtrlPoint* first = GetFirst();
    if (first != nullptr)
        first->ValidateFrom(flight.FirstTrackFix(), *this, flight, mode, true, nullptr);
}

bool Task::Validate(Flight& flight, const ValidateOptions& options)
{
    TrackPoint* const from = options.from;
    const Flight::RaceOutput* const output = options.output;
    const Mode mode = options.mode;
    // The fix times the verification writes are in this task's local time.
    const TaskGridScope scope(m_Grid);
    const LocalTimeScope localTime(m_LocalOffset);
    flight.ProjectOn(m_Grid);
    const bool fresh = from == nullptr;
    flight.KeepDistancesFor(*this);
    // A complete track checked from scratch holds every fix the airspace test will meet, so
    // the airspaces away from all of them are dropped once; a live track grows meanwhile.
    const bool nearFlightOnly = fresh && mode == kComplete && m_Airspace != nullptr && !m_Airspace->IsEmpty();
    GridRect flightBounds;
    if (fresh) {
        Trace("Initialise Validation\r\n");
        flightBounds = ResetFlightResults(flight, mode == kComplete && !flight.m_Manual, nearFlightOnly);
        ResetValidation();
    }
    CtrlPoint* first = GetFirst();
    CtrlPoint* last = GetLast();
    if (first == nullptr)
        return false;
    std::optional<AirspaceCheck::Restriction> nearFlight;
    if (m_Airspace != nullptr)
        nearFlight.emplace(m_AirspaceCheck, *m_Airspace, flightBounds);

    if (flight.m_Manual) {
        flight.m_BestPositionMode = false;
        int i = 0;
        for (CtrlPoint* p = first; p != nullptr; p = p->GetNext(), ++i) {
            if (i > flight.m_ManualReached) {
                if (flight.m_FinishFix != nullptr)
                    flight.UpdateRace(*this, *flight.m_FinishFix, *p, true, nullptr);
                break;
            }
            p->m_Check.m_Achieved = true;
        }
        if ((m_Type == kRace || m_Type == kElapsed) && last->m_Check.m_Achieved) {
            flight.m_Started = flight.m_ReachedES = flight.m_ReachedGoal = true;
            flight.m_LeadOut = 0.0;
            CtrlPoint* start = GetStartPoint();
            CtrlPoint& s = start != nullptr ? *start : *first;
            s.m_Check.m_LaterTime = ManualTime(m_WindowOpen, flight.m_ManualSSTime, m_LocalOffset);
            s.m_Check.m_LaterRecorded = true;
            // A task without an ES point ends the speed section at goal.
            CtrlPoint* es = GetESPoint();
            CtrlPoint& e = es != nullptr ? *es : *last;
            e.m_Check.m_EarlierTime = ManualTime(m_WindowOpen, flight.m_ManualESTime, m_LocalOffset);
            e.m_Check.m_EarlierRecorded = true;
        }
    } else {
        TrackPoint* f = from;
        if (fresh) {
            f = flight.FirstTrackFix();
            flight.m_MaxGap = 0;
            flight.m_LeadOut = -1.0;
        }
        for (CtrlPoint* p = first; p != nullptr; p = p->GetNext()) {
            Trace("Validating %s: %s\r\n", p->m_Name, p->m_Check.m_Achieved ? "valid" : "invalid");
            if (!p->m_Check.m_Achieved)
                f = f != nullptr ? p->ValidateFrom(f, *this, flight, mode, fresh, nullptr) : nullptr;
        }
        if (IsDistanceTask() && f != nullptr)
            last->OpenDistanceFrom(f, *this, flight);
        if (CtrlPoint* start = GetStartPoint())
            start->SettleStart();
    }

    if (flight.m_ReachedGoal) {
        CtrlPoint* beforeGoal = last->GetPrev();
        const bool cone = beforeGoal != nullptr && beforeGoal->m_Kind == 8;
        flight.SetEndAltitudes(last, options.goalAltitude, cone);
        if (cone && !flight.m_Manual) {
            // The cone again on the altitudes raised to end at the goal altitude; the pilot
            // stays in goal whatever it finds.
            const Flight::RaisedAltitudes raised(flight);
            const bool started = flight.m_Started, es = flight.m_ReachedES;
            beforeGoal->ValidateFrom(beforeGoal->m_Check.m_StartFix, *this, flight, mode, fresh, output);
            beforeGoal->m_Check.m_Achieved = true;
            flight.m_Started = started, flight.m_ReachedES = es;
        }
    }
    if (flight.m_ReachedES)
        flight.m_BestESRemain = 0.0;
    if (flight.m_ReachedGoal)
        flight.m_BestGoalRemain = 0.0;

    const COleDateTimeSpan offset = m_LocalOffset;
    std::string times;
    if (flight.m_LeadOut >= 0.0)
        flight.m_SSTime = GetSSTime() + offset;
    if (flight.m_ReachedES) {
        const CtrlPoint* es = GetESPoint();
        flight.m_ESTime = (es != nullptr ? es->m_Check.m_EarlierTime : last->m_Check.m_EarlierTime) + offset;
        times = text::Format(",   SS: %s, ES: %s,   Time: %s", flight.m_SSTime.Format(kTimeOfDayFormat),
                             flight.m_ESTime.Format(kTimeOfDayFormat),
                             (flight.m_ESTime - flight.m_SSTime).Format(kTimeOfDayFormat));
    }
    WriteResult(*this, flight, times);
    return flight.m_ReachedGoal;
}
