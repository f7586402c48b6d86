/*
 * Keeps a chain of track fixes in time order, searches it and moves its fixes onto another grid.
 * FindFixAt and InterpolateAt both rest on FindAtOrBefore, which walks backwards, so they need
 * ascending times and a start fix no earlier than the last one at or before the time wanted.
 * ProjectOn puts the given grid in scope first, then lets OnCurrentGrid decide whether the fixes
 * need projecting at all.
 */
#include "verify/Trackpts.h"

#include <cmath>

namespace {

// Far below a fix's accuracy, far above the rounding of two projections of one place.
constexpr double kSameGridPlace = 0.01;  // metres

bool OnCurrentGrid(const TrackPoint* fix)
{
    // Null means that no fix of the track has a grid place; that counts as on the grid, so
    // ProjectOn leaves such a track alone.
    if (fix == nullptr)
        return true;
    const TMGridRef here(fix->GetPosition());
    return std::abs(here.x - fix->GetGridXD()) < kSameGridPlace && std::abs(here.y - fix->GetGridYD()) < kSameGridPlace;
}

}  // namespace

void Trackpts::InsertByTime(std::unique_ptr<TrackPoint> fix)
{
    for (TrackPoint* p = GetHead(); p != nullptr; p = p->GetNext()) {
        if (p->GetTime() == fix->GetTime()) {
            p->m_Event = true;
            return;
        }
        // Going in before the first later fix keeps the times ascending, which the backward
        // searches rely on.
        if (p->GetTime() > fix->GetTime()) {
            InsertBefore(std::move(fix), p);
            return;
        }
    }
    Append(std::move(fix));
}

void Trackpts::AddTrack(const Trackpts& other, double minimumGap)
{
    const TrackPoint* reference = other.GetHead();
    for (const TrackPoint* p = other.GetHead(); p != nullptr; p = p->GetNext()) {
        // The first fix lies 0 s from itself, so a positive gap leaves it out: of fixes at 0, 1,
        // 3, 5 and 6 s, a gap of 3 copies those at 3 and 6.
        if (p->GetSecondsFrom(reference->GetTimeStamp()) >= minimumGap) {
            Append(p->Copy());
            reference = p;
        }
    }
}

TrackPoint* Trackpts::FindAtOrBefore(const COleDateTime& time, TrackPoint* start) const
{
    TrackPoint* p = start != nullptr ? start : GetTail();
    while (p != nullptr && p->GetTime() > time)
        p = p->GetPrev();
    return p;
}

TrackPoint* Trackpts::FindFixAt(const COleDateTime& time, TrackPoint* start) const
{
    TrackPoint* found = FindAtOrBefore(time, start);
    return found != nullptr ? found->GetNext() : GetHead();
}

std::unique_ptr<TrackPoint> Trackpts::InterpolateAt(const COleDateTime& time, TrackPoint* start) const
{
    const TrackPoint* found = FindAtOrBefore(time, start);
    if (found == nullptr)
        return nullptr;
    if (found->GetNext() == nullptr || found->GetTime() == time)
        return found->Copy();
    return found->InterpolateTo(*found->GetNext(), TimeStamp{time, 0});
}

bool Trackpts::OnCurrentGrid() const
{
    const TrackPoint* first = GetHead();
    while (first != nullptr && !first->HasGrid())
        first = first->GetNext();
    const TrackPoint* last = GetTail();
    while (last != nullptr && !last->HasGrid())
        last = last->GetPrev();
    return ::OnCurrentGrid(first) && ::OnCurrentGrid(last);
}

void Trackpts::ProjectOn(const std::shared_ptr<const LocalGrid>& grid)
{
    if (grid == nullptr)
        return;
    // The scope has to be set before OnCurrentGrid, which projects the end fixes on whatever grid
    // is current.
    const GridScope scope(grid);
    if (OnCurrentGrid())
        return;
    GridQueue queue;
    for (TrackPoint* fix = GetHead(); fix != nullptr; fix = fix->GetNext())
        queue.Add(*fix);
    queue.Flush();
}
