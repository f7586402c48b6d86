#include "gps/LeapSeconds.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

struct LeapStep {
    int year, month, day;  // from 00:00 UTC of this day
    int seconds;           // GPS minus UTC
};

// Extend this table when a leap second is announced.
constexpr LeapStep kLeapSteps[] = {
    {1981, 7, 1, 1},  {1982, 7, 1, 2},  {1983, 7, 1, 3},  {1985, 7, 1, 4},  {1988, 1, 1, 5},  {1990, 1, 1, 6},
    {1991, 1, 1, 7},  {1992, 7, 1, 8},  {1993, 7, 1, 9},  {1994, 7, 1, 10}, {1996, 1, 1, 11}, {1997, 7, 1, 12},
    {1999, 1, 1, 13}, {2006, 1, 1, 14}, {2009, 1, 1, 15}, {2012, 7, 1, 16}, {2015, 7, 1, 17}, {2017, 1, 1, 18},
};

}  // namespace

int GpsLeapSeconds(const COleDateTime& date)
{
    // Drivers ask once per fix: the steps' dates are made once.
    static const auto kStarts = [] {
        std::array<COleDateTime, std::size(kLeapSteps)> starts;
        std::ranges::transform(kLeapSteps, starts.begin(), [](const LeapStep& step) {
            return COleDateTime(step.year, step.month, step.day, 0, 0, 0);
        });
        return starts;
    }();
    const auto after = std::ranges::upper_bound(kStarts, date);
    return after == kStarts.begin() ? 0 : kLeapSteps[after - kStarts.begin() - 1].seconds;
}

COleDateTimeSpan GpsToUtcSpan(const COleDateTime& date)
{
    return COleDateTimeSpan(0, 0, 0, -GpsLeapSeconds(date));
}
