#pragma once
// The gate every received fix passes before it enters a driver's track: a time window and
// thinning filter, a plausibility test against the previous fix, the counting of rejected fixes
// (drivers abort on a long run of them), and the repair of impossible altitudes.
#include "platform/OleDateTime.h"

// A fix as a driver offers it: radians, whole metres, UTC with the fraction of its second.
struct IntakeFix {
    double latitude = 0.0;
    double longitude = 0.0;
    int baroAltitude = 0;
    int gpsAltitude = 0;
    COleDateTime time;
    int nanoseconds = 0;
    bool breakMark = false;  // starts a new run of the track

    // Seconds from this fix to a later one, with the fractions.
    double SecondsTo(const IntakeFix& later) const;
};

class TrackIntake {
public:
    // A run of more rejected fixes than this makes a driver give up on the track.
    static constexpr int kMaxRejectRun = 10;

    // The gate: true when the caller adds the fix. last is the track's last fix, null for an
    // empty track. Fixes dropped by the filter are not counted as rejects.
    bool Accept(const IntakeFix& fix, const IntakeFix* last);
    // Outside the window (from the window start to the filter end), or closer than the minimum
    // interval to the last fix; only while the filter is on.
    bool IsFiltered(const IntakeFix& fix, const IntakeFix* last) const;
    // Moves forward in time, and jump, speed and climb stay within the limits set (0: none).
    bool IsPlausible(const IntakeFix& fix, const IntakeFix* last) const;
    // Counts a failed test; returns passed.
    bool CountRejects(bool passed);
    // While the filter is on: an altitude above 9000 m, or exactly 0 after one more than 10 m
    // from 0, takes the last fix's value.
    void RepairAltitudes(IntakeFix& fix, const IntakeFix* last) const;
    // The flat jump in metres: degrees of latitude and longitude alike, 111111 m each.
    static double FlatJump(const IntakeFix& from, const IntakeFix& to);
    bool TooManyRejects() const { return m_LongestRun > kMaxRejectRun; }
    void ResetCounts();

    bool m_FilterOn = false;
    int m_MinInterval = 0;  // seconds; 0 keeps every fix
    COleDateTime m_WindowStart{0.0};
    COleDateTime m_FilterEnd{0.0};
    int m_RejectTotal = 0;
    int m_RejectRun = -1;  // negative until a fix has passed
    int m_LongestRun = 0;
    // Limits start at 0 (none) until the task sets them.
    double m_MaxJump = 0.0;   // metres
    double m_MaxSpeed = 0.0;  // m/s
    double m_MaxClimb = 0.0;  // m/s
};
