#include "platform/Clock.h"

#include <chrono>
#include <thread>

Clock& Clock::Fallback()
{
    static SystemClock clock;
    return clock;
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
    m_now = now;
}
