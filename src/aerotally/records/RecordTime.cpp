/*
 * Turns the installed clock's time into local time: 12:00:00.7 UTC at two hours east gives
 * 14:00:00.
 */
#include "aerotally/records/RecordTime.h"

#include <cmath>
#include <ctime>

#include "platform/Clock.h"

COleDateTime LocalClockNow()
{
    const auto now = static_cast<std::time_t>(std::floor(CurrentClock().Now()));
    std::tm local{};
    localtime_r(&now, &local);
    return COleDateTime::FromUnixTime(static_cast<double>(now) + static_cast<double>(local.tm_gmtoff));
}
