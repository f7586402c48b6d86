#pragma once
// One fix of a recorded track: a Point (GPS altitude, UTC time in whole seconds) with the
// values instruments record beside it, the event marks of IGC records and track editing, the
// values the flight analysis and validation store on it, and the operations that look back
// along the track, interpolate and yield the values of the flight data chart.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/Heap.h"
#include "verify/AltitudeSource.h"
#include "verify/Point.h"

class Canvas;
class Plotter;
class TrueAltitude;

// The quantities of the flight data chart and of the track colouring. The chart settings
// store the values.
enum class ChartKind : int {
    kNone = 0,
    kTrackSpeed = 1,
    kGroundProgress = 2,
    kBaroAltitude = 3,
    kGpsAltitude = 4,
    kTrueAltitude = 5,
    kBaroVario = 6,
    kGpsVario = 7,
    kTrueVario = 8,
    kLogBaroVario = 9,
    kLogGpsVario = 10,
    kLogTrueVario = 11,
    kGpsMinusBaro = 12,
    kTrueMinusGps = 13,
    kTrueMinusBaro = 14,
    kLaunchDistance = 15,
    kElapsedTime = 16,
};

// How a chart row marks its values; stored with the chart settings.
enum class ChartStyle : int { kArea = 1, kBar = 2, kLine = 3 };

// One row of the flight data chart: its band (group), value kind and window (as for
// ChartValue), mark style and colour (0: by the value).
struct ChartRow {
    int group = 0;
    ChartKind kind = ChartKind::kNone;
    int window = 0;
    ChartStyle style = ChartStyle::kLine;
    std::uint32_t colour = 0;
};

// Where the data chart is drawn: logical units of the canvas, the time axis, the altitude range
// of the altitude rows and the number of bands.
struct ChartFrame {
    int left = 0, top = 0, width = 0, height = 0;
    COleDateTime reference;
    COleDateTime firstTime;
    double seconds = 1;
    double low = 0, high = 0;
    int bands = 1;

    int X(const COleDateTime& time) const;
    // The logical y of a folded band value (0 bottom .. 10000 top) in the band.
    int Y(int band, double value) const;
};

// A column's place among the data chart's columns.
struct ChartColumnPlace {
    bool afterFinish = false;  // the rows go in the after-finish colour
    bool first = false;        // the first column writes the legends
};

// A UTC date-time with the fraction of its second.
struct TimeStamp {
    COleDateTime time;
    int nanoseconds = 0;
};

// A position as live tracking receives it.
struct LiveFix {
    COleDateTime time;       // UTC
    double latitude = 0.0;   // degrees
    double longitude = 0.0;  // degrees
    int baroAltitude = 0;
    int gpsAltitude = 0;
    int groundAltitude = 0;
    int course = 0;
    int windSpeed = 0;
    int windDirection = 0;
    int event = 0;  // 1 to 3: the pilot events 3 to 1
};

// The marks a fix is made with.
struct FixMarks {
    bool breakMark = false;  // starts a new run of the track
    bool event = false;
    bool finish = false;
    bool deleted = false;
};

class TrackPoint : public Point {
public:
    // The averaging windows of the averaged values: 1, 3, 5, 10, 30 and 60 seconds.
    static constexpr int kWindows = 6;

    // With a queue the grid place is left to it (see GridQueue).
    TrackPoint(const Position& position, int baroAltitude, int gpsAltitude, const COleDateTime& time,
               int nanoseconds = 0, const FixMarks& marks = {}, GridQueue* grids = nullptr);
    // A fix from a point-file line; everything the line does not hold has its defaults.
    explicit TrackPoint(pointfile::LineReader& line);
    // A fix from a live position, its values brought into their ranges.
    static std::unique_ptr<TrackPoint> Create(const LiveFix& record);
    // The same place, time, altitudes, course, wind, pilot event and marks; the distances and
    // averaged values start afresh.
    std::unique_ptr<TrackPoint> Copy() const;

    // Fixes are made and freed a track at a time: their memory is recycled.
    static void* operator new(std::size_t size) { return RecycledBlocks<sizeof(TrackPoint)>::Allocate(size); }
    static void operator delete(void* block, std::size_t size)
    {
        RecycledBlocks<sizeof(TrackPoint)>::Free(block, size);
    }

    bool IsTrackPoint() const override { return true; }
    char GetTypeChar() const override { return pointfile::kFix; }

    // --- Navigation ------------------------------------------------------------------------
    TrackPoint* GetNext() const { return static_cast<TrackPoint*>(Point::GetNext()); }
    TrackPoint* GetPrev() const { return static_cast<TrackPoint*>(Point::GetPrev()); }
    // Starts bringing the fix after the next one into the cache. A track's fixes lie scattered
    // over more memory than the cache holds, and a walk reaches each one only through the link
    // before it; a walk that works a while on every fix finds its next ones waiting instead.
    void PrefetchAfterNext() const
    {
        if (const TrackPoint* next = GetNext())
            __builtin_prefetch(next->GetNext());
    }
    // The nearest following (preceding) fix that is not ignored.
    TrackPoint* GetUsableNext() const;
    TrackPoint* GetUsablePrev() const;
    // Deleted or source fixes are ignored by verification.
    bool IsIgnored() const { return m_Deleted || m_Source; }
    bool IsFinish() const { return m_Event && m_Finish; }
    bool FollowsFinish() const { return GetPrev() != nullptr && GetPrev()->IsFinish(); }

    // --- Altitudes -------------------------------------------------------------------------
    int GetGPSAltitude() const { return m_Alt; }
    void SetGPSAltitude(int altitude) { m_Alt = altitude; }
    // 0 for a source out of range.
    int GetAltitude(AltitudeSource selector) const;
    // A barometric altitude that the barometric-or-GPS sources take: not 0 and below 10000 m.
    bool HasPlausibleBaro() const { return m_BaroAltitude != 0 && m_BaroAltitude < 10000; }
    int GetHeightAbove(AltitudeSource selector) const { return GetAltitude(selector) - m_GroundAltitude; }
    // The altitude at a local time on the line through the previous fix and this one.
    double GetAltitudeAt(const COleDateTime& localTime, AltitudeSource selector) const;
    // Sets m_TrueAltitude through the flight's true-altitude model; a result more than 500 m
    // from the GPS (else barometric) altitude marks the model failed and leaves 0.
    void ComputeTrueAltitude(TrueAltitude& model);

    // --- Time ------------------------------------------------------------------------------
    TimeStamp GetTimeStamp() const { return {m_Time, m_Nanoseconds}; }
    double SecondsSince(const TimeStamp& t) const;       // t - this fix
    double SecondsUntil(const TimeStamp& t) const;       // this fix - t
    double SecondsAfter(const TrackPoint& other) const;  // this fix - the other
    // SecondsAfter in nanoseconds, whole for fixes within about a hundred days: comparing it
    // with a whole number of nanoseconds is comparing the seconds, without a division.
    double NanosecondsAfter(const TrackPoint& other) const
    {
        return static_cast<double>(m_EpochMilliseconds - other.m_EpochMilliseconds) * 1e6 +
               (m_Nanoseconds - other.m_Nanoseconds);
    }
    long long GetSecondsTo(const TrackPoint& other) const;  // SecondsAfter, rounded
    long long GetSecondsFrom(const TimeStamp& t) const;     // SecondsUntil, rounded
    long long GetSecondsToTime(const TimeStamp& t) const;   // SecondsSince, rounded
    // Only for re-timed fixes; anything else is a programming error (std::logic_error).
    void SetTime(const COleDateTime& time);
    // The local time "%H:%M:%S", with tenths of a second when there is a fraction.
    std::string GetTimeText() const;

    // --- Looking back along the track (x in seconds; 0.1 takes the nearest earlier fix with
    // a distinct time) ----------------------------------------------------------------------
    // The first fix at least x seconds before this one, with the seconds to it; null if none.
    TrackPoint* FindBack(double x, double& elapsed) const;
    double GetTimeBack(double x) const;                              // -1 when none
    double GetDistanceBack(double x) const;                          // -1 when none
    double GetGroundSpeed(double x) const;                           // m/s, -1 when none
    double GetBearingBack(double x) const;                           // radians, -2 pi when none
    double GetTurnBack(double x) const;                              // radians, -2 pi when none
    int GetAltitudeChange(AltitudeSource selector, double x) const;  // -1 when none
    double GetClimbRate(AltitudeSource selector, double x) const;    // 0 when none
    // Mean and smallest ground speed of the fixes back to the first one at least x seconds
    // back; -1 when the track starts first.
    double GetAverageBack(double x) const;
    double GetMinSpeedBack(double x) const;
    // Steps forward from the earlier fix while the fix reached is more than x seconds before
    // this one and not right before it, taking each step's length off the distance.
    TrackPoint* WalkForwardFrom(TrackPoint* earlier, double x, double& distance) const;
    // Per second since the earlier fix; 0 for a fix at the same time.
    double SpeedFrom(const TrackPoint& earlier) const;
    double RateFrom(const TrackPoint& earlier, AltitudeSource selector) const;
    // The same with the seconds since the earlier fix already known.
    double SpeedFrom(const TrackPoint& earlier, double elapsed) const;
    double RateFrom(const TrackPoint& earlier, AltitudeSource selector, double elapsed) const;
    // The averaged vario of window 0 to 5 by a source of GPS and barometric altitudes (0 for
    // other sources and without averages).
    double GetVario(AltitudeSource selector, int window) const;

    // A new fix at t between this fix and the next.
    std::unique_ptr<TrackPoint> InterpolateTo(const TrackPoint& next, const TimeStamp& t) const;

    // --- Flight data chart (windows 0 raw, 1 to 6 the averaging windows) ---------------------
    // In display units: km/h, metres, m/s, seconds since the reference; 0 for kinds out of range.
    double GetChartValue(ChartKind kind, int window, const COleDateTime& reference) const;
    // The raw value; in chart mode scaled into the band 0..10000 (centred kinds at 5000).
    double ChartValue(ChartKind kind, int window, const COleDateTime& reference, double low, double high,
                      bool chartMode) const;
    static bool IsAveraged(ChartKind kind, int window);
    // The varios and the altitude differences, which swing around 0.
    static bool IsCentredKind(ChartKind kind)
    {
        return kind >= ChartKind::kBaroVario && kind <= ChartKind::kTrueMinusBaro;
    }
    // The plain vario of a log vario kind; any other kind as it is.
    static ChartKind WithoutLogScale(ChartKind kind);
    static double BandBase(ChartKind kind, double value);
    static double BandOffset(ChartKind kind, double value);
    static std::string ChartLabel(int row, std::span<const ChartKind> kinds, std::span<const int> windows);

    // --- Drawing ----------------------------------------------------------------------------
    // This fix's part of the coloured track: a segment from the usable previous fix (a cross
    // for an ignored fix), coloured by the value of kind and window between low and high.
    // Grey draws it as before the launch or after the landing; size is the width in pixels.
    void DrawSegment(Plotter& plotter, const COleDateTime& reference, double low, double high, bool grey,
                     ChartKind kind, int window, int size) const;
    // This fix's column of the data chart. previous holds each row's folded value of the column
    // before (NaN for none) and receives this column's.
    void DrawChartColumn(Canvas& canvas, const ChartFrame& frame, std::span<const ChartRow> rows,
                         std::span<double> previous, int previousX, ChartColumnPlace place) const;
    // "" for numbers out of range.
    static const char* ChartKindName(ChartKind kind);
    static const char* WindowName(int window);

    int m_GroundAltitude = 0;  // terrain below the fix, 0 when none
    int m_BaroAltitude = 0;    // 0 when none
    int m_TrueAltitude = 0;    // 0 when not computed
    int m_Course = 0;          // degrees 0..359
    int m_WindSpeed = 0;       // 0..99 as the instrument gives it
    int m_WindDirection = 0;   // degrees 0..359
    int m_Nanoseconds = 0;     // fraction of the second
    int m_PilotEvent = 0;      // 1..3, 0 for none
    bool m_Break = false;      // starts a new run of the track
    bool m_Event = false;      // carries an event; which one the marks below tell
    bool m_Source = false;
    bool m_Target = false;
    bool m_Deleted = false;
    bool m_Landing = false;
    bool m_Begin = false;
    bool m_Finish = false;
    bool m_Retimed = false;
    bool m_Anchor = false;
    bool m_Reserve = false;
    bool m_Infringement = false;

private:
    // m_Time in whole milliseconds since the date-time epoch, kept with it; near the other
    // fields the track walks read, ahead of the bulky averaged values.
    std::int64_t m_EpochMilliseconds = 0;

public:
    double m_LaunchDistance = -1.0;
    double m_ESDistance = -1.0;
    double m_GoalDistance = -1.0;
    int m_ReplayTag = 0;

    // What the landing analysis reads of the fix, over centred windows: the ground progress
    // (m/s) over 1, 3 and 30 seconds and the vario of barometric-or-GPS altitude over 5 and 30 seconds.
    struct LandingValues {
        double progress1s = 0.0;
        double progress3s = 0.0;
        double progress30s = 0.0;
        double vario5s = 0.0;
        double vario30s = 0.0;
    };
    LandingValues m_LandingValues;

    // The chart's averaged values per averaging window.
    struct Averages {
        double trackSpeed[kWindows] = {};
        double groundProgress[kWindows] = {};
        double trueVario[kWindows] = {};
        double gpsVario[kWindows] = {};
        double baroVario[kWindows] = {};
    };
    // Null until a chart asks the flight for them (Flight::PrepareAverages); the values read 0.
    std::unique_ptr<Averages> m_Averages;

private:
    TrackPoint(const LatLong& position, const TMGridRef& grid, int gpsAltitude, const COleDateTime& time);
    // The value of averaging window 1 to 6; 0 for other windows or without averages.
    double AveragedValue(double (Averages::*values)[kWindows], int window) const;
};

// Inline: validation asks for it several times for every fix.
inline int TrackPoint::GetAltitude(AltitudeSource selector) const
{
    switch (selector) {
    case AltitudeSource::kGps: return m_Alt;
    case AltitudeSource::kBarometric: return m_BaroAltitude;
    case AltitudeSource::kGpsOrBarometric: return m_Alt != 0 ? m_Alt : m_BaroAltitude;
    case AltitudeSource::kBarometricOrGps: return HasPlausibleBaro() ? m_BaroAltitude : m_Alt;
    case AltitudeSource::kTrue: return m_TrueAltitude;
    case AltitudeSource::kTrueOrGps:
    case AltitudeSource::kTrueOrBarometric:
    case AltitudeSource::kTrueOrGpsOrBarometric:
    case AltitudeSource::kTrueOrBarometricOrGps:
        // Each falls back to the source five below it.
        return m_TrueAltitude != 0 ? m_TrueAltitude
                                   : GetAltitude(static_cast<AltitudeSource>(static_cast<int>(selector) - 5));
    default: return 0;
    }
}
