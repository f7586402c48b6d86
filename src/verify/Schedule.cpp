/*
 * Builds a time-sorted list of slots from whole tracks and replays it through a cursor. AddFlight
 * files each fix by way of Insert, then keeps the track's chain, because the slots only point into
 * it. m_Current is the slot to show next: Rewind puts it on the head, while Seek only notes a
 * target in m_Pending, which the following Step adopts. Until one of the two has picked a slot,
 * Step and PlayNext show nothing.
 */
#include "verify/Schedule.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "verify/Plotter.h"
#include "verify/Trackpts.h"

TimeSlot::TimeSlot(TrackPoint* fix, int pilot) : m_Time(fix->GetLocalTime())
{
    m_Points.Append(std::make_unique<SchedPoint>(fix, pilot));
}

// Members are destroyed before the base list, so without the explicit RemoveAll m_Tracks would go
// before the slots that point into it.
Schedule::~Schedule()
{
    // The slots point into the tracks: they go first.
    RemoveAll();
}

void Schedule::SetPilotCount(int n)
{
    m_Markers.assign(n > 0 ? static_cast<std::size_t>(n) : 0u, nullptr);
}

void Schedule::AddFlight(Trackpts& track, int pilot, int tag)
{
    if (pilot < 0)
        throw std::out_of_range("negative pilot index");
    TimeSlot* slot = GetFirst();
    for (TrackPoint* fix = track.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        fix->m_ReplayTag = tag;
        if (slot == nullptr)
            slot = static_cast<TimeSlot*>(Append(std::make_unique<TimeSlot>(fix, pilot)));
        else
            slot = Insert(slot, fix, pilot);
    }
    ItemRun run = track.Detach();
    if (!run.IsEmpty())
        m_Tracks.push_back(std::move(run));
}

TimeSlot* Schedule::Insert(TimeSlot* from, TrackPoint* fix, int pilot)
{
    const COleDateTime t = fix->GetLocalTime();
    // The walk only goes forward from the slot of the fix before, which merges a track in one
    // pass; the slots stay sorted only if its fixes never go back in time.
    for (TimeSlot* s = from;; s = s->GetNext()) {
        if (t == s->m_Time) {
            s->m_Points.Prepend(std::make_unique<SchedPoint>(fix, pilot));
            return s;
        }
        if (t < s->m_Time)
            return static_cast<TimeSlot*>(InsertBefore(std::make_unique<TimeSlot>(fix, pilot), s));
        if (s->GetNext() == nullptr)
            return static_cast<TimeSlot*>(InsertAfter(std::make_unique<TimeSlot>(fix, pilot), s));
    }
}

void Schedule::Rewind()
{
    m_Current = GetFirst();
    m_Pending = nullptr;
    ClearMarkers();
}

void Schedule::Seek(const COleDateTime& time, Plotter* plotter)
{
    if (m_Current != nullptr && m_Current->m_Time == time)
        return;
    TimeSlot* s = m_Current != nullptr ? m_Current : GetFirst();
    if (s == nullptr)
        return;
    // With slots at 10, 20 and 30 s and a time of 25 s, a start at 30 steps back to 20, then
    // forward to 30; 35 s ends on the last slot.
    while (s->GetPrev() != nullptr && time < s->m_Time)
        s = s->GetPrev();
    while (s->GetNext() != nullptr && time > s->m_Time)
        s = s->GetNext();
    m_Pending = s;
    if (m_Current != nullptr && plotter != nullptr)
        plotter->SetStartTime(s->m_Time);
}

bool Schedule::Step()
{
    if (m_Pending != nullptr) {
        m_Current = m_Pending;
        m_Pending = nullptr;
        ClearMarkers();
    }
    if (m_Current == nullptr)
        return false;
    // After a landing the pilot's last marker stays where it was.
    for (const SchedPoint* p = m_Current->GetFirstPoint(); p != nullptr; p = p->GetNext())
        if (!p->m_Fix->FollowsFinish())
            SetMarker(p->m_Pilot, p);
    m_Current = m_Current->GetNext();
    return true;
}

long long Schedule::GetDelayToNext(long long factor) const
{
    if (m_Current == nullptr || m_Current->GetPrev() == nullptr)
        return 0;
    // Whole seconds, truncated once the day fractions' rounding is taken off.
    const double seconds = (m_Current->m_Time - m_Current->GetPrev()->m_Time).GetTotalSeconds();
    // A gap that comes out as 4.9999999 s counts as 5, while 4.9 s still gives 4; with a factor of
    // 100 the 5 s become 500.
    return factor * static_cast<long long>(std::floor(seconds + 0.0005));
}

long long Schedule::PlayNext(long long factor)
{
    if (!Step())
        return -1;
    // Step has already moved on, so the delay runs from the slot just shown to the next; the call
    // that shows the last slot already answers -1.
    return m_Current != nullptr ? GetDelayToNext(factor) : -1;
}

const TrackPoint* Schedule::GetMarker(int pilot) const
{
    if (pilot < 0 || pilot >= GetPilotCount())
        return nullptr;
    return m_Markers[static_cast<std::size_t>(pilot)] != nullptr ? m_Markers[static_cast<std::size_t>(pilot)]->m_Fix
                                                                 : nullptr;
}

void Schedule::PaintMarkers(Plotter& plotter) const
{
    if (!plotter.HasCanvas())
        return;
    const CanvasSize size = plotter.DeviceToLogical(CanvasSize{2, 2});
    for (const SchedPoint* p : m_Markers)
        if (p != nullptr)
            plotter.EllipseAt(plotter.GridToLogical(p->m_Fix->GetGridRef()), size.cx, size.cy, false);
}

void Schedule::ClearMarkers()
{
    for (const SchedPoint*& p : m_Markers)
        p = nullptr;
}

void Schedule::SetMarker(int pilot, const SchedPoint* point)
{
    // Pilots beyond the marker array show no marker.
    if (pilot >= 0 && pilot < GetPilotCount())
        m_Markers[static_cast<std::size_t>(pilot)] = point;
}
