/*
 * Writes the driver's waypoint list to a file in one of five formats. The CUP and CompeGPS writers
 * hand a head and a formatting lambda to WriteLines, which checks the names and writes one record
 * at a time. The GPX and KML writers build an XML tree in memory and save it once the loop is
 * done, while the HTML writer streams a square distance table row by row. Waypoint coordinates
 * arrive in radians and become degrees just before output, and progress goes through the driver
 * that owns the list.
 */
#include "gps/WaypointFiles.h"

#include <algorithm>
#include <cmath>

#include "file/HtmlStream.h"
#include "file/XmlDoc.h"
#include "geodesy/Angles.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "verify/Point.h"

namespace {

constexpr const char* kGpxNamespace = "http://www.topografix.com/GPX/1/1";

// Degrees times 100 plus minutes (DDMM.mmm), rounded to the thousandth of a minute first so
// the minutes never read 60.
double DegreesMinutes(double radians)
{
    // Rounding before the split carries a full 60 minutes into the degrees. 45.99999999 degrees
    // becomes 2760000 thousandths and gives 4600.000, where splitting first would print 4560.000.
    // 45.5 degrees gives 2730000, so 45 * 100 + 30 = 4530.000.
    const long long thousandths = std::llround(std::abs(radians) * kDegreesPerRadian * 60000.0);
    return static_cast<double>(thousandths / 60000) * 100.0 + static_cast<double>(thousandths % 60000) / 1000.0;
}

// The writers print the magnitude of an angle and leave its sign to this letter and EastWest's;
// zero counts as north and east.
char NorthSouth(double latitude)
{
    return latitude < 0 ? 'S' : 'N';
}

char EastWest(double longitude)
{
    return longitude < 0 ? 'W' : 'E';
}

// A text of a line format, in the 8-bit character set instruments read, on one line.
std::string LineText(const std::string& text)
{
    return text::ToCp1252(text::StripControl(text));
}

// A quoted CUP field: inner quotes doubled.
std::string CupQuoted(const std::string& text)
{
    // The caller adds the outer quotes. Doubling keeps an inner quote from ending the field early:
    // 5" hill becomes 5"" hill.
    std::string quoted;
    for (char c : LineText(text)) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted;
}

class GpxDoc : public XmlDoc {
public:
    XmlNode InitGpx() { return NewRoot("gpx"); }
};

// Six decimals resolve about 0.11 m of latitude.
std::string Degrees(double radians)
{
    return text::Format("%0.6f", radians * kDegreesPerRadian);
}

}  // namespace

template <typename LineOf>
void WaypointFiles::WriteLines(ProgressBar* progress, const std::string& path, std::string_view head, LineOf lineOf)
{
    // The target is the last index, since the loop reports from 0: five waypoints run from 0 to 4.
    m_driver.SetProgressTarget(progress, 0, static_cast<int>(m_driver.m_Waypoints.size()) - 1);
    Stream stream;
    if (!stream.OpenOutputFile(path))
        throw FileException("Waypoint header write failed");
    stream.WriteString(head, "Waypoint header write");
    int index = 0;
    // The length is checked inside the loop, after the head is on disk, and on the converted text,
    // so it counts the bytes an instrument would read. The exception leaves the loop before the
    // offending waypoint's line is written.
    for (const GpsWaypoint& w : m_driver.m_Waypoints) {
        // Instruments take waypoint ids of three characters.
        if (text::ToCp1252(w.name).size() > 3)
            throw FileException("Waypoint ID greater than 3 chars", 0);
        stream.WriteString(lineOf(w), "Waypoint write");
        m_driver.ShowProgress(progress, index++);
    }
    stream.Close();
}

void WaypointFiles::WriteCup(ProgressBar* progress, const std::string& path, const std::string& /*creator*/)
{
    WriteLines(progress, path, "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\r\n",
               [](const GpsWaypoint& w) {
                   // The description fills the name column and the short waypoint name the code
                   // column. The widths pad with zeros to two degree digits for latitude and three
                   // for longitude: 7.5 degrees east is 730.000 and prints as 00730.000E. The
                   // country and the style are the same for every waypoint.
                   return text::Format("\"%s\",\"%s\",FR,%08.3f%c,%09.3f%c,%d.0m,1,,,,\r\n", CupQuoted(w.description),
                                       CupQuoted(w.name), DegreesMinutes(w.latitude), NorthSouth(w.latitude),
                                       DegreesMinutes(w.longitude), EastWest(w.longitude), w.altitude);
               });
}

void WaypointFiles::WriteCompeGpsWpt(ProgressBar* progress, const std::string& path, const std::string& /*creator*/)
{
    // Each waypoint takes two lines, a W line with the position and a w line of constant settings.
    // The date and time are constants too; the waypoint's own time is not written. In the format
    // the hex escape ends at the percent sign; a hex digit placed right after BA would be read as
    // part of the escape.
    WriteLines(progress, path, "G  WGS 84\r\nU  1\r\n", [](const GpsWaypoint& w) {
        // The degree mark is the byte 0xBA.
        return text::Format("W  %s A %0.10f\xBA%c %0.10f\xBA%c 27-MAR-62 00:00:00 %d.000000 %s\r\n", LineText(w.name),
                            std::abs(w.latitude) * kDegreesPerRadian, NorthSouth(w.latitude),
                            std::abs(w.longitude) * kDegreesPerRadian, EastWest(w.longitude), w.altitude,
                            LineText(w.description)) +
               "w Waypoint,4,-1.0,0,0,1,5,7,0.0,0.0\r\n";
    });
}

void WaypointFiles::WriteGpx(ProgressBar* progress, const std::string& path, const std::string& creator)
{
    m_driver.SetProgressTarget(progress, 0, static_cast<int>(m_driver.m_Waypoints.size()) - 1);
    // Taken once, so the metadata and all waypoints carry the same UTC time.
    const std::string now = COleDateTime::FromUnixTime(GetTimeNow()).Format("%Y-%m-%dT%H:%M:%SZ");
    GpxDoc doc;
    const XmlNode gpx = doc.InitGpx();
    // The schema location is a pair, the namespace and the address of its schema, separated by a
    // blank.
    gpx.SetAttribute("xmlns", kGpxNamespace)
        .SetAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance")
        .SetAttribute("xsi:schemaLocation", std::string(kGpxNamespace) + " " + kGpxNamespace + "/gpx.xsd")
        .SetAttribute("version", "1.1")
        .SetAttribute("creator", creator);
    const XmlNode metadata = gpx.AddChild("metadata");
    metadata.AddChild("time", now);
    // Added before the waypoints so that it stands in the metadata ahead of them; its attributes
    // can only be set after the loop has seen every position.
    const XmlNode bounds = metadata.AddChild("bounds");
    // The start values lie far outside any angle in radians, so the first waypoint replaces all
    // four. The limits stay in radians until they are written.
    double minLat = 1e99, minLon = 1e99, maxLat = -1e99, maxLon = -1e99;
    int index = 0;
    for (const GpsWaypoint& w : m_driver.m_Waypoints) {
        const XmlNode wpt = gpx.AddChild("wpt");
        wpt.SetAttribute("lat", Degrees(w.latitude)).SetAttribute("lon", Degrees(w.longitude));
        wpt.AddChild("ele", text::Format("%d.0", w.altitude));
        wpt.AddChild("name", w.name);
        wpt.AddChild("desc", w.description);
        wpt.AddChild("cmt", w.description);
        wpt.AddChild("sym", "Dot");
        wpt.AddChild("time", now);
        minLat = std::min(minLat, w.latitude);
        maxLat = std::max(maxLat, w.latitude);
        minLon = std::min(minLon, w.longitude);
        maxLon = std::max(maxLon, w.longitude);
        m_driver.ShowProgress(progress, index++);
    }
    // Without waypoints there is nothing to bound: the element stays empty.
    if (!m_driver.m_Waypoints.empty())
        bounds.SetAttribute("minlat", Degrees(minLat))
            .SetAttribute("minlon", Degrees(minLon))
            .SetAttribute("maxlat", Degrees(maxLat))
            .SetAttribute("maxlon", Degrees(maxLon));
    doc.Save(path);
}

void WaypointFiles::WriteKml(ProgressBar* progress, const std::string& path, const std::string& /*creator*/)
{
    m_driver.SetProgressTarget(progress, 0, static_cast<int>(m_driver.m_Waypoints.size()) - 1);
    XmlDoc doc;
    const XmlNode folder = doc.InitKml().AddChild("Folder");
    folder.AddChild("name", "Waypoints");
    int index = 0;
    for (const GpsWaypoint& w : m_driver.m_Waypoints) {
        const XmlNode placemark = folder.AddChild("Placemark");
        placemark.AddChild("name", w.name);
        placemark.AddChild("description", w.description);
        // KML wants longitude before latitude, the reverse of the other formats here. 46.5 north,
        // 7.25 east at 1200 m gives 7.250000,46.500000,1200.000000.
        placemark.AddChild("Point").AddChild("coordinates",
                                             text::Format("%0.6f,%0.6f,%d.000000", w.longitude * kDegreesPerRadian,
                                                          w.latitude * kDegreesPerRadian, w.altitude));
        m_driver.ShowProgress(progress, index++);
    }
    doc.Save(path);
}

void WaypointFiles::WriteHtmlDistances(ProgressBar* progress, const std::string& path, const std::string& /*creator*/)
{
    const std::vector<GpsWaypoint>& waypoints = m_driver.m_Waypoints;
    // One step for the heading row and one for each waypoint's row: three waypoints report 1, then
    // 2, 3 and 4, which is the target.
    m_driver.SetProgressTarget(progress, 0, static_cast<int>(waypoints.size()) + 1);
    // One Point per waypoint in list order, made once, because every table cell needs two of them.
    // The same index therefore means the same waypoint in both vectors. LatLong takes the
    // longitude first.
    std::vector<std::unique_ptr<Point>> points;
    points.reserve(waypoints.size());
    for (const GpsWaypoint& w : waypoints)
        points.push_back(std::make_unique<Point>(LatLong(w.longitude, w.latitude), w.altitude, w.time));

    HTMLStream page;
    HtmlHead head;
    head.title = "Waypoint Distances";
    if (!page.WriteHeader(path, head))
        throw FileException("Waypoint header write failed");
    constexpr std::string_view kWhat = "Waypoint header write";
    page.WriteString("<table>\r\n<tr><td>&nbsp;</td>", kWhat);
    for (const GpsWaypoint& w : waypoints)
        page.WriteString(text::Format("<td class=r><b>%s</b></td>", HtmlEscape(w.name)), kWhat);
    int position = 1;
    m_driver.ShowProgress(progress, position);
    for (std::size_t row = 0; row < waypoints.size(); ++row) {
        // Each row first closes the one before it, beginning with the heading row, so the last row
        // is closed after the loop.
        std::string line = text::Format("</tr>\r\n<tr><td class=r><b>%s</b></td>", HtmlEscape(waypoints[row].name));
        // The diagonal stays blank. Every pair is measured in both directions, so the work grows
        // with the square of the list.
        for (std::size_t column = 0; column < waypoints.size(); ++column)
            line += row == column ? std::string("<td>&nbsp;</td>")
                                  : text::Format("<td class=r>%0.1f</td>",
                                                 points[row]->DistanceTo(points[column].get()) / 1000.0);
        page.WriteString(line, kWhat);
        m_driver.ShowProgress(progress, ++position);
    }
    page.WriteString("</tr>\r\n</table>\r\n", kWhat);
    page.Close();
}
