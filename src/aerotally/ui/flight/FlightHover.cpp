/*
 * Finds what the pointer is near on a track and puts it into text. The map side picks a fix or
 * segment middle by planar distance in the current grid, then builds the hover box from the
 * position, the altitudes that the flight has and later fixes at the same place. The chart side
 * goes by time instead: the cursor time selects a fix, and each row of a known kind adds a line
 * with its value. The functions rely on the grid and local time that the caller has set.
 */
#include "aerotally/ui/flight/FlightHover.h"

#include <array>
#include <cmath>
#include <numbers>

#include "geodesy/LatLong.h"
#include "geodesy/OSGridRef.h"
#include "geodesy/TMGridRef.h"
#include "geodesy/UTMGridRef.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "verify/Flight.h"

namespace {

// Fixes closer than this lie at one place.
constexpr double kSamePlace = 0.1;
// The step back to the previous fix of the segment values.
constexpr double kStepBack = 0.1;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

double Distance(const Position& a, const Position& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

MetricGrid Middle(const Position& a, const Position& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

double PositiveDegrees(double radians)
{
    // An angle of -π/2 becomes -90 and then 270 degrees.
    const double degrees = radians * kDegreesPerRadian;
    return degrees < 0 ? degrees + 360 : degrees;
}

// Inside the window of the national grid of Great Britain (strictly).
bool InOsWindow(const LatLong& position)
{
    const auto [lon, lat] = position.ToDegrees();
    return lon > -8.7 && lon < 1.9 && lat > 49.8 && lat < 61.0;
}

}  // namespace

HoverItem FindHoverItem(const Flight& flight, const Position& pointer, double radius, bool withSegments,
                        const HoverItem& current)
{
    // Starting from the current item with the full radius as the distance to beat means that a
    // pointer near nothing keeps the old item. The comparisons are strict, so of two candidates
    // equally near the earlier one in the track wins.
    HoverItem best = current;
    double bestDistance = radius;
    for (TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        const double d = Distance(fix->GetGridRef(), pointer);
        if (d < bestDistance) {
            best = {fix, MetricGrid(fix->GetGridRef()), false};
            bestDistance = d;
        }
        // An ignored fix can still be hit itself, as it was tested above, but no segment ends at
        // it.
        if (!withSegments || fix->IsIgnored())
            continue;
        const TrackPoint* previous = fix->GetUsablePrev();
        if (previous == nullptr)
            continue;
        const MetricGrid middle = Middle(previous->GetGridRef(), fix->GetGridRef());
        const double m = Distance(middle, pointer);
        if (m < bestDistance) {
            best = {fix, middle, true};
            bestDistance = m;
        }
    }
    return best;
}

PositionFormat PositionFormat::Read(Profile& profile)
{
    PositionFormat format;
    format.geo = profile.GetInt(kSection, "ShowGEO", 1);
    format.utm = profile.GetInt(kSection, "ShowUTM", 1) != 0;
    format.localGrid = profile.GetInt(kSection, "ShowLTM", 1) != 0;
    format.osGrid = profile.GetInt(kSection, "ShowOSG", 1) != 0;
    return format;
}

std::string FormatPosition(const Position& grid, std::string_view separator, const PositionFormat& format,
                           const TrackPoint* measureOrigin)
{
    static constexpr std::array<std::string_view, 3> kGeoTemplates = {"dmmss.ss", "dmm.mmmm", "d.dddddd"};
    const LatLong position(TMGridRef::FromGrid(grid));
    std::vector<std::string> parts;
    // Other values, 0 among them, leave the geographic part out; the check also keeps the index,
    // one less than the setting, inside the templates.
    if (format.geo >= 1 && format.geo <= 3)
        parts.push_back("GEO: " + position.FormatWith(kGeoTemplates[static_cast<std::size_t>(format.geo - 1)]));
    if (format.utm) {
        // The zone is not an argument of the conversion, so it is set for this position
        // beforehand.
        UTMGridRef::SetZoneFor(position);
        const UTMGridRef utm(position);
        parts.push_back(text::Format("UTM: %6.1f, %7.1f", utm.x, utm.GetNorthing()));
    }
    if (format.localGrid)
        parts.push_back(text::Format("TM: %6.1f, %7.1f", grid.x, grid.y));
    // The join below adds a separator as well, so with a line break as separator an empty line
    // stands before the grid reference when other parts precede it.
    if (format.osGrid && InOsWindow(position))
        parts.push_back(std::string(separator) + "OS: " + OSGridRef(position).Format());
    if (measureOrigin != nullptr) {
        const Vector toOrigin = measureOrigin->GetPosition().VectorFrom(position);
        parts.push_back(text::Format("Distance: %0.2f m%sBearing: %0.1f \u00b0", toOrigin.Distance(), separator,
                                     PositiveDegrees(toOrigin.Azimuth())));
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += parts[i];
    }
    return joined;
}

std::string SegmentText(const TrackPoint& fix)
{
    // The factor 3.6 turns metres per second into kilometres per hour: 10 m/s shows as 36.0 kph.
    return text::Format(
        "Elapsed: %0.1f secs\r\nBearing: %0.1f \u00b0\r\nGnd Distance: %0.1f m\r\nGnd Speed: %0.1f kph\r\n"
        "Baro Ht Gain: %0.1f m\r\nGPS Ht Gain: %0.1f m\r\nBaro Vario: %0.1f m/s\r\nGPS Vario: %0.1f m/s",
        fix.GetTimeBack(kStepBack), PositiveDegrees(fix.GetBearingBack(kStepBack)), fix.GetDistanceBack(kStepBack),
        fix.GetGroundSpeed(kStepBack) * 3.6,
        static_cast<double>(fix.GetAltitudeChange(AltitudeSource::kBarometric, kStepBack)),
        static_cast<double>(fix.GetAltitudeChange(AltitudeSource::kGps, kStepBack)),
        fix.GetClimbRate(AltitudeSource::kBarometric, kStepBack), fix.GetClimbRate(AltitudeSource::kGps, kStepBack));
}

std::string ComparisonText(const TrackPoint& fix)
{
    return text::Format("%s\r\nBaro Alt: %dm\r\nGPS Alt: %dm\r\nTime: %s", "This", fix.m_BaroAltitude,
                        fix.GetGPSAltitude(), fix.GetTimeText());
}

std::string FixText(const Flight& flight, const TrackPoint& fix, const PositionFormat& format, int annotate)
{
    std::string out = FormatPosition(fix.GetGridRef(), "\r\n", format);
    // Bits combine, so an annotate value of 5 asks for the true and barometric lines; each still
    // needs that altitude to be there in the flight.
    if ((annotate & 1) != 0 && flight.GetTrueAltitudes().known)
        out += text::Format("\r\nTrue Altitude: %d m", fix.m_TrueAltitude);
    if ((annotate & 2) != 0 && flight.m_HasGPS)
        out += text::Format("\r\nGPS Altitude: %d m", fix.GetGPSAltitude());
    if ((annotate & 4) != 0 && flight.m_HasBaro)
        out += text::Format("\r\nBaro Altitude: %d m", fix.m_BaroAltitude);
    if (flight.m_HasGround)
        out += text::Format("\r\nGround Level: %d m", fix.m_GroundAltitude);
    if (flight.m_HasWind)
        out +=
            text::Format("\r\nWind Speed: %d kph\r\nWind Direction: %d \u00b0", fix.m_WindSpeed, fix.m_WindDirection);
    // A distance below zero leaves the line out, while zero still shows 0.0 km.
    if (fix.m_ESDistance >= 0)
        out += text::Format("\r\nDist to ES: %0.1f km", fix.m_ESDistance / 1000);
    out += text::Format("\r\nDist to Goal: %0.1f km\r\nTime: %s", fix.m_GoalDistance / 1000, fix.GetTimeText());
    return out + CoincidentRuns(fix);
}

std::string CoincidentRuns(const TrackPoint& fix)
{
    std::string out;
    const TrackPoint* runEnd = &fix;  // the last fix of the open run
    int runLength = 1;
    // With fixes A to F where B, C, E and F lie at the place of A, the text is "-C", then a new
    // line with "E-F": D breaks the run because E's predecessor is not the last fix of the open
    // one.
    for (const TrackPoint* later = fix.GetNext(); later != nullptr; later = later->GetNext()) {
        if (Distance(later->GetGridRef(), fix.GetGridRef()) > kSamePlace)
            continue;
        if (later->GetPrev() == runEnd) {
            runEnd = later;
            ++runLength;
            continue;
        }
        // A run of one fix needs no end time: its start is already in the text, or is the fix
        // itself.
        if (runLength > 1)
            out += "-" + runEnd->GetTimeText();
        out += "\r\n          " + later->GetTimeText();
        runEnd = later;
        runLength = 1;
    }
    if (runLength > 1)
        out += "-" + runEnd->GetTimeText();
    return out;
}

const TrackPoint* FirstFixFrom(const Flight& flight, const COleDateTime& time)
{
    // The first match is the earliest one only as long as the track runs in time order.
    for (const TrackPoint* fix = flight.GetHead(); fix != nullptr; fix = fix->GetNext()) {
        if (!(fix->GetTime() < time))
            return fix;
    }
    return nullptr;
}

std::string ChartCursorText(const Flight& flight, const COleDateTime& time, std::span<const ChartRow> rows,
                            const COleDateTime& reference)
{
    // Per kind 1 to 16 its line; the log vario traces 9 to 11 show the plain varios 6 to 8.
    static constexpr std::array<std::string_view, 17> kLines = {
        "",
        "  Spd%s: %0.0f kph",
        "  Prog%s: %0.0f kph",
        "  B Alt%s: %0.0f m",
        "  G Alt%s: %0.0f m",
        "  T Alt%s: %0.0f m",
        "  B Var%s: %0.1f m/s",
        "  G Var%s: %0.1f m/s",
        "  T Var%s: %0.1f m/s",
        "",
        "",
        "",
        "  G-B%s: %0.0f m",
        "  T-G%s: %0.0f m",
        "  T-B%s: %0.0f m",
        "  Dist%s: %0.0f m",
        "  Time%s: %0.0f s",
    };
    const TrackPoint* fix = FirstFixFrom(flight, time);
    if (fix == nullptr)
        return "ERROR";
    // Done once before the rows, since their values may be averages.
    flight.PrepareAverages();
    std::string out = "Time: " + Point::ToLocalTime(time).Format("%H:%M:%S");
    for (const ChartRow& row : rows) {
        // The kind serves as the index into the templates, so rows outside the known range are
        // passed over.
        if (row.kind < ChartKind::kTrackSpeed || row.kind > ChartKind::kElapsedTime)
            continue;
        const ChartKind kind = TrackPoint::WithoutLogScale(row.kind);
        const std::string mean =
            TrackPoint::IsAveraged(kind, row.window) ? text::Format("(%s)", TrackPoint::WindowName(row.window)) : "";
        out +=
            text::Format(kLines[static_cast<std::size_t>(kind)], mean, fix->GetChartValue(kind, row.window, reference));
    }
    return out;
}
