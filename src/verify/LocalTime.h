#pragma once
// The event's local-time offset and conversions between times and seconds since 1970.
//
// The offset belongs to the work a thread is doing (one event's task or flight), not to the
// process: each thread sets it for its own work, best with a LocalTimeScope, so that live
// tracking of one event never shifts the times another thread shows.
#include "platform/OleDateTime.h"

// Sets the calling thread's local-time offset.
void SetLocalTimeOffset(const COleDateTimeSpan& offset);
// The calling thread's local-time offset, or a zero span when utc is set.
COleDateTimeSpan GetLocalTimeOffset(bool utc = false);

// Sets the calling thread's offset for the lifetime of the scope, then restores it.
class LocalTimeScope {
public:
    explicit LocalTimeScope(const COleDateTimeSpan& offset);
    ~LocalTimeScope();
    LocalTimeScope(const LocalTimeScope&) = delete;
    LocalTimeScope& operator=(const LocalTimeScope&) = delete;

private:
    COleDateTimeSpan m_previous;
};

// The current time of the installed clock (UTC) plus the offset; UTC itself when utc is set.
COleDateTime LocalNow(bool utc = false);
// 1970-01-01 00:00:00 plus the seconds.
COleDateTime EpochSecondsToTime(double seconds);
// Whole seconds since 1970-01-01 00:00:00, halves rounded away from zero.
long long TimeToEpochSeconds(const COleDateTime& time);
long long LocalNowEpochSeconds(bool utc = false);
