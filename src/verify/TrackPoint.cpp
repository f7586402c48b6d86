/*
 * Computes what a recorded flight's fixes yield: time differences, speeds, climb rates,
 * interpolated fixes and chart values. Fixes are linked in time order, and the look-back methods
 * walk the previous links through FindBack or a loop of their own, measuring time with
 * SecondsAfter. Those differences rest on a millisecond count derived from the fix's date plus
 * separate nanoseconds, so the count has to change whenever the date does. Chart values come from
 * the fix itself, from a look-back, or from averages that another part of the program must have
 * stored first; until then the averages read 0. ChartValue scales a quantity, and BandBase and
 * BandOffset fold the scaled result into a chart band.
 */
#include "verify/TrackPoint.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "geodesy/Angles.h"
#include "geodesy/TrueAltitude.h"
#include "platform/Text.h"

namespace {

// Stands for "no bearing" in the look-back methods. InterpolateTo tests for it with ==, which
// works because the very same constant is returned.
constexpr double kNoBearing = -2 * std::numbers::pi;

// Brings degrees into 0..359.
int Wrap360(long long degrees)
{
    // The remainder takes the sign of the dividend, so a negative one needs a full turn added: -30
    // leaves -30 and becomes 330, while 720 becomes 0.
    const long long r = degrees % 360;
    return static_cast<int>(r < 0 ? r + 360 : r);
}

// Seconds from b to a; fix times are whole seconds, so the day fractions' rounding noise
// below a microsecond is dropped.
double SecondsBetween(const COleDateTime& a, const COleDateTime& b)
{
    // The rounding also lets GetAltitudeAt compare a span with exactly 0.
    return std::round((a - b).GetTotalSeconds() * 1e6) / 1e6;
}

// Rounds towards minus infinity, for times before the epoch.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // Division truncates towards zero, so a negative remainder means the quotient is one too high:
    // -1 by 1000 gives 0 and is corrected to -1. The divisor must be positive.
    return a / b - (a % b < 0 ? 1 : 0);
}

// std::llround of a number from 0 to 2^52, without the library call: its fraction is exact.
std::int64_t RoundHalfUp(double value)
{
    // The cast truncates, which equals the floor only from 0 upwards; callers must not pass a
    // negative value.
    const auto whole = static_cast<std::int64_t>(value);
    return whole + (value - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

// A time in whole milliseconds since the date-time epoch: one rounding per fix, so fix
// differences are exact integer arithmetic. A date holds the time of day to about a
// microsecond, so finer parts are noise (fractions of a second live in the nanoseconds).
std::int64_t EpochMilliseconds(const COleDateTime& time)
{
    // The limit of 1e7 days keeps the product below 8.64e14, well inside the range RoundHalfUp
    // accepts. The negated comparison also catches NaN, for which a plain >= test would be false.
    constexpr double kMillisecondsPerDay = 86400e3;
    const double days = (time - COleDateTime(0.0)).GetTotalDays();
    if (!(std::abs(days) < 1e7))
        return 0;  // not a date any clock gives
    // Days and their fraction scaled at once: the product errs by far less than the microsecond
    // a date holds, so it rounds as the parts scaled apart would.
    if (days >= 0.0)
        return RoundHalfUp(days * kMillisecondsPerDay);
    // Splitting off the floor leaves a fraction from 0 up, as RoundHalfUp needs. For -0.75 days
    // the whole part is -1 and the fraction 0.25, giving -86400000 + 21600000 = -64800000 ms.
    const double whole = std::floor(days);
    return static_cast<std::int64_t>(whole) * static_cast<std::int64_t>(kMillisecondsPerDay) +
           RoundHalfUp((days - whole) * kMillisecondsPerDay);
}

int Mix(int a, int b, double f)
{
    return static_cast<int>(std::lround((1 - f) * a + f * b));
}

// The logarithmic vario scale of the chart.
double LogScale(double v)
{
    // The two branches mirror each other around 0 and keep the logarithm's argument at 1 or more,
    // so falling values are as valid as rising ones. A vario of 3 gives about 4.15, and -3 gives
    // about -4.15.
    return v >= 0 ? std::log(1 + v) * 2.7183 * 1.1 : -std::log(1 - v) * 2.7183 * 1.1;
}

// In the order of the ChartKind values from 1 on; ChartKindName indexes with the value less one,
// so a new kind needs its name at the matching place.
const char* const kKindNames[] = {"Track Speed",    "Ground Progress", "Baro Altitude",   "GPS Altitude",
                                  "True Altitude",  "Baro Vario",      "GPS Vario",       "True Vario",
                                  "Log Baro Vario", "Log GPS Vario",   "Log True Vario",  "GPS-Baro x20",
                                  "True-GPS x100",  "True-Baro x20",   "Launch Distance", "Elapsed Time"};
// Indexed by the window number itself, with raw at 0, hence one entry more than kWindows.
const char* const kWindowNames[] = {"Raw", "1 s", "3 s", "5 s", "10 s", "30 s", "60 s"};

}  // namespace

TrackPoint::TrackPoint(const Position& position, int baroAltitude, int gpsAltitude, const COleDateTime& time,
                       int nanoseconds, const FixMarks& marks, GridQueue* grids)
    : Point(position, gpsAltitude, time, grids), m_BaroAltitude(baroAltitude), m_Nanoseconds(nanoseconds),
      m_Break(marks.breakMark), m_Event(marks.event), m_Deleted(marks.deleted), m_Finish(marks.finish),
      m_EpochMilliseconds(EpochMilliseconds(time))
{
}

// The base class is constructed before the members, so m_Time can already be read when the
// milliseconds are derived from it.
TrackPoint::TrackPoint(pointfile::LineReader& line) : Point(line), m_EpochMilliseconds(EpochMilliseconds(m_Time)) {}

// Takes a ready grid reference along with the position. Copy uses it and then fills in the
// remaining fields.
TrackPoint::TrackPoint(const LatLong& position, const TMGridRef& grid, int gpsAltitude, const COleDateTime& time)
    : Point(position, grid, gpsAltitude, time), m_EpochMilliseconds(EpochMilliseconds(m_Time))
{
}

std::unique_ptr<TrackPoint> TrackPoint::Create(const LiveFix& r)
{
    // Longitude comes first, as the x coordinate, and both angles are converted from degrees to
    // radians.
    const LatLong position(r.longitude / kDegreesPerRadian, r.latitude / kDegreesPerRadian);
    // A barometric altitude above 10000 is stored as 0, the value for none; 10000 itself is kept.
    auto fix =
        std::make_unique<TrackPoint>(position, r.baroAltitude > 10000 ? 0 : r.baroAltitude, r.gpsAltitude, r.time);
    // Ground heights outside 0..8848 become 0 instead of being clamped to the nearest limit,
    // whereas wind speed below is clamped: 120 becomes 99.
    fix->m_GroundAltitude = r.groundAltitude < 0 || r.groundAltitude > 8848 ? 0 : r.groundAltitude;
    fix->m_WindSpeed = std::clamp(r.windSpeed, 0, 99);
    fix->m_Course = Wrap360(r.course);
    fix->m_WindDirection = Wrap360(r.windDirection);
    // Codes 1 to 3 are the pilot events 3 to 1; anything else is none.
    fix->m_PilotEvent = r.event >= 1 && r.event <= 3 ? 4 - r.event : 0;
    return fix;
}

std::unique_ptr<TrackPoint> TrackPoint::Copy() const
{
    // The constructor is private, out of reach of std::make_unique, so the fix is created with new
    // and owned by the pointer at once. The constructor derives the milliseconds from the time, so
    // they need no line below.
    std::unique_ptr<TrackPoint> copy(new TrackPoint(m_Position, m_Grid, m_Alt, m_Time));
    // Fields are carried over one by one: a field added to the class keeps its default in copies
    // unless it gets a line here.
    copy->m_GroundAltitude = m_GroundAltitude;
    copy->m_BaroAltitude = m_BaroAltitude;
    copy->m_TrueAltitude = m_TrueAltitude;
    copy->m_Course = m_Course;
    copy->m_WindSpeed = m_WindSpeed;
    copy->m_WindDirection = m_WindDirection;
    copy->m_Nanoseconds = m_Nanoseconds;
    copy->m_PilotEvent = m_PilotEvent;
    copy->m_Break = m_Break;
    copy->m_Event = m_Event;
    copy->m_Source = m_Source;
    copy->m_Target = m_Target;
    copy->m_Deleted = m_Deleted;
    copy->m_Landing = m_Landing;
    copy->m_Begin = m_Begin;
    copy->m_Finish = m_Finish;
    copy->m_Retimed = m_Retimed;
    copy->m_Anchor = m_Anchor;
    copy->m_Reserve = m_Reserve;
    copy->m_Infringement = m_Infringement;
    return copy;
}

// The search starts at the neighbour, so this fix's own marks play no part. Null when only ignored
// fixes, or none, follow.
TrackPoint* TrackPoint::GetUsableNext() const
{
    TrackPoint* p = GetNext();
    while (p != nullptr && p->IsIgnored())
        p = p->GetNext();
    return p;
}

TrackPoint* TrackPoint::GetUsablePrev() const
{
    TrackPoint* p = GetPrev();
    while (p != nullptr && p->IsIgnored())
        p = p->GetPrev();
    return p;
}

// Without a previous fix there is no line and the result is 0, even if this fix has an altitude.
// With 100 m ten seconds earlier and 120 m here, a time six seconds before this fix gives 120 + 20
// * -6 / 10 = 108 m. Times outside the two fixes extrapolate.
double TrackPoint::GetAltitudeAt(const COleDateTime& localTime, AltitudeSource selector) const
{
    const TrackPoint* prev = GetPrev();
    if (prev == nullptr)
        return 0.0;
    const COleDateTime here = GetLocalTime();
    const double span = SecondsBetween(here, prev->GetLocalTime());
    const int altitude = GetAltitude(selector);
    // Two fixes at the same time would divide by zero, so this fix's altitude stands.
    if (span == 0.0)
        return altitude;
    return altitude +
           static_cast<double>(altitude - prev->GetAltitude(selector)) * SecondsBetween(localTime, here) / span;
}

void TrackPoint::ComputeTrueAltitude(TrueAltitude& model)
{
    // The time of day to the nearest second, as the clock fields give it.
    const std::int64_t seconds = FloorDiv(m_EpochMilliseconds + 500, 1000);
    // Floor division keeps the result in 0..86399 before the epoch too: second -1 gives -1 + 86400
    // = 86399. A time 400 ms before midnight rounds up and becomes 0, not 86400.
    const int secondsOfDay = static_cast<int>(seconds - FloorDiv(seconds, 86400) * 86400);
    // Only a fix with a GPS altitude gives the model both altitudes; without one the model merely
    // converts the barometric altitude.
    const std::optional<int> result =
        m_Alt != 0 ? model.Process(secondsOfDay, m_BaroAltitude, m_Alt) : model.Convert(m_BaroAltitude);
    // An altitude the model cannot convert leaves the true altitude not computed.
    m_TrueAltitude = result.value_or(0);
    const int reference = m_Alt != 0 ? m_Alt : m_BaroAltitude;
    // An empty result skips this check, so it does not mark the model failed. A difference of
    // exactly 500 m still passes.
    if (result && std::abs(*result - reference) > 500) {
        model.SetFailed();
        m_TrueAltitude = 0;
    }
}

double TrackPoint::SecondsSince(const TimeStamp& t) const
{
    // Whole milliseconds are subtracted as integers and scaled to nanoseconds before the fractions
    // are added. From 10:00:00 plus 0.8 s to 10:00:02 plus 0.3 s that is 2000 * 1e6 - 5e8 = 1.5e9,
    // or 1.5 s.
    return (static_cast<double>(EpochMilliseconds(t.time) - m_EpochMilliseconds) * 1e6 +
            (t.nanoseconds - m_Nanoseconds)) /
           1e9;
}

double TrackPoint::SecondsUntil(const TimeStamp& t) const
{
    return -SecondsSince(t);
}

double TrackPoint::SecondsAfter(const TrackPoint& other) const
{
    return NanosecondsAfter(other) / 1e9;
}

// Positive when the other fix is the earlier one. Halves round away from zero, so 2.5 gives 3 and
// -2.5 gives -3.
long long TrackPoint::GetSecondsTo(const TrackPoint& other) const
{
    return std::llround(SecondsAfter(other));
}

long long TrackPoint::GetSecondsFrom(const TimeStamp& t) const
{
    return std::llround(SecondsUntil(t));
}

long long TrackPoint::GetSecondsToTime(const TimeStamp& t) const
{
    return std::llround(SecondsSince(t));
}

void TrackPoint::SetTime(const COleDateTime& time)
{
    // The check comes before both assignments, so a refused call leaves the fix unchanged.
    if (!m_Retimed)
        throw std::logic_error("TrackPoint::SetTime on a fix that is not re-timed");
    m_Time = time;
    // Time differences read the milliseconds, not m_Time, so leaving them behind would keep the
    // old time in every speed and look-back. m_Nanoseconds stays as it was.
    m_EpochMilliseconds = EpochMilliseconds(time);
}

std::string TrackPoint::GetTimeText() const
{
    if (m_Nanoseconds == 0)
        return FormatLocalTime();
    // Tenths to the nearest; 0.95 s and more carry into the next second.
    COleDateTime local = GetLocalTime();
    // A fraction of 0.25 s gives 3 tenths. 0.97 s gives 10, which adds one second and leaves 0, so
    // 10:00:00 is shown as 10:00:01.0.
    long long tenths = static_cast<long long>(m_Nanoseconds / 1e8 + 0.5);
    if (tenths >= 10) {
        local += COleDateTimeSpan(0, 0, 0, static_cast<int>(tenths / 10));
        tenths %= 10;
    }
    return text::Format("%s.%d", local.Format("%H:%M:%S"), static_cast<int>(tenths));
}

// Walks back link by link and writes elapsed at every step. On a null result elapsed therefore
// holds the time to the track's first fix, or is untouched if nothing precedes this one, so
// callers must test the pointer before using it.
TrackPoint* TrackPoint::FindBack(double x, double& elapsed) const
{
    for (TrackPoint* p = GetPrev(); p != nullptr; p = p->GetPrev()) {
        elapsed = SecondsAfter(*p);
        if (elapsed >= x)
            return p;
    }
    return nullptr;
}

double TrackPoint::GetTimeBack(double x) const
{
    double elapsed = 0;
    return FindBack(x, elapsed) != nullptr ? elapsed : -1.0;
}

double TrackPoint::GetDistanceBack(double x) const
{
    double elapsed = 0;
    const TrackPoint* back = FindBack(x, elapsed);
    // One measurement between the two fixes, not the sum of the steps between them.
    return back != nullptr ? DistanceTo(back) : -1.0;
}

double TrackPoint::GetGroundSpeed(double x) const
{
    double elapsed = 0;
    const TrackPoint* back = FindBack(x, elapsed);
    // With an x of 0 the fix found may have the same time as this one; the test on elapsed
    // prevents a division by zero.
    return back != nullptr && elapsed > 0 ? DistanceTo(back) / elapsed : -1.0;
}

double TrackPoint::GetBearingBack(double x) const
{
    double elapsed = 0;
    const TrackPoint* back = FindBack(x, elapsed);
    return back != nullptr ? AzimuthFrom(back) : kNoBearing;
}

double TrackPoint::GetTurnBack(double x) const
{
    double elapsed = 0;
    const TrackPoint* back = FindBack(x, elapsed);
    // The turn needs a fix before the one found, so finding the track's first fix counts as
    // finding none.
    return back != nullptr && back->GetPrev() != nullptr ? TurnAngle(back) : kNoBearing;
}

int TrackPoint::GetAltitudeChange(AltitudeSource selector, double x) const
{
    double elapsed = 0;
    const TrackPoint* back = FindBack(x, elapsed);
    return back != nullptr ? GetAltitude(selector) - back->GetAltitude(selector) : -1;
}

double TrackPoint::GetClimbRate(AltitudeSource selector, double x) const
{
    double elapsed = 0;
    const TrackPoint* back = FindBack(x, elapsed);
    return back != nullptr && elapsed > 0 ? (GetAltitude(selector) - back->GetAltitude(selector)) / elapsed : 0.0;
}

// Averages the speeds of the earlier fixes, not weighted by time; this fix's own speed is left
// out, and the fix that reaches x is included. With fixes one second apart and an x of 3, three
// speeds are averaged.
double TrackPoint::GetAverageBack(double x) const
{
    double sum = 0;
    int count = 0;
    for (const TrackPoint* p = GetPrev(); p != nullptr; p = p->GetPrev()) {
        sum += p->GetGroundSpeed(0.1);
        ++count;
        if (SecondsAfter(*p) >= x)
            return sum / count;
    }
    return -1.0;
}

double TrackPoint::GetMinSpeedBack(double x) const
{
    double least = 999999999.9;
    for (const TrackPoint* p = GetPrev(); p != nullptr; p = p->GetPrev()) {
        const double speed = p->GetGroundSpeed(0.1);
        // A negative speed marks a fix with nothing to measure from and must not become the
        // minimum.
        if (speed >= 0 && speed < least)
            least = speed;
        if (SecondsAfter(*p) >= x)
            return least;
    }
    return -1.0;
}

// The distance is only ever reduced, so it must come in as the track length from the earlier fix
// to leave as the length from the fix returned. With fixes one second apart, a start 10 s back and
// an x of 5, five steps are taken and the fix exactly 5 s back is returned. A null start returns
// null and leaves the distance alone.
TrackPoint* TrackPoint::WalkForwardFrom(TrackPoint* earlier, double x, double& distance) const
{
    TrackPoint* p = earlier;
    while (p != nullptr && SecondsAfter(*p) > x && p->GetNext() != nullptr && p->GetNext() != this) {
        distance -= p->GetNext()->DistanceTo(p);
        p = p->GetNext();
    }
    return p;
}

double TrackPoint::SpeedFrom(const TrackPoint& earlier) const
{
    return SpeedFrom(earlier, SecondsAfter(earlier));
}

double TrackPoint::RateFrom(const TrackPoint& earlier, AltitudeSource selector) const
{
    return RateFrom(earlier, selector, SecondsAfter(earlier));
}

double TrackPoint::SpeedFrom(const TrackPoint& earlier, double elapsed) const
{
    // Only a zero time is caught here; an "earlier" fix that is in fact later gives a negative
    // speed.
    return elapsed != 0 ? DistanceTo(&earlier) / elapsed : 0.0;
}

double TrackPoint::RateFrom(const TrackPoint& earlier, AltitudeSource selector, double elapsed) const
{
    return elapsed != 0 ? (GetAltitude(selector) - earlier.GetAltitude(selector)) / elapsed : 0.0;
}

double TrackPoint::GetVario(AltitudeSource selector, int window) const
{
    // Pointers to members pick the array, and AveragedValue does the checks. The window here
    // counts from 0 without a raw entry, hence the + 1: window 2 becomes 3, the 5 second average.
    const auto gps = &Averages::gpsVario;
    const auto baro = &Averages::baroVario;
    switch (selector) {
    case AltitudeSource::kGps: return AveragedValue(gps, window + 1);
    case AltitudeSource::kBarometric: return AveragedValue(baro, window + 1);
    // The choice falls on this fix's present altitudes, by the same tests GetAltitude uses, so
    // neighbouring fixes may draw on different sources.
    case AltitudeSource::kGpsOrBarometric: return AveragedValue(m_Alt != 0 ? gps : baro, window + 1);
    case AltitudeSource::kBarometricOrGps: return AveragedValue(HasPlausibleBaro() ? baro : gps, window + 1);
    default: return 0.0;
    }
}

std::unique_ptr<TrackPoint> TrackPoint::InterpolateTo(const TrackPoint& next, const TimeStamp& t) const
{
    const double span = next.SecondsAfter(*this);
    // The share of the way to the next fix: 1 s into a 4 s gap gives 0.25, so altitudes of 100 and
    // 120 become 105. Fixes at the same time give 0, which keeps this fix's values.
    const double f = span != 0 ? SecondsSince(t) / span : 0.0;
    const LatLong position((1 - f) * m_Position.x + f * next.m_Position.x,
                           (1 - f) * m_Position.y + f * next.m_Position.y);
    auto fix = std::make_unique<TrackPoint>(position, Mix(m_BaroAltitude, next.m_BaroAltitude, f),
                                            Mix(m_Alt, next.m_Alt, f), t.time);
    fix->m_GroundAltitude = Mix(m_GroundAltitude, next.m_GroundAltitude, f);
    fix->m_WindSpeed = Mix(m_WindSpeed, next.m_WindSpeed, f);
    // A weighted mean of directions fails across north, where halfway between 350 and 10 would be
    // 180, so the next fix's direction is taken whole.
    fix->m_WindDirection = next.m_WindDirection;
    // Courses are 0..359; without a fix before the next one the course is 0.
    const double bearing = next.GetBearingBack(0.1);
    // Rounding comes before wrapping, so 359.6 degrees becomes 360 and then 0.
    fix->m_Course = bearing == kNoBearing ? 0 : Wrap360(std::llround(bearing * kDegreesPerRadian));
    return fix;
}

double TrackPoint::AveragedValue(double (Averages::*values)[kWindows], int window) const
{
    if (m_Averages == nullptr || window < 1 || window > kWindows)
        return 0.0;
    return ((*m_Averages).*values)[window - 1];
}

double TrackPoint::GetChartValue(ChartKind kind, int window, const COleDateTime& reference) const
{
    // Outside chart mode ChartValue works in tenths of the display unit: 10 m/s times 36 is 360,
    // which becomes 36 km/h here.
    return ChartValue(kind, window, reference, 0, 0, false) / 10;
}

// In chart mode the result is scaled but not yet folded, so it can lie outside 0..10000; BandBase
// and BandOffset bring it into the band.
double TrackPoint::ChartValue(ChartKind kind, int window, const COleDateTime& reference, double low, double high,
                              bool chartMode) const
{
    // Scales a value: factor in chart mode (around the centre for centred kinds), else 10.
    const auto scaled = [&](double v, double factor) {
        if (!chartMode)
            return v * 10;
        // Centred kinds have 0 at the middle of the band: a vario of 2 m/s gives 2 * 1000 + 5000 =
        // 7000.
        return IsCentredKind(kind) ? v * factor + 5000 : v * factor;
    };
    switch (kind) {
    case ChartKind::kTrackSpeed:
    case ChartKind::kGroundProgress: {
        const auto averaged = kind == ChartKind::kTrackSpeed ? &Averages::trackSpeed : &Averages::groundProgress;
        const double speed = window == 0 ? GetGroundSpeed(0.1) : AveragedValue(averaged, window);
        return speed * (chartMode ? 540 : 36);
    }
    case ChartKind::kBaroAltitude:
    case ChartKind::kGpsAltitude:
    case ChartKind::kTrueAltitude: {
        const int altitude = kind == ChartKind::kBaroAltitude  ? m_BaroAltitude
                             : kind == ChartKind::kGpsAltitude ? m_Alt
                                                               : m_TrueAltitude;
        if (!chartMode)
            return altitude * 10.0;
        // A range below 2 m counts as 1, which avoids dividing by zero on a flat track. With low
        // 500 and high 1500, an altitude of 750 lands at 2500.
        const double range = high - low < 2 ? 1 : high - low;
        return (altitude - low) * 10000 / range;
    }
    case ChartKind::kBaroVario:
    case ChartKind::kGpsVario:
    case ChartKind::kTrueVario:
    case ChartKind::kLogBaroVario:
    case ChartKind::kLogGpsVario:
    case ChartKind::kLogTrueVario: {
        // Barometric, GPS and true in turn, plain and then on the log scale.
        const int source = (static_cast<int>(kind) - static_cast<int>(ChartKind::kBaroVario)) % 3;
        static constexpr AltitudeSource kSelectors[] = {AltitudeSource::kBarometric, AltitudeSource::kGps,
                                                        AltitudeSource::kTrue};
        static constexpr double(Averages::*kVarios[])[kWindows] = {&Averages::baroVario, &Averages::gpsVario,
                                                                   &Averages::trueVario};
        double vario = window == 0 ? GetClimbRate(kSelectors[source], 0.1) : AveragedValue(kVarios[source], window);
        // Only the log kinds differ from their plain form. The logarithm is applied to the
        // averaged vario, not averaged itself.
        if (kind != WithoutLogScale(kind))
            vario = LogScale(vario);
        return scaled(vario, 1000);
    }
    case ChartKind::kGpsMinusBaro: return scaled(m_Alt - m_BaroAltitude, 20);
    case ChartKind::kTrueMinusGps: return scaled(m_TrueAltitude - m_Alt, 100);
    case ChartKind::kTrueMinusBaro: return scaled(m_TrueAltitude - m_BaroAltitude, 20);
    case ChartKind::kLaunchDistance: return scaled(m_LaunchDistance, 5);
    // The factor makes one hour since the reference fill the band: 3600 * 2.7777... = 10000.
    case ChartKind::kElapsedTime: return scaled(SecondsUntil({reference, 0}), 2.7777777777777777);
    default: return 0.0;
    }
}

bool TrackPoint::IsAveraged(ChartKind kind, int window)
{
    // The range comparison takes in the plain and log varios and depends on their enum values
    // staying consecutive.
    const bool averagedKind = kind == ChartKind::kTrackSpeed || kind == ChartKind::kGroundProgress ||
                              (kind >= ChartKind::kBaroVario && kind <= ChartKind::kLogTrueVario);
    return averagedKind && window != 0;
}

ChartKind TrackPoint::WithoutLogScale(ChartKind kind)
{
    switch (kind) {
    case ChartKind::kLogBaroVario: return ChartKind::kBaroVario;
    case ChartKind::kLogGpsVario: return ChartKind::kGpsVario;
    case ChartKind::kLogTrueVario: return ChartKind::kTrueVario;
    default: return kind;
    }
}

// Gives the level from which a scaled value is drawn in its fold. For centred kinds 7000 is drawn
// from the middle, 5000, while 12000 has passed the edge and starts from 10000, and -2000 from 0.
// For the others the base alternates between 0 and 10000 with every 10000.
double TrackPoint::BandBase(ChartKind kind, double value)
{
    if (IsCentredKind(kind)) {
        if (std::fmod(std::abs(value - 5000), 10000) < 5000)
            return 5000;
        return value > 0 ? 10000 : 0;
    }
    return std::fmod(value, 20000) < 10000 ? 0 : 10000;
}

double TrackPoint::BandOffset(ChartKind kind, double value)
{
    // The place inside the band after folding. A centred 12000 gives 7000 % 5000 + 5000 = 7000,
    // and -2000 gives 3000; for other kinds 12000 gives 2000.
    return IsCentredKind(kind) ? std::fmod(value - 5000, 5000) + 5000 : std::fmod(value, 10000);
}

const char* TrackPoint::ChartKindName(ChartKind kind)
{
    // kNone turns into -1 and so fails the range test, giving an empty name.
    const int index = static_cast<int>(kind) - 1;
    return index >= 0 && index < static_cast<int>(std::size(kKindNames)) ? kKindNames[index] : "";
}

const char* TrackPoint::WindowName(int window)
{
    return window >= 0 && window <= kWindows ? kWindowNames[window] : "";
}

std::string TrackPoint::ChartLabel(int row, std::span<const ChartKind> kinds, std::span<const int> windows)
{
    // The kinds and windows are parallel lists, so a row missing from either one has an empty
    // label.
    if (row < 0 || static_cast<size_t>(row) >= kinds.size() || static_cast<size_t>(row) >= windows.size())
        return {};
    const ChartKind kind = kinds[row];
    const int window = windows[row];
    // The window is named only where it affects the value: kLogGpsVario with window 3 reads "Log
    // GPS Vario (avg 5 s)", but an altitude row never shows one.
    const std::string average = IsAveraged(kind, window) ? text::Format(" (avg %s)", WindowName(window)) : "";
    return text::Format("%s%s", ChartKindName(kind), average);
}
