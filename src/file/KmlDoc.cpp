/*
 * Builds KML trees and coordinate texts, and writes a finished tree as .kml or .kmz. A caller
 * starts with one skeleton method; each goes through InitDocument, sets the folder handles it
 * creates and returns the named folder for further content. The coordinate helpers do not touch
 * the tree: they append to strings the caller passes in, and each point ends up in
 * AppendCoordinate. Save then takes either the plain text or the output of ToKmzText packed by
 * ZipSingleFile.
 */
#include "file/KmlDoc.h"

#include <cmath>
#include <memory>

#include "file/FileException.h"
#include "file/MemoryZip.h"
#include "file/SafeFile.h"
#include "geodesy/FormatException.h"
#include "platform/Text.h"

namespace {

// Prints with tabs and CR LF; text content keeps its own line ends.
class KmzPrinter : public tinyxml2::XMLPrinter {
protected:
    void PrintSpace(int depth) override
    {
        for (int i = 0; i < depth; ++i)
            Write("\t", 1);
    }
    // tinyxml2 sends the line breaks of its own layout through Putc but runs of text through
    // Write, so the CR is added to the layout alone.
    void Putc(char ch) override
    {
        if (ch == '\n')
            tinyxml2::XMLPrinter::Putc('\r');
        tinyxml2::XMLPrinter::Putc(ch);
    }
};

std::string FileName(std::string_view stem, bool plain)
{
    return std::string(stem) + (plain ? ".kml" : ".kmz");
}

}  // namespace

// The handle members are not in the initializer list, so they start default-constructed, and the
// accessors of a copy do not lead into the copied tree.
KmlDoc::KmlDoc(const KmlDoc& other) : XmlDoc(other) {}

XmlNode KmlDoc::InitDocument(std::string_view name)
{
    // The name goes on the inner Folder, not on Document. Each skeleton call overwrites
    // m_document, so a document is laid out by one of them.
    m_document = NewKmlRoot().AddChild("Document");
    XmlNode folder = m_document.AddChild("Folder");
    folder.AddChild("name", name);
    return folder;
}

XmlNode KmlDoc::InitTask(std::string_view name)
{
    XmlNode folder = InitDocument(name);
    XmlNode waypointStyle = folder.AddChild("Style");
    waypointStyle.SetAttribute("id", "wpStyle");
    // KML colours are written aabbggrr: 7fff5500 has alpha 7f, blue ff, green 55 and red 00, a
    // half-transparent blue.
    waypointStyle.AddChild("LineStyle").AddChild("color", "7fff5500");
    waypointStyle.AddChild("PolyStyle").AddChild("color", "66ffaa00");
    XmlNode routeStyle = folder.AddChild("Style");
    routeStyle.SetAttribute("id", "rtStyle");
    XmlNode line = routeStyle.AddChild("LineStyle");
    line.AddChild("color", "7fff0000");
    line.AddChild("width", "2");

    XmlNode waypoints = folder.AddChild("Folder");
    waypoints.AddChild("name", "Waypoints");
    m_cylinders2d = waypoints.AddChild("Folder");
    m_cylinders2d.AddChild("name", "2d Cylinders");
    m_cylinders3d = waypoints.AddChild("Folder");
    m_cylinders3d.AddChild("name", "3d Cylinders");
    m_route = folder.AddChild("Folder");
    m_route.AddChild("name", "Route");
    return folder;
}

XmlNode KmlDoc::AddPilotStyles(std::string_view name)
{
    XmlNode folder = InitDocument(name);
    m_pilotPositions = folder.AddChild("Folder");
    m_pilotPositions.AddChild("name", "Pilot Positions");
    const std::string shapes = std::string(kShapeIconHost) + "/mapfiles/kml/shapes/";
    const std::string directions = std::string(kDirectionIconHost) + "/images/kml-icons/track-directional/";
    m_pilotPositions.AddIconStyle("online", shapes + "airports.png", "1");
    m_pilotPositions.AddIconStyle("missed", directions + "track-none.png", "1");
    m_pilotPositions.AddIconStyle("offline", shapes + "caution.png", "0.5");
    m_pilotPositions.AddIconStyle("landed", shapes + "man.png", "1");
    // Style and icon share the number, from 0 to 15: bearing4 shows track-4.png. A style name
    // outside this range has no definition here.
    for (int bearing = 0; bearing < 16; ++bearing)
        m_pilotPositions.AddIconStyle(text::Format("bearing%d", bearing),
                                      directions + text::Format("track-%d.png", bearing), "1");
    m_linesToGround = folder.AddChild("Folder");
    m_linesToGround.AddChild("name", "Lines to Ground");
    return folder;
}

XmlNode KmlDoc::AddNetworkLinks(std::string_view name, std::string_view baseUrl, bool plain)
{
    XmlNode folder = InitDocument(name);
    const auto addLink = [&](std::string_view title, std::string_view interval, const std::string& file) {
        XmlNode link = folder.AddChild("NetworkLink");
        link.AddChild("name", title);
        link.AddChild("open", "1");
        XmlNode target = link.AddChild("Link");
        target.AddChild("refreshMode", "onInterval");
        target.AddChild("refreshInterval", interval);
        // The slash is added here, so baseUrl is expected without one at its end.
        target.AddChild("href", text::Format("%s/%s", baseUrl, file));
    };
    // KML counts refreshInterval in seconds: the task is fetched again every ten minutes, the
    // tracks twice a minute.
    addLink("Task", "600", GetFeedTaskName(plain));
    addLink("Tracks", "30", GetFeedLiveName(plain));
    return folder;
}

std::string KmlDoc::GetLiveName(bool plain)
{
    return FileName("live", plain);
}

std::string KmlDoc::GetFeedTaskName(bool plain)
{
    return FileName("feed_task", plain);
}

std::string KmlDoc::GetFeedLiveName(bool plain)
{
    return FileName("feed_live", plain);
}

void KmlDoc::AppendCoordinate(const LatLong& position, std::string& text, int altitude)
{
    // KML wants longitude before latitude. The trailing space separates tuples, so repeated calls
    // build a coordinate list: longitude 0.1 and latitude 0.9 radians at altitude 10 add
    // "5.729578,51.566202,10 ".
    text += text::Format("%f,%f,%d ", position.Lon() * LatLong::kDegreesPerRadian,
                         position.Lat() * LatLong::kDegreesPerRadian, altitude);
}

namespace {

LatLong ToLatLong(const TMGridRef& position)
{
    const LatLong geographic(position);
    // Without this check "nan" or "inf" would be printed into the coordinates.
    if (!geographic.IsFinite())
        throw FormatException();
    return geographic;
}

}  // namespace

void KmlDoc::AddPlacemarkPoint(const TMGridRef& position, std::string& text, int altitude)
{
    AppendCoordinate(ToLatLong(position), text, altitude);
}

void KmlDoc::AppendPoint2d3d(const TMGridRef& position, std::string& text2d, std::string& text3d, int altitude)
{
    // Converted once and before either append, so a position that throws adds to neither text and
    // both keep the same number of points.
    const LatLong geographic = ToLatLong(position);
    AppendCoordinate(geographic, text2d, kGroundAltitude);
    AppendCoordinate(geographic, text3d, altitude);
}

void KmlDoc::AddLineString(const TMGridRef& a, const TMGridRef& b, std::string& text2d, std::string& text3d,
                           int altitude)
{
    // If b cannot be converted, a is already in both texts when the exception leaves.
    AppendPoint2d3d(a, text2d, text3d, altitude);
    AppendPoint2d3d(b, text2d, text3d, altitude);
}

void KmlDoc::AddArc(const TMGridRef& centre, const TMGridRef& start, double angle, std::string& text2d,
                    std::string& text3d, int altitude)
{
    double dx = start.x - centre.x;
    double dy = start.y - centre.y;
    // One segment per 200 m of radius beyond 50.
    const long n = std::lround(std::hypot(dx, dy)) / 200 + 50;
    const double step = angle / static_cast<double>(n);
    const double c = std::cos(step);
    const double s = std::sin(step);
    // Runs n + 1 times, because n segments need both end points. The last point lies at the full
    // angle.
    for (long i = 0; i <= n; ++i) {
        AppendPoint2d3d(TMGridRef(centre.x + dx, centre.y + dy), text2d, text3d, altitude);
        // Clockwise, seen from above with y north.
        const double turnedX = dx * c + dy * s;
        dy = -dx * s + dy * c;
        dx = turnedX;
    }
}

void KmlDoc::AddCircle(const TMGridRef& centre, double radius, std::string& text2d, std::string& text3d, int altitude)
{
    // A radius of 1000 m yields 56 points, the last falling on the first but for rounding.
    AddArc(centre, TMGridRef(centre.x + radius, centre.y), 2 * M_PI, text2d, text3d, altitude);
}

std::string KmlDoc::ToKmzText() const
{
    KmzPrinter printer;
    Document().Print(&printer);
    // CStrSize counts the terminating zero, which must not get into the file.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

void KmlDoc::Save(const std::string& path, bool plain) const
{
    // The whole content is built in memory before the file is touched, so a failure while zipping
    // leaves an existing file at path as it was.
    ReplaceFileContents(path, plain ? ToText() : ZipSingleFile("doc.kml", ToKmzText()));
}

std::string ZipSingleFile(std::string_view entryName, std::string_view content)
{
    MemoryZip archive;
    archive.AddBytes(entryName, content);
    // Must come before Bytes: the entry is compressed and the archive written only here.
    archive.Finish();
    return archive.Bytes();
}
