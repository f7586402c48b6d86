#pragma once
// The replay schedule: the fixes of many pilots' tracks merged into time slots (one per
// instant), stepped through in time to move one marker per pilot. Markers are state of the
// schedule; whoever owns the canvas paints them (PaintMarkers) when it repaints, and a timer
// of the caller drives the steps (Step, PlayNext with the delay they answer), so nothing here
// sleeps on the caller's thread.
#include <vector>

#include "platform/OleDateTime.h"
#include "verify/BasicList.h"

class Plotter;
class Trackpts;
class TrackPoint;

// One scheduled fix of one pilot. The fix stays in its track's chain (its prev and next links
// are the track's), which the schedule owns.
class SchedPoint : public BasicItem {
public:
    SchedPoint(TrackPoint* fix, int pilot) : m_Fix(fix), m_Pilot(pilot) {}
    SchedPoint* GetNext() const { return static_cast<SchedPoint*>(BasicItem::GetNext()); }

    TrackPoint* m_Fix;
    int m_Pilot;
};

// The fixes of one instant (local time), the most recently added first.
class TimeSlot : public BasicItem {
public:
    TimeSlot(TrackPoint* fix, int pilot);
    TimeSlot* GetNext() const { return static_cast<TimeSlot*>(BasicItem::GetNext()); }
    TimeSlot* GetPrev() const { return static_cast<TimeSlot*>(BasicItem::GetPrev()); }
    SchedPoint* GetFirstPoint() const { return static_cast<SchedPoint*>(m_Points.GetHead()); }
    COleDateTime GetTime() const { return m_Time; }

private:
    friend class Schedule;
    COleDateTime m_Time;
    BasicList m_Points;
};

class Schedule : public BasicList {
public:
    Schedule() = default;
    ~Schedule() override;

    // Marker entries for pilots 0 .. n-1, none shown.
    void SetPilotCount(int n);
    int GetPilotCount() const { return static_cast<int>(m_Markers.size()); }
    // Files every fix of the track under the pilot (not negative) and takes the fixes over;
    // the track is left empty. The tag goes into every fix's m_ReplayTag.
    void AddFlight(Trackpts& track, int pilot, int tag);

    TimeSlot* GetFirst() const { return static_cast<TimeSlot*>(GetHead()); }
    TimeSlot* GetLast() const { return static_cast<TimeSlot*>(GetTail()); }
    TimeSlot* GetCurrent() const { return m_Current; }
    // Makes the first slot the next to show and clears the markers.
    void Rewind();

    // The first slot at or after the local time (else the last) is shown by the next Step,
    // which first clears every marker. Nothing on an empty schedule.
    void Seek(const COleDateTime& time, Plotter* plotter);
    // Moves the markers of the current slot's pilots to its fixes (a pilot past a landing
    // keeps the marker) and advances; false past the end.
    bool Step();
    // factor x the whole seconds from the slot before the current one to it; 0 at the start.
    long long GetDelayToNext(long long factor) const;
    // Play from the head: Rewind, then PlayNext until it answers -1; each call shows one slot
    // and answers the milliseconds to wait before the next (factor per second of track time).
    long long PlayNext(long long factor);

    // The fix whose marker the pilot shows, or null.
    const TrackPoint* GetMarker(int pilot) const;
    // An outline circle of 2 x 2 device units at every shown marker.
    void PaintMarkers(Plotter& plotter) const;

private:
    TimeSlot* Insert(TimeSlot* from, TrackPoint* fix, int pilot);
    void ClearMarkers();
    void SetMarker(int pilot, const SchedPoint* point);

    std::vector<ItemRun> m_Tracks;  // the scheduled fixes, one chain per added track
    std::vector<const SchedPoint*> m_Markers;
    TimeSlot* m_Current = nullptr;
    TimeSlot* m_Pending = nullptr;
};
