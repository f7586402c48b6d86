#pragma once
// The application clock: real UTC, or a simulated time that runs from a base at a speed factor
// (set by live tracking when its service replays a day). One serves the whole program, so that
// records, workers and the window read the same time.
#include <mutex>

#include "platform/OleDateTime.h"
#include "platform/Service.h"

class AppClock {
public:
    // Current UTC from the installed clock in whole seconds, or the simulated time.
    COleDateTime GetNow() const;
    // GetNow shifted by an event's local-time offset.
    COleDateTime GetLocalNow(const COleDateTimeSpan& offset) const { return GetNow() + offset; }

    // base and start in seconds since 1970 UTC (rounded to whole seconds); factor 0 means real time.
    void SetSimClock(double base, double start, double factor);
    bool IsSimulated() const;

    // Real time until a simulation is set; right without anything installed.
    static AppClock& Fallback();

private:
    struct Setting {
        COleDateTime base;
        COleDateTime start;
        double factor = 0.0;
    };
    Setting Read() const;

    // Base, start and factor change together; readers on other threads take all three at once.
    mutable std::mutex m_mutex;
    Setting m_setting;
};

using AppClockService = Service<AppClock>;
inline AppClock& ProgramClock()
{
    return AppClockService::Get();
}

// This computer's local time now, from the installed clock, in whole seconds.
COleDateTime ComputerLocalTime();
