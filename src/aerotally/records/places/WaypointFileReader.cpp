/*
 * Reads three waypoint formats in the same way: a record is cut into fields, its problems are
 * gathered, and it ends up either as an entry or, if there was a problem, in the report. A bad
 * record does not stop those after it, though the CompeGPS reader gives up at the first line of a
 * kind it does not know. ApplyNameRule stands apart from the readers: it reworks a finished entry,
 * using the number of waypoints stored so far.
 */
#include "aerotally/records/places/WaypointFileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <tinyxml2.h>

#include "geodesy/LocalGrid.h"
#include "geodesy/UTMGridRef.h"
#include "platform/Text.h"

namespace {

// Beyond these an altitude is no altitude, and would not fit the column.
constexpr double kLowestAltitude = -1000.0;
constexpr double kHighestAltitude = 100000.0;
// This is U+00BA, not the degree sign U+00B0. Field removes both of its bytes as one terminator.
constexpr std::string_view kDegreeSign = "\xC2\xBA";  // "º" in UTF-8

// NaN has to be stopped here, because it would pass the range checks further on: every comparison
// with it is false.
std::optional<double> Number(std::string_view s)
{
    const auto value = text::ParseDouble(s);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Counts the bytes that do not continue a character, those whose top bits are not 10. "Zürs" has
// five bytes and gives 4.
std::size_t Utf8Length(std::string_view s)
{
    std::size_t count = 0;
    for (const char c : s)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Gathers a record's problems as one text: "Latitude is not a number. Bad latitude hemisphere."
class Problems {
public:
    void Add(std::string_view problem)
    {
        if (!m_text.empty())
            m_text += ' ';
        m_text += problem;
    }
    // Each failed check adds a text, so an empty one means that all values are there. The readers
    // rely on this when they dereference their optionals.
    bool Empty() const { return m_text.empty(); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Checks a coordinate in degrees; its radians, or nothing after a problem.
std::optional<double> Coordinate(std::optional<double> degrees, double limit, std::string_view outOfRange,
                                 Problems& problems)
{
    // The missing number has been reported by whoever tried to read it, so no second problem is
    // added.
    if (!degrees)
        return std::nullopt;
    // The limit itself is allowed: 90 passes as a latitude, 90.1 does not.
    if (std::fabs(*degrees) > limit) {
        problems.Add(outOfRange);
        return std::nullopt;
    }
    return *degrees / LatLong::kDegreesPerRadian;
}

// Rounds to whole metres, halves away from zero, so 1234.5 becomes 1235. An absent value passes
// through without a problem, since the caller decides whether that is one.
std::optional<int> Altitude(std::optional<double> metres, Problems& problems)
{
    if (!metres)
        return std::nullopt;
    if (*metres < kLowestAltitude || *metres > kHighestAltitude) {
        problems.Add("Altitude is out of range.");
        return std::nullopt;
    }
    return static_cast<int>(std::lround(*metres));
}

// Takes the text up to the terminator off the front of rest; nothing when it is not there.
std::optional<std::string_view> Field(std::string_view& rest, std::string_view terminator)
{
    // When the terminator is missing, rest stays untouched. TextFields depends on this to keep
    // what is left as its last field.
    const std::size_t end = rest.find(terminator);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end + terminator.size());
    return field;
}

// A CompeGPS waypoint line after its "W  ".
void ReadCompeGpsWaypoint(int line, std::string_view fullLine, WaypointFile& file)
{
    // The caller has checked the three leading characters, so the line is long enough for this.
    std::string_view rest = fullLine.substr(3);
    struct Part {
        const char* name;
        std::string_view terminator;
    };
    // The parts are cut off in this order, each at the next occurrence of its terminator, so a
    // name cannot contain a space. After the "W  ", "ABC A 46.5ºN 7.25ºE d t 1230 Top" gives 46.5,
    // N, 7.25, E and 1230, and "Top" remains as the description. Date and time are cut off just to
    // reach the altitude, which needs a space after it as well.
    static constexpr Part kParts[] = {{"name", " "},
                                      {"reserved field", " "},
                                      {"latitude", kDegreeSign},
                                      {"latitude hemisphere", " "},
                                      {"longitude", kDegreeSign},
                                      {"longitude hemisphere", " "},
                                      {"date", " "},
                                      {"time", " "},
                                      {"altitude", " "}};
    std::string_view fields[std::size(kParts)];
    for (std::size_t i = 0; i < std::size(kParts); ++i) {
        const auto field = Field(rest, kParts[i].terminator);
        if (!field) {
            file.report.Add(line, text::Format("Line ends before the %s", kParts[i].name), fullLine);
            return;
        }
        fields[i] = *field;
    }
    // The checks run on after a failure, so that one report entry names everything wrong with the
    // line.
    Problems problems;
    const auto latitudeDegrees = Number(fields[2]);
    if (!latitudeDegrees)
        problems.Add("Latitude is not a number.");
    if (fields[3] != "N" && fields[3] != "S")
        problems.Add("Bad latitude hemisphere.");
    const auto longitudeDegrees = Number(fields[4]);
    if (!longitudeDegrees)
        problems.Add("Longitude is not a number.");
    if (fields[5] != "E" && fields[5] != "W")
        problems.Add("Bad longitude hemisphere.");
    const auto altitudeMetres = Number(fields[8]);
    if (!altitudeMetres)
        problems.Add("Altitude is not a number.");
    const auto latitude = Coordinate(latitudeDegrees, 90.0, "Latitude is out of range.", problems);
    const auto longitude = Coordinate(longitudeDegrees, 180.0, "Longitude is out of range.", problems);
    const auto altitude = Altitude(altitudeMetres, problems);
    if (!problems.Empty()) {
        file.report.Add(line, problems.Text(), fullLine);
        return;
    }
    WaypointEntry entry;
    entry.line = line;
    entry.name = fields[0];
    entry.description = rest;
    // LatLong takes the longitude first. West and south turn the sign, so 7.25 with W becomes
    // -7.25 degrees, here already in radians.
    entry.position = LatLong(fields[5] == "W" ? -*longitude : *longitude, fields[3] == "S" ? -*latitude : *latitude);
    entry.altitude = altitude;
    file.entries.push_back(std::move(entry));
}

// "46.5N": the number and, directly after it, one of the two letters (the second negative).
std::optional<double> Hemispheric(std::string_view field, char positive, char negative)
{
    field = text::Trim(field);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Exactly one character has to follow the number, so "46.5", "46.5 N" and "46.5NE" are
    // refused. This also makes sure that end points into the field before it is read below.
    if (ec != std::errc() || !std::isfinite(value) || end + 1 != field.data() + field.size())
        return std::nullopt;
    if (*end == positive)
        return value;
    if (*end == negative)
        return -value;
    return std::nullopt;
}

// Splits a text record into its seven fields; the last keeps any further ">".
std::vector<std::string_view> TextFields(std::string_view record)
{
    constexpr std::size_t kFields = 7;
    std::vector<std::string_view> fields;
    // Cuts off six fields at most and leaves the rest to the last one. There is always at least
    // one field, so the caller can quote the first even when the record has no ">".
    while (fields.size() + 1 < kFields) {
        const auto field = Field(record, ">");
        if (!field)
            break;
        fields.push_back(*field);
    }
    fields.push_back(record);
    return fields;
}

// The fields are name, description, kind of position, two coordinates, zone and altitude. With the
// kind "UTM" the coordinates are eastings and northings in metres; with any other text they are
// latitude and longitude, each with its letter.
void ReadTextRecord(int line, std::string_view record, WaypointFile& file)
{
    const std::vector<std::string_view> fields = TextFields(record);
    if (fields.size() < 7) {
        file.report.Add(line, text::Format("Import Waypoint (%s) Failed: %d of 7 fields", fields[0], fields.size()),
                        record);
        return;
    }
    const bool utm = fields[2] == "UTM";
    Problems problems;
    const auto first = utm ? Number(fields[3]) : Hemispheric(fields[3], 'N', 'S');
    if (!first)
        problems.Add("Latitude/Eastings is not a number.");
    const auto second = utm ? Number(fields[4]) : Hemispheric(fields[4], 'E', 'W');
    if (!second)
        problems.Add("Longitude/Northings is not a number.");
    // The zone has to be a number in both kinds of record, but its range matters only for UTM. The
    // bounds are those that round to 1 up to 60: 0.5 becomes 1, while 60.5 would become 61 and is
    // refused.
    const auto zone = Number(fields[5]);
    if (!zone)
        problems.Add("Zone is not a number.");
    else if (utm && (*zone < 0.5 || *zone >= 60.5))
        problems.Add("Zone is out of range.");
    const auto altitudeMetres = Number(fields[6]);
    if (!altitudeMetres)
        problems.Add("Altitude is not a number.");
    const auto altitude = Altitude(altitudeMetres, problems);

    LatLong position;
    if (problems.Empty() && utm) {
        // Setting the zone changes the thread's grid, and keep puts the old one back at the end of
        // the block. It therefore has to be made before SetZone, and the conversion has to stay
        // inside the block.
        const GridScope keep(LocalGrid::Current());
        UTMGridRef::SetZone(static_cast<int>(std::lround(*zone)));
        position = LatLong(UTMGridRef(*first, *second));
        // Eastings and northings have no range check of their own, so the result is tested
        // instead: extreme values may convert to something that is no position.
        if (!position.IsFinite() || std::fabs(position.Lat()) * LatLong::kDegreesPerRadian > 90.0)
            problems.Add("Position is out of range.");
    } else if (problems.Empty()) {
        const auto latitude = Coordinate(first, 90.0, "Latitude is out of range.", problems);
        const auto longitude = Coordinate(second, 180.0, "Longitude is out of range.", problems);
        if (latitude && longitude)
            position = LatLong(*longitude, *latitude);
    }
    // Tested again because the conversion above may have added problems of its own.
    if (!problems.Empty()) {
        file.report.Add(line, text::Format("Import Waypoint (%s) Failed: %s", fields[0], problems.Text()), record);
        return;
    }
    WaypointEntry entry;
    entry.line = line;
    entry.name = fields[0];
    entry.description = text::Utf8Prefix(fields[1], WaypointFileReader::kTextDescription);
    // The cut falls between characters, and fewer bytes than before show that it took place. The
    // report entry is only a note: the waypoint is stored all the same.
    if (entry.description.size() < fields[1].size())
        file.report.Add(line, text::Format("Import Waypoint (%s): Truncated", fields[0]), fields[1]);
    entry.position = position;
    entry.altitude = altitude;
    file.entries.push_back(std::move(entry));
}

// An element without text gives the same empty string as a missing one; present tells the two
// apart for callers to whom that matters.
std::string ChildText(const tinyxml2::XMLElement& parent, const char* name, bool* present = nullptr)
{
    const tinyxml2::XMLElement* child = parent.FirstChildElement(name);
    if (present != nullptr)
        *present = child != nullptr;
    return child != nullptr && child->GetText() != nullptr ? child->GetText() : "";
}

// A missing and an empty attribute count as the same problem. Nothing is returned only after a
// problem has been added, so Coordinate can stay silent about it.
std::optional<double> GpxCoordinate(const tinyxml2::XMLElement& point, const char* attribute, std::string_view what,
                                    Problems& problems)
{
    const char* value = point.Attribute(attribute);
    if (value == nullptr || *value == '\0') {
        problems.Add(text::Format("%s is not present.", what));
        return std::nullopt;
    }
    const auto degrees = Number(value);
    if (!degrees)
        problems.Add(text::Format("%s is not a number.", what));
    return degrees;
}

void ReadGpxPoint(const tinyxml2::XMLElement& point, WaypointFile& file)
{
    const int line = point.GetLineNum();
    Problems problems;
    bool hasName = false;
    const std::string name = ChildText(point, "name", &hasName);
    if (!hasName)
        problems.Add("Name is not present.");
    const auto latitude =
        Coordinate(GpxCoordinate(point, "lat", "Latitude", problems), 90.0, "Latitude is out of range.", problems);
    const auto longitude =
        Coordinate(GpxCoordinate(point, "lon", "Longitude", problems), 180.0, "Longitude is out of range.", problems);
    // An "ele" without text gives no altitude, as no "ele" does.
    const std::string elevation = ChildText(point, "ele");
    std::optional<int> altitude;
    if (!elevation.empty()) {
        const auto metres = Number(elevation);
        if (!metres)
            problems.Add("Altitude is not a number.");
        altitude = Altitude(metres, problems);
    }
    if (!problems.Empty()) {
        file.report.Add(line, problems.Text(), name);
        return;
    }
    bool hasDescription = false;
    std::string description = ChildText(point, "desc", &hasDescription);
    // The comment stands in only when there is no "desc" at all; an empty "desc" keeps the
    // description empty.
    if (!hasDescription)
        description = ChildText(point, "cmt");
    file.entries.push_back({line, name, std::move(description), LatLong(*longitude, *latitude), altitude});
}

}  // namespace

WaypointFile WaypointFileReader::ParseCompeGps(std::string_view text)
{
    WaypointFile file;
    int number = 0;
    for (const std::string_view line : text::SplitLines(text)) {
        ++number;
        // Starting at 0, substr gives what there is of a shorter line and does not throw.
        const std::string_view start = line.substr(0, 3);
        const std::string_view start2 = line.substr(0, 2);
        if (start == "G  " || start == "U  " || start == "z  " || start2 == "w " || start2 == "a " || start2 == "t ")
            continue;
        if (start != "W  ") {
            // A blank line ends the reading silently, an unknown one with a note. The waypoints
            // read up to there are kept in both cases.
            if (!text::Trim(line).empty())
                file.report.Add(number, "Reading stopped at this line", line);
            break;
        }
        ReadCompeGpsWaypoint(number, line, file);
    }
    return file;
}

WaypointFile WaypointFileReader::ParseGpx(std::string_view text)
{
    WaypointFile file;
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return file;
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || std::string_view(root->Name()) != "gpx")
        return file;
    // Takes only the "wpt" elements directly under the root, so the points of routes and tracks
    // are passed over.
    for (const tinyxml2::XMLElement* point = root->FirstChildElement("wpt"); point != nullptr;
         point = point->NextSiblingElement("wpt"))
        ReadGpxPoint(*point, file);
    return file;
}

WaypointFile WaypointFileReader::ParseText(std::string_view text)
{
    WaypointFile file;
    int number = 0;
    for (const std::string_view line : text::SplitLines(text)) {
        ++number;
        // Whatever follows this mark is not read, not even to report it.
        if (line.substr(0, 4) == "#eof")
            break;
        if (!text::Trim(line).empty())
            ReadTextRecord(number, line, file);
    }
    return file;
}

void WaypointFileReader::ApplyNameRule(WaypointFormat format, WaypointEntry& entry, int stored)
{
    if (format == WaypointFormat::Text)
        return;
    // A copy, because the name is overwritten below while the old one is still needed for the
    // description.
    const std::string read = entry.name;
    const std::size_t length = Utf8Length(read);
    // Six characters in six bytes means plain ASCII, so cutting after the third byte cannot split
    // a character.
    const bool carriesAltitude = length == 6 && read.size() == 6 &&
                                 std::all_of(read.end() - 3, read.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (carriesAltitude) {
        entry.name = read.substr(0, 3);
        const int altitude = std::stoi(read.substr(3)) * 10;
        // In CompeGPS the altitude in the name replaces the one from the line; in GPX it only
        // fills a gap.
        if (format == WaypointFormat::CompeGps || !entry.altitude)
            entry.altitude = altitude;
    } else if (length > 3) {
        // The new name comes from the count alone: 7 gives "B07", 105 gives "C05". The old name is
        // kept in the description, in front of the CompeGPS text but in place of the GPX one.
        entry.name = text::Format("%c%02d", stored < 100 ? 'B' : 'C', stored % 100);
        entry.description = format == WaypointFormat::Gpx ? read : read + " - " + entry.description;
    } else if (length < 3) {
        // Padded first and then cut to three characters: "A" becomes "A00" and "AB" becomes "AB0".
        // A name of exactly three characters takes none of these branches.
        entry.name = std::string(text::Utf8Prefix(read + "00", 3));
    }
    if (entry.description.empty())
        entry.description = text::Format("Desc %d", stored);
}
