/*
 * Turns the installed clock's time into the program's time. GetNow gives whole-second UTC until
 * SetSimClock stores a factor other than 0, then scales the time elapsed since the start.
 */
#include "platform/AppClock.h"

#include <cmath>
#include <ctime>

#include "platform/Clock.h"

COleDateTime AppClock::GetNow() const
{
    const COleDateTime now = COleDateTime::FromUnixTime(std::floor(GetTimeNow()));
    const Setting setting = Read();
    if (setting.factor == 0.0)
        return now;
    // With base 12:00, start 09:00 and factor 10, a real time of 09:01 gives 12:10.
    return setting.base + COleDateTimeSpan((now - setting.start).GetTotalDays() * setting.factor);
}

void AppClock::SetSimClock(double base, double start, double factor)
{
    Setting setting{COleDateTime::FromUnixTime(std::round(base)), COleDateTime::FromUnixTime(std::round(start)),
                    factor};
    std::lock_guard lock(m_mutex);
    m_setting = setting;
}

bool AppClock::IsSimulated() const
{
    return Read().factor != 0.0;
}

AppClock& AppClock::Fallback()
{
    static AppClock clock;
    return clock;
}

AppClock::Setting AppClock::Read() const
{
    std::lock_guard lock(m_mutex);
    return m_setting;
}

COleDateTime ComputerLocalTime()
{
    const auto now = static_cast<std::time_t>(std::floor(GetTimeNow()));
    std::tm local{};
    localtime_r(&now, &local);
    // The offset is in seconds east of UTC and includes daylight saving.
    return COleDateTime::FromUnixTime(static_cast<double>(now) + static_cast<double>(local.tm_gmtoff));
}
