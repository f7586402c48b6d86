#pragma once
// The clock that workers, drivers and time-outs use. The program runs on the system clock;
// tests install a TestClock so that long waits cost nothing.
#include <condition_variable>
#include <functional>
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
    // Waits on cv (lock held on entry and on return) up to seconds of this clock or until done
    // holds; true when done. The base sleeps the whole time without looking at cv, which suits
    // clocks whose Sleep does not block.
    virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double seconds,
                         const std::function<bool()>& done);

    static Clock& Fallback();
};

using ClockService = Service<Clock>;
inline Clock& CurrentClock()
{
    return ClockService::Get();
}
// The current time in seconds since 1970 (UTC) from the installed clock.
inline double GetTimeNow()
{
    return CurrentClock().Now();
}

class SystemClock : public Clock {
public:
    double Now() override;
    double Steady() override;
    void Sleep(double seconds) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double seconds,
                 const std::function<bool()>& done) override;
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
