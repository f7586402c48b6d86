/*
 * Writes one pilot's recent track both as KML placemarks and as a compact JSON string. WriteKml
 * walks the fixes from newest to oldest and hands those far enough apart in time to WriteKmlFix,
 * which extends both outputs. The JSON holds the colour and a list of segments, each with a start
 * position and a string of two characters per step. That string stays open between calls, so only
 * the next segment or the end of WriteKml closes it.
 */
#include <cmath>

#include "file/KmlDoc.h"
#include "platform/Text.h"
#include "platform/Trace.h"
#include "verify/Flight.h"

namespace {

// JSON steps count in units of 2 m on the sphere: 6371000 / 2 per radian.
constexpr double kStepUnit = 6371000.0 / 2;
// A larger step in either direction starts a new segment.
constexpr long kMaxStep = 45;

std::string UtcClock(const TrackPoint* fix)
{
    return fix != nullptr ? fix->GetTime().Format("%H:%M:%S") : std::string("NULL");
}

// The step's character: 35..91 and 93..126, skipping the backslash; never a quote.
char StepCode(long d)
{
    return static_cast<char>(d <= 11 ? d + 80 : d + 81);
}

// The placemark's line (or point) geometry at the pilot's position.
void AddGeometry(XmlNode placemark, std::string_view kind, bool tesselate, const std::string& coordinates)
{
    XmlNode geometry = placemark.AddChild(kind);
    geometry.AddChild("altitudeMode", "absolute");
    geometry.AddChild("tesselate", tesselate ? "1" : "0");
    geometry.AddChild("extrude", "1");
    geometry.AddChild("coordinates", coordinates);
}

}  // namespace

// Leaves the string open for step codes. The prefix closes the segment before, if there is one.
void Flight::AppendJsonStart(std::string& json, std::string_view prefix, const LatLong& position)
{
    const LonLat<double> degrees = position.ToDegrees();
    json += text::Format("%s[%0.5f,%0.5f,\"", prefix, degrees.lat, degrees.lon);
}

void Flight::WriteKmlFix(const XmlNode& track, std::string& json, const TrackPoint& fix, const TrackPoint* previous)
{
    const LonLat<double> degrees = fix.GetPosition().ToDegrees();
    // Each coordinate goes in front of the earlier ones, so the KML track runs from oldest to
    // newest although the fixes arrive newest first. The JSON keeps the order of arrival.
    track.AddFirstChild("gx:coord", text::Format("%0.5f %0.5f %d", degrees.lon, degrees.lat,
                                                 fix.GetAltitude(AltitudeSource::kGpsOrBarometric)));
    if (previous == nullptr) {
        AppendJsonStart(json, "", fix.GetPosition());
        return;
    }
    const auto units = [](double radians) { return std::lround(radians * kStepUnit); };
    // Both positions are rounded before subtracting, so rounding errors do not add up along a
    // segment. A step of 100 m north is 50 units and starts a new segment; 90 m is 45 and still
    // fits.
    const long dlat = units(fix.GetPosition().Lat()) - units(previous->GetPosition().Lat());
    const long dlon = units(fix.GetPosition().Lon()) - units(previous->GetPosition().Lon());
    if (std::labs(dlat) > kMaxStep || std::labs(dlon) > kMaxStep) {
        AppendJsonStart(json, "\"],", fix.GetPosition());
        return;
    }
    json += StepCode(dlat);
    json += StepCode(dlon);
}

// Returns true only if a fix was added after another one, so a lone point gives false. When first
// is set, it should be reachable backwards from last, or the walk runs on to the start of the
// flight.
bool Flight::WriteKml(KmlDoc& doc, std::string& json, const std::string& name, std::uint32_t colour, int age,
                      const TrackPoint* first, const TrackPoint* last, const TrackPoint* position,
                      int minInterval) const
{
    if (last == nullptr && position == nullptr)
        return false;
    Trace("%s: Begin: %s, End: %s, Pos: %s\r\n", name, UtcClock(first), UtcClock(last), UtcClock(position));

    const TrackPoint& shown = position != nullptr ? *position : *last;
    const bool landed = m_LandingFix != nullptr;
    std::string coordinates;
    KmlDoc::AddPlacemarkPoint(shown.GetGridRef(), coordinates, shown.GetGPSAltitude());
    const std::string description =
        text::Format("AMSL: %d m\r\nAGL: %d m", shown.GetGPSAltitude(), shown.GetHeightAbove(AltitudeSource::kGps));

    XmlNode placemark = doc.PilotPositions().AddChild("Placemark");
    placemark.AddChild("name", name);
    placemark.AddChild("description", landed ? std::string("Landed") : description);
    json = text::Format("[%d,[", static_cast<int>(colour));

    bool written = false;
    if (first != nullptr) {
        placemark.AddTrackStyle(colour, 255, {.withIcon = true});
        XmlNode track = placemark.AddChild("gx:Track");
        track.AddChild("altitudeMode", "absolute");
        const TrackPoint* previous = nullptr;
        if (position != nullptr) {
            WriteKmlFix(track, json, *position, nullptr);
            previous = position;
        }
        for (const TrackPoint* fix = last; fix != nullptr; fix = fix == first ? nullptr : fix->GetPrev()) {
            Trace("Track Pt: %s\r\n", UtcClock(fix));
            // The interval is measured from the last fix written, not from the neighbour. With a
            // minimum of 10 and fixes 4 seconds apart, two are skipped and the third, 12 seconds
            // away, is written. The first fix can be skipped too.
            if (previous != nullptr && previous->GetSecondsTo(*fix) < minInterval)
                continue;
            Trace("- added.\r\n");
            WriteKmlFix(track, json, *fix, previous);
            written = written || previous != nullptr;
            previous = fix;
        }
        XmlNode line = doc.LinesToGround().AddChild("Placemark");
        line.AddChild("name", name);
        line.AddTrackStyle(colour, 127);
        AddGeometry(line, "LineString", false, coordinates);
    } else {
        std::string style;
        if (position != nullptr && age < 1) {
            // Brings negative courses into 0 to 359 before choosing one of 16 sectors: -10 becomes
            // 350, and 350 / 22.5 rounds down to 15.
            const int course = (position->m_Course % 360 + 360) % 360;
            style = text::Format("#bearing%d", static_cast<int>(std::floor(course / 22.5)) % 16);
        } else {
            style = landed ? "#landed" : age > 299 ? "#offline" : "#missed";
        }
        placemark.AddChild("styleUrl", style);
        placemark.AddTrackStyle(colour, 127);
        AddGeometry(placemark, "Point", landed, coordinates);
        AppendJsonStart(json, "", shown.GetPosition());
    }
    // Closes the string, the last segment, the segment list and the outer array. Both branches
    // above have opened a segment by now.
    json += "\"]]]";
    return written;
}
