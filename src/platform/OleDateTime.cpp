/*
 * Converts between calendar dates and times and a double that counts days, and formats and parses
 * them as text. Arithmetic runs on a linear day count, while a stored date before day zero keeps
 * its time of day as a positive fraction, so values pass through Linear() and FromLinear() on the
 * way in and out. Setting fields goes through DaysFromCivil; reading them goes through Split,
 * which rounds to whole seconds and calls CivilFromDays. Spans have no such folding and are plain
 * signed day counts.
 */
#include "platform/OleDateTime.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/Text.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end of a year and shifts no later
    // month. January and February belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; 153 days per five months reproduces the 31/30
    // pattern. For 1970-01-01 the month is 10, doy is 306, doe is 135080 and era is 4, and the
    // return line gives 584388 + 135080 - 719468 = 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same 400-year eras of 146097 days and years starting in
// March.
void CivilFromDays(long long z, int& year, int& month, int& day)
{
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to make the era round
    // down and keep doe within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 cannot run into the next year
    // on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (month <= 2));
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Needs m in 1 to 12, since it indexes the table directly.
int DaysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

// ---- COleDateTimeSpan --------------------------------------------------------------------

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds)
{
    SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds)
{
    // The parts are not range-checked and may differ in sign: 1 day and 36 hours give 2.5, -1 day
    // and 6 hours give -0.75.
    m_span = days + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay;
    m_status = valid;
}

// All the component getters start from this one rounded total, so they agree with each other:
// 2:59:59.9 reads as 3:00:00 and never shows 60 seconds.
long long COleDateTimeSpan::RoundedSeconds() const
{
    return std::llround(m_span * kSecondsPerDay);
}

long COleDateTimeSpan::GetDays() const
{
    return static_cast<long>(RoundedSeconds() / 86400);
}
int COleDateTimeSpan::GetHours() const
{
    // The remainder keeps the sign of the total: -1.5 days is -129600 seconds, hence -1 day and
    // -12 hours.
    return static_cast<int>(RoundedSeconds() / 3600 % 24);
}
int COleDateTimeSpan::GetMinutes() const
{
    return static_cast<int>(RoundedSeconds() / 60 % 60);
}
int COleDateTimeSpan::GetSeconds() const
{
    return static_cast<int>(RoundedSeconds() % 60);
}

std::string COleDateTimeSpan::Format(std::string_view format) const
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign that ends the format has no code after it and is copied as it stands.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        switch (format[++i]) {
        case 'D': out += std::to_string(GetDays()); break;
        // Whole days are left out of the hours, so a span of 30 hours prints 06 here and needs %D
        // to show its day.
        case 'H': out += fmt::format("{:02}", GetHours()); break;
        case 'M': out += fmt::format("{:02}", GetMinutes()); break;
        case 'S': out += fmt::format("{:02}", GetSeconds()); break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += format[i];
            break;
        }
    }
    return out;
}

// ---- COleDateTime ------------------------------------------------------------------------

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

bool COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    // The month is tested before DaysInMonth is called, because the short-circuit keeps a bad
    // month from indexing its table.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        m_dt = 0.0;
        m_status = invalid;
        return false;
    }
    // The whole object is assigned below, status included, so a value that was invalid becomes
    // valid again.
    const double days = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDays;
    *this = FromLinear(days + (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay);
    return true;
}

// Takes a linear day count and returns the stored form; Linear() undoes it.
COleDateTime COleDateTime::FromLinear(double linear)
{
    if (linear >= 0.0)
        return COleDateTime(linear);
    // Negative OLE dates count whole days back, with the time of that day as a positive fraction.
    const double day = std::floor(linear);
    // For linear -1.25 the floor is -2 and the time is 0.75, stored as -2.75: 18:00 on 1899-12-28.
    return COleDateTime(day - (linear - day));
}

COleDateTime COleDateTime::FromUnixTime(double seconds)
{
    return FromLinear(seconds / kSecondsPerDay + kUnixEpochDays);
}

COleDateTime COleDateTime::GetCurrentUtcTime()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FromUnixTime(std::chrono::duration<double>(now).count());
}

COleDateTime COleDateTime::GetCurrentTime()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Sub-second part lost in the time_t, added back below.
    const double fraction = std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
    // The UTC offset is added to the seconds so that the fields read as local wall time. The
    // result no longer marks a UTC instant, and ToUnixTime would return it shifted by that offset.
    return FromUnixTime(static_cast<double>(t) + static_cast<double>(local.tm_gmtoff) + fraction);
}

double COleDateTime::ToUnixTime() const
{
    return (Linear() - kUnixEpochDays) * kSecondsPerDay;
}

COleDateTime::Parts COleDateTime::Split() const
{
    // Rounding comes before the split so that a carry reaches every field: 23:59:59.7 becomes
    // 00:00:00 of the next day.
    const long long total = std::llround(Linear() * kSecondsPerDay);
    long long dayNumber = total / 86400;
    long long secs = total % 86400;
    // Before day zero the remainder is negative. Linear -1.25 is -108000 seconds, giving day -1
    // and -21600, which is corrected to day -2 and 64800, or 18:00.
    if (secs < 0) {
        secs += 86400;
        --dayNumber;
    }
    Parts p{};
    const long long unixDays = dayNumber - static_cast<long long>(kUnixEpochDays);
    CivilFromDays(unixDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    // Adding 7 lifts a negative remainder. Day 0 gives (0 + 7 + 4) % 7 + 1 = 5, Thursday when
    // Sunday is 1.
    p.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7) + 1;  // 1970-01-01 was a Thursday
    p.dayOfYear = static_cast<int>(unixDays - DaysFromCivil(p.year, 1, 1)) + 1;
    return p;
}

int COleDateTime::GetYear() const
{
    return Split().year;
}
int COleDateTime::GetMonth() const
{
    return Split().month;
}
int COleDateTime::GetDay() const
{
    return Split().day;
}
int COleDateTime::GetHour() const
{
    return Split().hour;
}
int COleDateTime::GetMinute() const
{
    return Split().minute;
}
int COleDateTime::GetSecond() const
{
    return Split().second;
}
int COleDateTime::GetDayOfWeek() const
{
    return Split().dayOfWeek;
}
int COleDateTime::GetDayOfYear() const
{
    return Split().dayOfYear;
}

std::string COleDateTime::Format(std::string_view format) const
{
    static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    const Parts p = Split();
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        bool noPad = false;  // "%#d" drops the leading zero
        // The '#' counts as a flag only if a code follows it, and only the codes printed through
        // two() heed it.
        if (format[i + 1] == '#' && i + 2 < format.size()) {
            noPad = true;
            ++i;
        }
        const char code = format[++i];
        auto two = [&](int v) { out += noPad ? std::to_string(v) : fmt::format("{:02}", v); };
        switch (code) {
        case 'Y': out += fmt::format("{:04}", p.year); break;
        case 'y': two(p.year % 100); break;
        case 'm': two(p.month); break;
        case 'd': two(p.day); break;
        case 'H': two(p.hour); break;
        // Hours 0 and 12 both show as 12, and 15 shows as 03.
        case 'I': two(p.hour % 12 == 0 ? 12 : p.hour % 12); break;
        case 'M': two(p.minute); break;
        case 'S': two(p.second); break;
        case 'p': out += p.hour < 12 ? "AM" : "PM"; break;
        case 'j': out += fmt::format("{:03}", p.dayOfYear); break;
        case 'b': out += std::string(kMonths[p.month - 1]).substr(0, 3); break;
        case 'B': out += kMonths[p.month - 1]; break;
        case 'a': out += std::string(kDays[p.dayOfWeek - 1]).substr(0, 3); break;
        case 'A': out += kDays[p.dayOfWeek - 1]; break;
        case '%': out += '%'; break;
        default:
            out += '%';
            out += code;
            break;
        }
    }
    return out;
}

// Gathers the runs of digits as numbers and everything else as separators, then lets the position
// of the first separator decide the order of the fields. Fields left out stay 0.
bool COleDateTime::ParseDateTime(std::string_view input)
{
    const std::string_view s = text::Trim(input);
    int v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    std::string number;
    std::string separators;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            number += c;
            continue;
        }
        if (!number.empty()) {
            // A seventh number fits no accepted form.
            if (count == 6)
                return false;
            v[count++] = std::atoi(number.c_str());
            number.clear();
        }
        separators += c;
    }
    if (!number.empty() && count < 6)
        v[count++] = std::atoi(number.c_str());
    else if (!number.empty())
        return false;

    // The length tests come first because they guard the indexing. "5/3/2024" has a slash at index
    // 1 and is read as 5 March; "05/03/24" matches too, but SetDateTime refuses year 24.
    const bool isoDate = s.size() >= 10 && s[4] == '-';
    const bool dmyDate = s.size() >= 8 && (s[2] == '/' || s[1] == '/');
    if (isoDate && count >= 3)
        return SetDateTime(v[0], v[1], v[2], v[3], v[4], v[5]);
    if (dmyDate && count >= 3)
        return SetDateTime(v[2], v[1], v[0], v[3], v[4], v[5]);
    // A bare time lands on day zero, so "06:00" is stored as 0.25.
    if (!isoDate && !dmyDate && (count == 2 || count == 3) && separators.find(':') != std::string::npos)
        return SetTime(v[0], v[1], v[2]);
    m_status = invalid;
    return false;
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const
{
    // Added on the linear scale, so crossing day zero works: stored -1.75 is linear -0.25, and
    // half a day more gives 0.25.
    return FromLinear(Linear() + span.GetTotalDays());
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const
{
    return FromLinear(Linear() - span.GetTotalDays());
}
