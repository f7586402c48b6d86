/*
 * Keeps a separate local-time offset for each thread and converts between times and epoch seconds;
 * LocalNow adds the calling thread's offset to the clock.
 */
#include "verify/LocalTime.h"

#include <cmath>

#include "platform/Clock.h"

namespace {

COleDateTimeSpan& ThreadOffset()
{
    thread_local COleDateTimeSpan offset;
    return offset;
}

const COleDateTime& Epoch()
{
    static const COleDateTime epoch(1970, 1, 1, 0, 0, 0);
    return epoch;
}

}  // namespace

void SetLocalTimeOffset(const COleDateTimeSpan& offset)
{
    ThreadOffset() = offset;
}

COleDateTimeSpan GetLocalTimeOffset(bool utc)
{
    return utc ? COleDateTimeSpan() : ThreadOffset();
}

// The old offset is read before the body overwrites it, so nested scopes on one thread unwind in
// order.
LocalTimeScope::LocalTimeScope(const COleDateTimeSpan& offset) : m_previous(ThreadOffset())
{
    ThreadOffset() = offset;
}

LocalTimeScope::~LocalTimeScope()
{
    ThreadOffset() = m_previous;
}

COleDateTime LocalNow(bool utc)
{
    return COleDateTime::FromUnixTime(GetTimeNow()) + GetLocalTimeOffset(utc);
}

COleDateTime EpochSecondsToTime(double seconds)
{
    // The span counts days, so 43200 seconds become 0.5.
    return Epoch() + COleDateTimeSpan(seconds / 86400.0);
}

long long TimeToEpochSeconds(const COleDateTime& time)
{
    return std::llround((time - Epoch()).GetTotalSeconds());
}

long long LocalNowEpochSeconds(bool utc)
{
    return TimeToEpochSeconds(LocalNow(utc));
}
