#pragma once
// The time-ordered fixes of one recording: the base of Flight.
#include <memory>

#include "geodesy/LocalGrid.h"
#include "verify/PointList.h"
#include "verify/TrackPoint.h"

class Trackpts : public PointList {
public:
    Trackpts() = default;
    // Adopts a detached chain of fixes.
    explicit Trackpts(ItemRun run) : PointList(std::move(run)) {}

    TrackPoint* GetHead() const { return static_cast<TrackPoint*>(PointList::GetHead()); }
    TrackPoint* GetTail() const { return static_cast<TrackPoint*>(PointList::GetTail()); }

    // Files the fix by its time. A fix at the very time of an existing one is dropped and
    // marks that one as an event (a waypoint the pilot stored during the flight).
    void InsertByTime(std::unique_ptr<TrackPoint> fix);
    // Appends copies of the other track's fixes that lie at least minimumGap seconds after
    // the fix copied before (the other's first fix is the first reference).
    void AddTrack(const Trackpts& other, double minimumGap);

    // From the start fix (the tail when null) back to the last fix not later than the time;
    // null when every fix is later.
    TrackPoint* FindAtOrBefore(const COleDateTime& time, TrackPoint* start = nullptr) const;
    // The first fix later than the time: the head when every fix is later, null when none is.
    TrackPoint* FindFixAt(const COleDateTime& time, TrackPoint* start = nullptr) const;
    // A new fix at the time: a copy of the fix there (or of the tail when the time is later),
    // else interpolated towards the next fix; null when every fix is later.
    std::unique_ptr<TrackPoint> InterpolateAt(const COleDateTime& time, TrackPoint* start = nullptr) const;

    // Gives the fixes their places on the grid. Fixes get them on the grid current where they
    // were made, which for a track read before its task was known is another one; fixes already
    // on this grid are left as they are.
    void ProjectOn(const std::shared_ptr<const LocalGrid>& grid);

private:
    // The end fixes with a grid place lie where this thread's grid puts them.
    bool OnCurrentGrid() const;
};
