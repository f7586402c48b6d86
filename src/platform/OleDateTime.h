#pragma once
// Stored times and time spans: days since 1899-12-30 00:00 as a double, the value that
// competition files keep in their date columns.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    explicit COleDateTimeSpan(double days) : m_span(days) {}
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }
    DateTimeSpanStatus GetStatus() const { return m_status; }

    double GetTotalDays() const { return m_span; }
    double GetTotalHours() const { return m_span * 24.0; }
    double GetTotalMinutes() const { return m_span * 1440.0; }
    double GetTotalSeconds() const { return m_span * 86400.0; }
    // Components of the span rounded to the nearest second; negative spans give negative parts.
    long GetDays() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;
    // strftime-like: %D days, %H hours, %M minutes, %S seconds, %% a percent sign.
    std::string Format(std::string_view format) const;

    COleDateTimeSpan operator+(const COleDateTimeSpan& o) const { return COleDateTimeSpan(m_span + o.m_span); }
    COleDateTimeSpan operator-(const COleDateTimeSpan& o) const { return COleDateTimeSpan(m_span - o.m_span); }
    COleDateTimeSpan operator-() const { return COleDateTimeSpan(-m_span); }
    COleDateTimeSpan& operator+=(const COleDateTimeSpan& o)
    {
        m_span += o.m_span;
        return *this;
    }
    COleDateTimeSpan& operator-=(const COleDateTimeSpan& o)
    {
        m_span -= o.m_span;
        return *this;
    }
    auto operator<=>(const COleDateTimeSpan& o) const { return m_span <=> o.m_span; }
    bool operator==(const COleDateTimeSpan& o) const { return m_span == o.m_span; }
    explicit operator double() const { return m_span; }

private:
    long long RoundedSeconds() const;

    double m_span = 0.0;
    DateTimeSpanStatus m_status = valid;
};

// The time of day as the pages, the files and the reports write it.
inline constexpr const char* kTimeOfDayFormat = "%H:%M:%S";

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTime() = default;
    // The stored value: days since 1899-12-30 (negative values count back by day, with the
    // fraction as the time of that day, as OLE dates do).
    COleDateTime(double value) : m_dt(value) {}  // NOLINT: stored values convert implicitly
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    // From seconds since 1970-01-01 00:00 UTC, kept as UTC.
    static COleDateTime FromUnixTime(double seconds);
    // The current time: local time of this computer, or UTC.
    static COleDateTime GetCurrentTime();
    static COleDateTime GetCurrentUtcTime();

    // Returns false (and marks the value invalid) for a date or time out of range.
    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    bool SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
    bool SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    DateTimeStatus GetStatus() const { return m_status; }
    bool IsValid() const { return m_status == valid; }

    // Components, rounded to the nearest second.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday
    int GetDayOfYear() const;  // 1 = 1 January
    // All of them at once, for a caller that wants several: each getter above splits anew.
    struct Parts {
        int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
    };
    Parts Split() const;

    double GetValue() const { return m_dt; }
    operator double() const { return m_dt; }  // NOLINT: queries compare dates as numbers
    // Seconds since 1970-01-01 00:00, reading the value as UTC.
    double ToUnixTime() const;

    // strftime formats (%Y %m %d %H %M %S %y %b %B %a %A %j %p %I %%), C locale.
    std::string Format(std::string_view format) const;
    // Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS]", "DD/MM/YYYY[ HH:MM[:SS]]" and "HH:MM[:SS]".
    bool ParseDateTime(std::string_view text);

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTimeSpan operator-(const COleDateTime& other) const { return COleDateTimeSpan(Linear() - other.Linear()); }
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    bool operator==(const COleDateTime& o) const { return m_dt == o.m_dt; }
    bool operator<(const COleDateTime& o) const { return Linear() < o.Linear(); }
    bool operator>(const COleDateTime& o) const { return o < *this; }
    bool operator<=(const COleDateTime& o) const { return !(o < *this); }
    bool operator>=(const COleDateTime& o) const { return !(*this < o); }

private:
    // Negative dates count whole days back with the time as a positive fraction: the linear
    // value runs straight through zero.
    double Linear() const
    {
        if (m_dt >= 0.0)
            return m_dt;
        const double whole = std::trunc(m_dt);
        return whole - (m_dt - whole);
    }
    static COleDateTime FromLinear(double linear);

    double m_dt = 0.0;
    DateTimeStatus m_status = valid;
};
