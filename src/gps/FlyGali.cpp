/*
 * Supplies what the derived drivers share: waypoint upload, track-list reading and helpers for
 * numbers, names and positions. UploadWaypoints formats each position and hands it to the virtual
 * WriteWaypoint, so a driver can change the sentence without repeating the loop. ReadTrackList
 * only reads; a driver whose unit must be asked for its list sends the request first. Bad input is
 * reported by throwing FileException.
 */
#include "gps/FlyGali.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/Clock.h"
#include "platform/Text.h"

std::string FlyGali::GetConnectedText(std::string& statusText)
{
    statusText = text::Format("Connected to %s %s (%s)", m_Make, m_Model, m_PortName);
    return {};
}

std::string FlyGali::GetPortName(const std::string& name) const
{
    return m_PortName.empty() ? name : m_PortName;
}

// Works in whole thousandths of a minute: 7.25 degrees gives 435000, which splits into 7 degrees,
// 15 minutes and 0 thousandths. The sign is dropped here, so PositionText takes the hemisphere
// from the angle itself.
FlyGali::MinuteParts FlyGali::SplitMinutes(double degrees)
{
    // Truncated, with a margin for values such as 7.25 that binary fractions miss by a hair.
    const auto total = static_cast<long long>(std::floor(std::abs(degrees) * 60000.0 + 1e-6));
    return {static_cast<long>(total / 60000), static_cast<long>(total / 1000 % 60), static_cast<long>(total % 1000)};
}

// Expects UTF-8. The lead byte of a multi-byte character writes the '_' and its continuation bytes
// (0x80 to 0xBF) are skipped, so "Zoë;1" becomes "Zo__1".
std::string FlyGali::FieldText(std::string_view name)
{
    std::string field;
    field.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte < 0xC0)
            continue;  // the rest of a character already replaced
        const bool unsafe = byte >= 0x80 || byte < 0x20 || byte == 0x7F || c == ';' || c == ',' || c == '*' || c == '$';
        field.push_back(unsafe ? '_' : c);
    }
    return field;
}

int FlyGali::SerialInFamily(long serial, int millions)
{
    // Summed in 64 bits so that the range check sees the true value before the cast: serial 1234
    // with 160 millions gives 160001234.
    const long long composed = static_cast<long long>(serial) + millions * 1000000LL;
    if (serial < 0 || composed > std::numeric_limits<int>::max())
        throw FileException("Serial No read not a number", 0);
    return static_cast<int>(composed);
}

std::string FlyGali::PositionText(double latitude, double longitude)
{
    const double lat = latitude * 180.0 / std::numbers::pi;
    const double lon = longitude * 180.0 / std::numbers::pi;
    const MinuteParts y = SplitMinutes(lat);
    const MinuteParts x = SplitMinutes(lon);
    return text::Format("%02d%02d.%03d,%c,%03d%02d.%03d,%c", y.degrees, y.minutes, y.thousandths, lat < 0 ? 'S' : 'N',
                        x.degrees, x.minutes, x.thousandths, lon < 0 ? 'W' : 'E');
}

void FlyGali::UploadWaypoints(ProgressBar* progress, const std::string& /*baseName*/)
{
    SetProgressTarget(progress, 0, static_cast<int>(m_Waypoints.size()) - 1);
    int index = 0;
    for (const GpsWaypoint& waypoint : m_Waypoints) {
        // The length is checked after conversion to the single-byte code page, so an accented
        // letter counts as one character and not as its two UTF-8 bytes.
        const std::string name = text::ToCp1252(waypoint.name);
        if (name.size() > 3)
            throw FileException("Waypoint ID greater than 3 chars", 0);
        WriteWaypoint(name, PositionText(waypoint.latitude, waypoint.longitude), waypoint.altitude);
        ShowProgress(progress, index++);
    }
}

void FlyGali::WriteWaypoint(const std::string& name, const std::string& position, int altitude)
{
    // The name is padded with spaces on the right to 17 characters and the altitude with zeros to
    // at least four digits.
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

int FlyGali::ReadListNumber(std::string_view terminator, std::string_view what)
{
    // Clamped while still a long, so that the cast to int cannot change the value.
    return static_cast<int>(std::clamp<long>(ReadNumber(terminator, what), -1, 1000000));
}

std::string FlyGali::ReadField(std::string_view terminator, std::string_view what)
{
    std::string field;
    if (!m_Stream.GetUntil(field, terminator, what))
        throw FileException(std::string(what) + " failed", 0);
    return field;
}

void FlyGali::ReadTrackList()
{
    CurrentClock().Sleep(0.5);
    ClearTrackList();
    // Only a placeholder that lets the loop start: the first sentence replaces it with the
    // announced total, and each later sentence sets it again.
    int total = 99999;
    int accepted = 0;
    for (int read = 0; read < total; ++read) {
        std::string sentence;
        if (!m_Stream.GetUntil(sentence, ",", "NMEA ID read", true))
            throw FileException("No tracks found", 0);
        total = ReadListNumber(",", "Total tracks read");
        const int track = ReadListNumber(",", "Track no read");
        const int day = ReadListNumber(".", "Day read");
        const int month = ReadListNumber(".", "Month read");
        const int year = ReadListNumber(",", "Year read") + 2000;
        const int hour = ReadListNumber(":", "Start hour read");
        const int minute = ReadListNumber(":", "Start min read");
        const int second = ReadListNumber(",", "Start sec read");
        const int durHours = ReadListNumber(":", "Dur hour read");
        const int durMinutes = ReadListNumber(":", "Dur min read");
        const int durSeconds = ReadListNumber("*", "Dur sec read");
        std::string checksum;
        m_Stream.GetUntil(checksum, "\r\n", "Checksum read");
        AppendNote(text::Format("%s %s #%d Got flight: %02d/%02d/%02d %02d:%02d:%02d dur: %02d:%02d:%02d\r\n", m_Make,
                                m_Model, m_SerialNo, day, month, year, hour, minute, second, durHours, durMinutes,
                                durSeconds));
        // track is the unit's own number for the flight, while accepted counts the entries the
        // list has taken so far. A refused entry leaves accepted unchanged, but its sentence still
        // counts towards total.
        if (AddTrackListEntry(day, month, year, hour, minute, second, durHours, durMinutes, durSeconds, "", "", track,
                              accepted))
            ++accepted;
    }
    SelectTrack(GetSelectedTrack());
}
