#include "gps/FlyGali.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// Degrees, whole minutes and thousandths of a minute of an absolute angle in degrees.
struct MinuteParts {
    long degrees, minutes, thousandths;
};

MinuteParts Split(double degrees)
{
    // Truncated, with a margin for values such as 7.25 that binary fractions miss by a hair.
    const auto total = static_cast<long long>(std::floor(std::abs(degrees) * 60000.0 + 1e-6));
    return {static_cast<long>(total / 60000), static_cast<long>(total / 1000 % 60), static_cast<long>(total % 1000)};
}

} // namespace

std::string FlyGali::GetConnectedText(std::string& statusText)
{
    statusText = text::Format("Connected to %s %s (%s)", m_Make, m_Model, m_PortName);
    return {};
}

std::string FlyGali::GetPortName(const std::string& name) const
{
    return m_PortName.empty() ? name : m_PortName;
}

std::string FlyGali::PositionText(double latitude, double longitude)
{
    const double lat = latitude * 180.0 / std::numbers::pi;
    const double lon = longitude * 180.0 / std::numbers::pi;
    const MinuteParts y = Split(lat);
    const MinuteParts x = Split(lon);
    return text::Format("%02d%02d.%03d,%c,%03d%02d.%03d,%c", y.degrees, y.minutes, y.thousandths, lat < 0 ? 'S' : 'N',
                        x.degrees, x.minutes, x.thousandths, lon < 0 ? 'W' : 'E');
}

void FlyGali::UploadWaypoints(ProgressBar* progress, const std::string& /*baseName*/)
{
    SetProgressTarget(progress, 0, static_cast<int>(m_Waypoints.size()) - 1);
    int index = 0;
    for (const GpsWaypoint& waypoint : m_Waypoints) {
        const std::string name = text::ToCp1252(waypoint.name);
        if (name.size() > 3)
            throw FileException("Waypoint ID greater than 3 chars", 0);
        WriteWaypoint(name, PositionText(waypoint.latitude, waypoint.longitude), waypoint.altitude);
        ShowProgress(progress, index++);
    }
}

void FlyGali::WriteWaypoint(const std::string& name, const std::string& position, int altitude)
{
    m_Stream.WriteNmea(text::Format("$PBRWPR,%s,,%-17s,%04d", position, name, altitude), "NMEA Wpt Write");
    CurrentClock().Sleep(0.2);
}

long FlyGali::ReadNumber(std::string_view terminator, std::string_view what)
{
    const std::optional<long> value = m_Stream.GetNumberUntil(terminator, what);
    if (!value)
        throw FileException(std::string(what) + " not a number", 0);
    return *value;
}

void FlyGali::ReadTrackList()
{
    CurrentClock().Sleep(0.5);
    ClearTrackList();
    long total = 99999;
    int accepted = 0;
    for (long read = 0; read < total; ++read) {
        std::string sentence;
        if (!m_Stream.GetUntil(sentence, ",", "NMEA ID read", true))
            throw FileException("No tracks found", 0);
        total = ReadNumber(",", "Total tracks read");
        const long track = ReadNumber(",", "Track no read");
        const long day = ReadNumber(".", "Day read");
        const long month = ReadNumber(".", "Month read");
        const long year = ReadNumber(",", "Year read") + 2000;
        const long hour = ReadNumber(":", "Start hour read");
        const long minute = ReadNumber(":", "Start min read");
        const long second = ReadNumber(",", "Start sec read");
        const long durHours = ReadNumber(":", "Dur hour read");
        const long durMinutes = ReadNumber(":", "Dur min read");
        const long durSeconds = ReadNumber("*", "Dur sec read");
        std::string checksum;
        m_Stream.GetUntil(checksum, "\r\n", "Checksum read");
        AppendNote(text::Format("%s %s #%d Got flight: %02d/%02d/%02d %02d:%02d:%02d dur: %02d:%02d:%02d\r\n", m_Make,
                                m_Model, m_SerialNo, day, month, year, hour, minute, second, durHours, durMinutes,
                                durSeconds));
        const auto narrow = [](long value) { return static_cast<int>(std::clamp<long>(value, -1, 1000000)); };
        if (AddTrackListEntry(narrow(day), narrow(month), narrow(year), narrow(hour), narrow(minute), narrow(second),
                              narrow(durHours), narrow(durMinutes), narrow(durSeconds), "", "", narrow(track),
                              accepted))
            ++accepted;
    }
    SelectTrack(GetSelectedTrack());
}
