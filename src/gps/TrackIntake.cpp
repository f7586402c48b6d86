/*
 * Decides whether a received fix joins the track and keeps count of the fixes that fail. Accept
 * filters first and tests second, so a fix outside the window or too soon after the last one
 * leaves the counters alone. CountRejects can also be called on its own, and the longest run it
 * records is what TooManyRejects reads.
 */
#include "gps/TrackIntake.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "geodesy/Angles.h"

namespace {

constexpr double kMetresPerDegree = 111111.0;

// A value above 9000, or 0 after a last value more than 10 from 0, becomes the last value.
int RepairedAltitude(int altitude, int last)
{
    if (altitude > 9000 || (altitude == 0 && std::abs(last) > 10))
        return last;
    return altitude;
}

}  // namespace

double IntakeFix::SecondsTo(const IntakeFix& later) const
{
    // Day fractions miss whole seconds by a hair; the fraction of a second is in the nanoseconds.
    const double seconds = std::round((later.time - time).GetTotalSeconds() * 1e6) / 1e6;
    // The nanosecond part may be negative: from 10.9 s to 12.1 s the sum is 2 - 0.8 = 1.2.
    return seconds + (later.nanoseconds - nanoseconds) / 1e9;
}

bool TrackIntake::Accept(const IntakeFix& fix, const IntakeFix* last)
{
    if (IsFiltered(fix, last))
        return false;
    const bool passed = CountRejects(IsPlausible(fix, last));
    // With the filter off, a fix that fails the test is still counted, yet kept.
    return passed || !m_FilterOn;
}

bool TrackIntake::IsFiltered(const IntakeFix& fix, const IntakeFix* last) const
{
    if (!m_FilterOn)
        return false;
    if (fix.time < m_WindowStart || fix.time > m_FilterEnd)
        return true;
    if (last == nullptr || m_MinInterval == 0)
        return false;
    // A fix older than the last has a negative interval, so it is dropped here and not counted as
    // a reject.
    return last->SecondsTo(fix) < m_MinInterval;
}

double TrackIntake::FlatJump(const IntakeFix& from, const IntakeFix& to)
{
    const double east = to.longitude - from.longitude;
    const double north = to.latitude - from.latitude;
    return std::sqrt(east * east + north * north) * kDegreesPerRadian * kMetresPerDegree;
}

bool TrackIntake::IsPlausible(const IntakeFix& fix, const IntakeFix* last) const
{
    if (last == nullptr)
        return true;
    const double dt = last->SecondsTo(fix);
    // This also keeps a zero or negative time out of the divisions below.
    if (dt <= 0)
        return false;
    // Each measure only when a limit reads it: files read without a task set none.
    if (m_MaxJump > 0 || m_MaxSpeed > 0) {
        const double jump = FlatJump(*last, fix);
        if (m_MaxJump > 0 && jump > m_MaxJump)
            return false;
        if (m_MaxSpeed > 0 && jump / dt > m_MaxSpeed)
            return false;
    }
    if (m_MaxClimb > 0) {
        // The larger change of the two altitudes decides, up or down alike: 10 m in 2 s is 5 m/s.
        const double climb =
            std::max(std::abs(fix.baroAltitude - last->baroAltitude), std::abs(fix.gpsAltitude - last->gpsAltitude));
        if (climb / dt > m_MaxClimb)
            return false;
    }
    return true;
}

bool TrackIntake::CountRejects(bool passed)
{
    if (!passed)
        ++m_RejectTotal;
    // Until a first fix passes, the run counts down from -1, so early rejects never reach
    // m_LongestRun. A pass sets it to 0; from there eleven rejects in a row make TooManyRejects
    // true.
    if (passed)
        m_RejectRun = 0;
    else
        m_RejectRun += m_RejectRun >= 0 ? 1 : -1;
    m_LongestRun = std::max(m_LongestRun, m_RejectRun);
    return passed;
}

void TrackIntake::RepairAltitudes(IntakeFix& fix, const IntakeFix* last) const
{
    if (!m_FilterOn || last == nullptr)
        return;
    fix.baroAltitude = RepairedAltitude(fix.baroAltitude, last->baroAltitude);
    fix.gpsAltitude = RepairedAltitude(fix.gpsAltitude, last->gpsAltitude);
}

void TrackIntake::ResetCounts()
{
    m_RejectTotal = 0;
    m_RejectRun = -1;
    m_LongestRun = 0;
}
