/*
 * Tells time and waits, either on the system's clocks or on two counters that a mutex guards. The
 * base wait drops the caller's lock, sleeps the full time and asks done again; the system clock's
 * wait can be woken through cv.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

Clock& Clock::Fallback()
{
    static SystemClock clock;
    return clock;
}

bool Clock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock, double seconds,
                    const std::function<bool()>& done)
{
    if (done())
        return true;
    // Sleeping with the lock held would keep other threads from changing what done reads.
    lock.unlock();
    Sleep(seconds);
    lock.lock();
    return done();
}

double SystemClock::Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double SystemClock::Steady()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool SystemClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double seconds,
                          const std::function<bool()>& done)
{
    // A negative time counts as 0, so done is still asked before giving up.
    return cv.wait_for(lock, std::chrono::duration<double>(std::max(seconds, 0.0)), done);
}

double TestClock::Now()
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

double TestClock::Steady()
{
    std::lock_guard lock(m_mutex);
    return m_steady;
}

void TestClock::Advance(double seconds)
{
    std::lock_guard lock(m_mutex);
    if (seconds > 0) {
        m_now += seconds;
        m_steady += seconds;
    }
}

void TestClock::Set(double now)
{
    std::lock_guard lock(m_mutex);
    // m_steady stays put, so setting the time, even backwards, leaves time-outs alone.
    m_now = now;
}
