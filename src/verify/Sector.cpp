/*
 * Supplies the fallback behaviour of a zone that has no text, enclosure or edge crossing of its
 * own, plus two helpers for track moments. IsLeftBy is built from the kind's own ContainsFix and
 * IsReachedBy.
 */
#include "verify/Sector.h"

#include "verify/TrackPoint.h"
#include "verify/ZoneMath.h"

int Sector::GetFlytecLine(Stream&, int, int, bool) const
{
    return 0;
}

bool Sector::GetFlymasterLine(Stream&) const
{
    return true;
}

void Sector::GetOpenAirText(Stream&) const {}

bool Sector::Encloses(const Sector&) const
{
    return false;
}

bool Sector::IsEnclosedBy(const Cylinder&) const
{
    return false;
}

bool Sector::IsLeftBy(const TrackPoint* fix) const
{
    const TrackPoint* previous = fix != nullptr ? fix->GetUsablePrev() : nullptr;
    if (previous == nullptr || ContainsFix(fix->GetGridRef()))
        return false;
    // The fix is outside by now: a previous fix inside settles it, and IsReachedBy is asked only
    // when both lie outside.
    return ContainsFix(previous->GetGridRef()) || IsReachedBy(fix);
}

MetricGrid Sector::GetTouchPoint(const Position&, const Position& b) const
{
    return MetricGrid(b);
}

std::optional<MetricGrid> Sector::CrossingEarlier(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                  AltitudeSource selector) const
{
    time = fix.GetTime();
    altitude = fix.GetAltitude(selector);
    return std::nullopt;
}

std::optional<MetricGrid> Sector::CrossingLater(const TrackPoint& fix, COleDateTime& time, int& altitude,
                                                AltitudeSource selector) const
{
    // The qualified call bypasses overrides, so a kind that overrides only CrossingEarlier still
    // gets no point here.
    return Sector::CrossingEarlier(fix, time, altitude, selector);
}

TrackMoment Sector::MomentOf(CrossingOf crossing, const TrackPoint& fix, AltitudeSource selector) const
{
    TrackMoment moment{fix.GetTime(), fix.GetAltitude(selector), std::nullopt};
    // A call through a member pointer is still virtual, so &Sector::CrossingEarlier runs the
    // zone's own override.
    moment.place = (this->*crossing)(fix, moment.time, moment.altitude, selector);
    return moment;
}

std::optional<MetricGrid> Sector::InterpolateCrossing(const TrackPoint&, const TrackPoint&, COleDateTime&, int&,
                                                      AltitudeSource) const
{
    return std::nullopt;
}

void Sector::AdvanceAlong(const TrackPoint& a, const TrackPoint& b, double fraction, COleDateTime& time, int& altitude,
                          AltitudeSource selector)
{
    time += COleDateTimeSpan((b.GetTime() - a.GetTime()).GetTotalDays() * fraction);
    const int change = b.GetAltitude(selector) - a.GetAltitude(selector);
    // Both values are stepped, not set, so they must come in as those at a. From 1000 to 1005 m at
    // 0.5, the 2.5 rounds to 3 and gives 1003; the way down gives 1002.
    altitude += static_cast<int>(zonemath::RoundHalfAway(change * fraction));
}
