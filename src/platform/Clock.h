#pragma once
// The clock that workers, drivers and time-outs use. The program runs on the system clock;
// tests install a TestClock so that long waits cost nothing.
#include <mutex>

#include "platform/Service.h"

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00 UTC, with the milliseconds as a fraction.
    virtual double Now() = 0;
    // Seconds on a clock that never jumps, for time-outs.
    virtual double Steady() = 0;
    virtual void Sleep(double seconds) = 0;

    static Clock& Fallback();
};

using ClockService = Service<Clock>;
inline Clock& CurrentClock() { return ClockService::Get(); }
// The current time in seconds since 1970 (UTC) from the installed clock.
inline double GetTimeNow() { return CurrentClock().Now(); }

class SystemClock : public Clock {
public:
    double Now() override;
    double Steady() override;
    void Sleep(double seconds) override;
};

// A clock that moves only when told: Sleep advances it at once.
class TestClock : public Clock {
public:
    explicit TestClock(double now = 1.7e9) : m_now(now) {}
    double Now() override;
    double Steady() override;
    void Sleep(double seconds) override { Advance(seconds); }
    void Advance(double seconds);
    void Set(double now);

private:
    std::mutex m_mutex;
    double m_now;
    double m_steady = 0.0;
};
